// Horizont terrain: a dark, opaque surface with anti-aliased grid lines that glow with the height,
// sinking into the horizon's haze with the distance.
in vec2 vGrid;
in float vHeight;
in float vDepth;
out vec4 fragColor;

void main() {
    float h = vHeight;
    vec2 toLine = abs(vGrid - floor(vGrid + 0.5));
    vec2 width = max(1.4 * fwidth(vGrid), vec2(1e-5));
    float line = max(1.0 - smoothstep(0.0, width.x, toLine.x), 1.0 - smoothstep(0.0, width.y, toLine.y));
    vec3 lineColor = palette(0.15 + 0.8 * h) * (1.3 + 2.4 * h) * (1.0 + 0.4 * uTime.z);
    vec3 surface = vec3(0.012, 0.006, 0.03) + 0.08 * h * palette(0.3);
    vec3 color = mix(surface, lineColor, line);
    vec3 haze = 0.08 * mix(uColorB.rgb, uColorC.rgb, 0.6);
    color = mix(color, haze, smoothstep(0.35, 1.0, (vDepth - 0.55) / 8.0));
    fragColor = vec4(color, 1.0);
}

// Oscilloscope art, first pass: the tube screen with its 8 × 8 grid and a faint phosphor glow.
in vec2 vUv;
out vec4 fragColor;

float gridLine(float coordinate, float spacing, float pixelsPerUnit) {
    float distance = abs(coordinate - spacing * floor(coordinate / spacing + 0.5)) * pixelsPerUnit;
    return 1.0 - smoothstep(0.5, 1.5, distance);
}

void main() {
    float size = 0.42 * min(uResolution.x, uResolution.y);
    vec2 q = viewInverse2D(gl_FragCoord.xy - 0.5 * uResolution.xy) / size;  // -1..1 = full deflection
    float pixelsPerUnit = size * uView.z;
    float inside = step(max(abs(q.x), abs(q.y)), 1.0 + 0.5 / pixelsPerUnit);
    float lines = max(gridLine(q.x, 0.25, pixelsPerUnit), gridLine(q.y, 0.25, pixelsPerUnit)) * 0.06;
    float axes = max(gridLine(q.x, 8.0, pixelsPerUnit), gridLine(q.y, 8.0, pixelsPerUnit)) * 0.12;
    vec3 phosphor = vec3(0.3, 0.9, 0.55);
    vec3 col = phosphor * max(lines, axes) * inside;
    col += vec3(0.02, 0.06, 0.04) * exp(-1.5 * dot(q, q)) * (0.6 + uTime.w);
    fragColor = vec4(col, 1.0);
}

// Terrain: anti-aliased grid lines glowing with the height; with a cover the picture fills the cells
// (stretched to cover the 13 × 9 grid). Additive, so near ridges never hide the grid behind them.
layout(location = 1) uniform vec4 uTerrain;  // height, lift, cover share, brightness
in vec2 vGrid;
in float vHeight;
out vec4 fragColor;

void main() {
    float u = vGrid.x, v = vGrid.y, h = vHeight;
    vec2 cells = vGrid * vec2(64.0, 48.0);
    vec2 toLine = abs(fract(cells - 0.5) - 0.5) / max(fwidth(cells), vec2(1e-5));
    float line = 1.0 - min(min(toLine.x, toLine.y), 1.0);
    float fade = smoothstep(1.0, 0.35, v) * smoothstep(0.0, 0.05, v) * smoothstep(0.0, 0.06, u) * smoothstep(1.0, 0.94, u);

    vec3 color = palette(0.15 + 0.8 * h);
    float glow = 0.25 + 1.6 * h;
    float m = uTerrain.z * uCoverInfo.x;
    float body = 0.0;
    if (m > 0.0) {
        color = mix(color, 0.9 * coverAt(coverFit(vGrid, 13.0 / 9.0), 0.0) + 0.25 * color, m);
        glow = min(0.25 + h * mix(1.6, 0.35, m), mix(99.0, 1.2, m));
        body = 0.55 * m;
    }
    fragColor = vec4(color * glow * (0.85 * line + body) * fade * uTerrain.w, 1.0);
}

// Dual-Kawase reduction; the first level keeps only what is brighter than the threshold (soft knee).
// Where the level halves its source exactly, the centre tap alone equals the five-tap average (the
// diagonal taps fall on the four texels the centre tap already averages), so they are skipped.
// Written at the packed format's precision (storedPrecision, from stored_precision.glsl).
in vec2 vUv;
out vec4 fragColor;
layout(binding = 3) uniform sampler2D uSource;
layout(location = 0) uniform vec2 uTexel;      // 1 / source size
layout(location = 1) uniform float uThreshold;
layout(location = 2) uniform int uDiagonals;   // 4, or 0 when the source is exactly twice the size
layout(location = 3) uniform int uKneePasses;  // 1 on the first level, else 0

void main() {
    vec2 h = 0.5 * uTexel;
    vec3 c = texture(uSource, vUv).rgb;
    vec3 diagonals = vec3(0.0);
    for (int i = 0; i < uDiagonals; ++i) {
        vec2 side = vec2((i & 1) == 0 ? -1.0 : 1.0, (i & 2) == 0 ? -1.0 : 1.0);
        diagonals += texture(uSource, vUv + side * h).rgb;
    }
    if (uDiagonals > 0) c = (4.0 * c + diagonals) / 8.0;
    for (int i = 0; i < uKneePasses; ++i) {
        float m = max(c.r, max(c.g, c.b));
        float knee = 0.5 * uThreshold;
        float soft = clamp(m - uThreshold + knee, 0.0, 2.0 * knee);
        soft = soft * soft / (4.0 * knee + 1e-4);
        c *= max(soft, m - uThreshold) / max(m, 1e-4);
    }
    fragColor = vec4(storedPrecision(c), 1.0);
}

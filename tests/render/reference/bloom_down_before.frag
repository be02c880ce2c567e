// Dual-Kawase reduction; the first level keeps only what is brighter than the threshold (soft knee).
in vec2 vUv;
out vec4 fragColor;
layout(binding = 3) uniform sampler2D uSource;
layout(location = 0) uniform vec2 uTexel;      // 1 / source size
layout(location = 1) uniform float uThreshold;

void main() {
    vec2 h = 0.5 * uTexel;
    vec3 c = 4.0 * texture(uSource, vUv).rgb;
    c += texture(uSource, vUv + vec2(-h.x, -h.y)).rgb;
    c += texture(uSource, vUv + vec2(h.x, -h.y)).rgb;
    c += texture(uSource, vUv + vec2(-h.x, h.y)).rgb;
    c += texture(uSource, vUv + vec2(h.x, h.y)).rgb;
    c /= 8.0;
    if (uThreshold > 0.0) {
        float m = max(c.r, max(c.g, c.b));
        float knee = 0.5 * uThreshold;
        float soft = clamp(m - uThreshold + knee, 0.0, 2.0 * knee);
        soft = soft * soft / (4.0 * knee + 1e-4);
        c *= max(soft, m - uThreshold) / max(m, 1e-4);
    }
    fragColor = vec4(c, 1.0);
}

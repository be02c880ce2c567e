// Dual-Kawase expansion, added onto the next larger level.
in vec2 vUv;
out vec4 fragColor;
layout(binding = 3) uniform sampler2D uSource;
layout(location = 0) uniform vec2 uTexel;  // 1 / size of the smaller source

void main() {
    vec2 h = 0.5 * uTexel;
    vec3 c = texture(uSource, vUv + vec2(-2.0 * h.x, 0.0)).rgb;
    c += texture(uSource, vUv + vec2(2.0 * h.x, 0.0)).rgb;
    c += texture(uSource, vUv + vec2(0.0, -2.0 * h.y)).rgb;
    c += texture(uSource, vUv + vec2(0.0, 2.0 * h.y)).rgb;
    c += 2.0 * texture(uSource, vUv + vec2(-h.x, -h.y)).rgb;
    c += 2.0 * texture(uSource, vUv + vec2(h.x, -h.y)).rgb;
    c += 2.0 * texture(uSource, vUv + vec2(-h.x, h.y)).rgb;
    c += 2.0 * texture(uSource, vUv + vec2(h.x, h.y)).rgb;
    fragColor = vec4(c / 12.0, 1.0);
}

// Dual-Kawase expansion: the smaller level spread onto this level's grid and added to this level's
// own reduction, as additive blending onto it did, each sum kept at the packed format's precision
// (storedPrecision, from stored_precision.glsl).
in vec2 vUv;
out vec4 fragColor;
layout(binding = 3) uniform sampler2D uSource;  // the smaller level, expanded
layout(binding = 4) uniform sampler2D uLevel;   // this level's reduction (the target's size)
layout(location = 0) uniform vec2 uTexel;       // 1 / size of the smaller source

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
    vec3 level = texelFetch(uLevel, ivec2(gl_FragCoord.xy), 0).rgb;
    fragColor = vec4(storedPrecision(level + storedPrecision(c / 12.0)), 1.0);
}

// The bloom's last dual-Kawase expansion: level 1 spread onto level 0's grid and added to level 0's
// own reduction, scaled by bloom strength × mode fade, plus the composite's smooth terms, so the
// composite reads bloom and smooth terms with one tap. The bloom sum keeps the packed format's
// precision (storedPrecision, from stored_precision.glsl), as level 0 did.
in vec2 vUv;
out vec4 fragColor;
layout(binding = 3) uniform sampler2D uSource;  // level 1
layout(binding = 4) uniform sampler2D uLevel;   // level 0 (this target's size)
layout(binding = 10) uniform sampler2D uSmooth;  // smooth terms, a = veil noise
layout(location = 0) uniform vec2 uTexel;        // 1 / size of level 1
layout(location = 1) uniform float uGain;        // bloom strength × mode fade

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
    vec3 bloom = storedPrecision(texelFetch(uLevel, ivec2(gl_FragCoord.xy), 0).rgb + storedPrecision(c / 12.0));
    vec4 smoothTerms = texture(uSmooth, vUv);
    fragColor = vec4(bloom * uGain + smoothTerms.rgb, smoothTerms.a);
}

// The dye as the picture: turned and zoomed by the mouse view, dense places limited softly instead
// of burning out, lit from the top left by the relief of its brightness.
layout(location = 0) uniform vec2 uTexel;  // 1 / dye size
layout(binding = 4) uniform sampler2D uDye;
in vec2 vUv;
out vec4 fragColor;

float lumaAt(vec2 uv) { return dot(textureLod(uDye, uv, 0.0).rgb, vec3(0.33)); }

void main() {
    vec2 stretch = vec2(uResolution.x * uResolution.w, 1.0);
    vec2 uv = 0.5 + viewInverse2D((vUv - 0.5) * stretch) / stretch;
    vec3 dye = textureLod(uDye, uv, 0.0).rgb;
    vec3 c = dye / (1.0 + 0.5 * max(dye.r, max(dye.g, dye.b)));
    float left = lumaAt(uv - vec2(uTexel.x, 0.0)), right = lumaAt(uv + vec2(uTexel.x, 0.0));
    float below = lumaAt(uv - vec2(0.0, uTexel.y)), above = lumaAt(uv + vec2(0.0, uTexel.y));
    vec3 n = normalize(vec3(left - right, below - above, 0.15));
    fragColor = vec4(c * (0.75 + 0.35 * dot(n, normalize(vec3(-0.5, 0.6, 0.6)))), 1.0);
}

// Cymatics: the heat in the dye's red channel as glowing plasma, bent and lit by the pressure rings
// that run out from the centre on every beat.
layout(location = 0) uniform vec2 uTexel;    // 1 / dye size
layout(location = 1) uniform vec2 uRings[4];  // radius in picture heights, strength 0..1
layout(binding = 4) uniform sampler2D uDye;
in vec2 vUv;
out vec4 fragColor;

float heatAt(vec2 uv) { return textureLod(uDye, uv, 0.0).r; }

vec3 plasma(float h) {
    vec3 c = vec3(0.004, 0.008, 0.03);
    c = mix(c, vec3(0.03, 0.08, 0.35), smoothstep(0.0, 0.25, h));
    c = mix(c, vec3(0.45, 0.08, 0.55), smoothstep(0.2, 0.6, h));
    c = mix(c, vec3(1.0, 0.38, 0.05), smoothstep(0.5, 1.1, h));
    return mix(c, vec3(1.0, 0.9, 0.7), smoothstep(1.1, 2.0, h));
}

void main() {
    vec2 stretch = vec2(uResolution.x * uResolution.w, 1.0);
    vec2 p = viewInverse2D((vUv - 0.5) * stretch);
    float r = length(p);
    float shift = 0.0, front = 0.0;
    for (int i = 0; i < 4; ++i) {
        float x = (r - uRings[i].x) * 38.0;
        float g = exp(-x * x) * uRings[i].y;
        shift -= x * g * 0.012;
        front += g;
    }
    vec2 direction = r > 1e-5 ? p / r : vec2(0.0);
    vec2 uv = 0.5 + (p + direction * shift) / stretch;
    float h = 1.7 * (1.0 - exp(-1.1 * heatAt(uv)));
    float left = heatAt(uv - vec2(uTexel.x, 0.0)), right = heatAt(uv + vec2(uTexel.x, 0.0));
    float below = heatAt(uv - vec2(0.0, uTexel.y)), above = heatAt(uv + vec2(0.0, uTexel.y));
    vec3 n = normalize(vec3(left - right, below - above, 0.08));
    float light = 0.8 + 0.4 * dot(n, normalize(vec3(-0.5, 0.6, 0.6)));
    fragColor = vec4(plasma(h) * light + vec3(1.0, 0.55, 0.2) * 0.35 * front, 1.0);
}

// Jellyfish sea, a glass bell: bright only at grazing angles, with canals, rim and four-leaf gonads
// glowing inside. Added and seen from both sides, so every share stays small.
layout(location = 1) uniform vec4 uEye;     // eye, time
layout(location = 2) uniform vec4 uBellFx;  // flash, luminosity, palette share, 0
in vec3 vWorld;
in vec2 vBell;
flat in int vAnimal;
flat in float vGlow;
out vec4 fragColor;

vec3 animalColor(int k, float share) {
    const vec3 kColors[6] = vec3[6](vec3(0.25, 0.85, 1.0), vec3(1.0, 0.32, 0.78), vec3(0.55, 0.42, 1.0),
                                    vec3(1.0, 0.62, 0.28), vec3(0.35, 1.0, 0.72), vec3(0.72, 0.9, 1.0));
    return mix(kColors[k % 6], palette(float(k) / 8.0), share);
}

void main() {
    float u = vBell.x, v = vBell.y;
    vec3 color = animalColor(vAnimal, uBellFx.z);
    vec3 inner = mix(color, vec3(1.0, 0.85, 0.75), 0.35);
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    float fresnel = pow(1.0 - abs(dot(n, normalize(uEye.xyz - vWorld))), 2.2);
    float canals = pow(abs(cos(4.0 * v)), 50.0) * smoothstep(0.18, 0.95, u);
    float rim = smoothstep(0.86, 1.0, u);
    float gonads = (1.0 - smoothstep(0.22, 0.42, u / (0.5 + 0.5 * abs(cos(2.0 * v))))) * smoothstep(0.04, 0.12, u);
    vec3 result = color * (0.012 + 0.42 * fresnel + 0.22 * canals + 0.32 * rim) + inner * gonads * (0.12 + 0.42 * vGlow) +
                  vec3(0.06 * pow(fresnel, 6.0));
    fragColor = vec4(result * (1.0 + 1.2 * uBellFx.x) * uBellFx.y, 1.0);
}

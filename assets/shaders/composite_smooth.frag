// The slowly varying terms of the composite, drawn at a quarter of the output size and read back
// with one bilinear tap: the background veil with its beat glow and the horizontal light streak in
// rgb, the veil's noise in alpha (its colour wraps around the palette, so the composite picks it).
in vec2 vUv;
out vec4 fragColor;
layout(binding = 5) uniform sampler2D uStreak;  // bloom level 3
layout(location = 0) uniform float uStreakGain;  // 0.05 × bloom strength × mode fade
layout(location = 1) uniform int uStreakTaps;    // 13, or 0 without bloom
layout(location = 2) uniform vec3 uStreakTint;   // palette(0.35)
layout(location = 3) uniform vec3 uBeatGlow;     // palette(0.5) × pulse² × 0.05
layout(location = 4) uniform float uBeatFx;

void main() {
    float pulse = uTime.z;
    float flash = uFx.x;
    float t = uTime.x;
    float aspect = uResolution.x * uResolution.w;
    vec2 centred = vec2((vUv.x - 0.5) * aspect, vUv.y - 0.5);
    float r = length(centred);

    // Background veil: two octaves of drifting value noise, lit where the noise is dense.
    vec2 np = centred * 2.6;
    float noise = 0.62 * valueNoise(np + vec2(0.015 * t, 0.3)) + 0.38 * valueNoise(np * 2.1 + vec2(-0.011 * t, 5.1));
    vec3 col = vec3(0.010, 0.011, 0.035);
    col += uBeatGlow * exp(-2.5 * r);

    // Horizontal light streak from the small bloom level, at the kicked position of this pixel.
    float kick = uBeatFx * (pulse * pulse * 0.012 + flash * flash * 0.05);
    vec2 uv = 0.5 + (vUv - 0.5) * (1.0 - kick);
    vec3 streak = vec3(0.0);
    for (int i = 0; i < uStreakTaps; ++i) {
        float offset = float(i - 6);
        streak += texture(uStreak, uv + vec2(offset * 0.014, 0.0)).rgb * exp(-0.08 * offset * offset);
    }
    float streakLevel = dot(streak, vec3(0.3333));
    col += mix(streak, streakLevel * uStreakTint, 0.5) * uStreakGain;
    fragColor = vec4(col, noise);
}

// The slowly varying terms of the composite, drawn at a quarter of the output size: the background
// veil with its beat glow, the drop flash's glow and the horizontal light streak in rgb, the veil's
// noise in alpha. Each texel holds the terms of the output point the beat kick moves onto it, so
// the composite reads them at its kicked position.
in vec2 vUv;
out vec4 fragColor;
layout(binding = 5) uniform sampler2D uStreak;  // bloom level 3
layout(location = 0) uniform float uStreakGain;  // 0.05 × bloom strength × mode fade
layout(location = 1) uniform int uStreakTaps;    // 13, or 0 without bloom
layout(location = 2) uniform vec3 uStreakTint;   // palette(0.35)
layout(location = 3) uniform vec3 uBeatGlow;     // palette(0.5) × pulse² × 0.05
layout(location = 4) uniform float uUnkick;      // 1 / (1 − beat kick)
layout(location = 5) uniform vec3 uFlash;        // drop-flash colour × beat effects × flash² × 0.6
layout(location = 6) uniform float uVeilGain;    // 0.05 + 0.10 bass + 0.04 level
layout(location = 7) uniform vec3 uVeilJump;     // palette(1) − palette(0) for a fixed palette, else 0

void main() {
    float t = uTime.x;
    float aspect = uResolution.x * uResolution.w;
    vec2 point = 0.5 + (vUv - 0.5) * uUnkick;  // the output point shown here
    vec2 centred = vec2((point.x - 0.5) * aspect, point.y - 0.5);
    float r = length(centred);

    // Background veil: two octaves of drifting value noise, lit where the noise is dense.
    vec2 np = centred * 2.6;
    float noise = 0.62 * valueNoise(np + vec2(0.015 * t, 0.3)) + 0.38 * valueNoise(np * 2.1 + vec2(-0.011 * t, 5.1));
    vec3 col = vec3(0.010, 0.011, 0.035);
    col += uBeatGlow * exp(-2.5 * r) + uFlash * exp(-1.5 * r);
    // The veil's colour wraps around the palette. A fixed palette jumps back from its last colour to
    // its first there; the colour is kept continuous here (shifted by that jump past the wrap), so it
    // can be read interpolated, and the composite takes the jump off per pixel, keeping the edge sharp.
    float wrapped = noise * 1.4 + 0.15;
    col += (palette(fract(wrapped)) + step(1.0, wrapped) * uVeilJump) * smoothstep(0.42, 0.95, noise) * uVeilGain;

    // Horizontal light streak from the small bloom level.
    vec3 streak = vec3(0.0);
    for (int i = 0; i < uStreakTaps; ++i) {
        float offset = float(i - 6);
        streak += texture(uStreak, vUv + vec2(offset * 0.014, 0.0)).rgb * exp(-0.08 * offset * offset);
    }
    float streakLevel = dot(streak, vec3(0.3333));
    col += mix(streak, streakLevel * uStreakTint, 0.5) * uStreakGain;
    fragColor = vec4(col, noise);
}

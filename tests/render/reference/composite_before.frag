// The finished picture: beat kick, chromatic fringes, bloom with a light streak, the background veil,
// the cover backdrop, the mode fade, the drop flash, tone mapping, vignette, grain and dither.
in vec2 vUv;
out vec4 fragColor;
layout(binding = 3) uniform sampler2D uScene;   // after the afterglow
layout(binding = 4) uniform sampler2D uBloom;   // bloom level 0
layout(binding = 5) uniform sampler2D uStreak;  // bloom level 3
layout(location = 0) uniform float uBloomStrength;
layout(location = 1) uniform float uFade;
layout(location = 2) uniform float uBeatFx;
layout(location = 3) uniform float uBrightness;

void main() {
    float pulse = uTime.z;
    float flash = uFx.x;
    float t = uTime.x;
    float aspect = uResolution.x * uResolution.w;
    vec2 centred = vec2((vUv.x - 0.5) * aspect, vUv.y - 0.5);
    float r = length(centred);

    // The beat kicks the picture outwards; the fringes split its colours.
    float kick = uBeatFx * (pulse * pulse * 0.012 + flash * flash * 0.05);
    vec2 uv = 0.5 + (vUv - 0.5) * (1.0 - kick);
    vec2 fringe = (uv - 0.5) * uBeatFx * (0.0012 + 0.0045 * pulse + 0.012 * flash);
    vec3 scene = vec3(texture(uScene, uv - fringe).r, texture(uScene, uv).g, texture(uScene, uv + fringe).b);

    // Bloom, then the horizontal light streak.
    vec3 bloom = texture(uBloom, uv).rgb * uBloomStrength;
    vec3 streak = vec3(0.0);
    for (int i = -6; i <= 6; ++i)
        streak += texture(uStreak, uv + vec2(float(i) * 0.014, 0.0)).rgb * exp(-0.08 * float(i * i));
    float streakLevel = dot(streak, vec3(0.3333));
    streak = mix(streak, streakLevel * palette(0.35), 0.5);
    bloom += streak * 0.05 * uBloomStrength;

    // The veil lights the background behind the scene.
    vec2 np = centred * 2.6;
    float noise = 0.62 * valueNoise(np + vec2(0.015 * t, 0.3)) + 0.38 * valueNoise(np * 2.1 + vec2(-0.011 * t, 5.1));
    vec3 veil = vec3(0.010, 0.011, 0.035);
    veil += palette(fract(noise * 1.4 + 0.15)) * smoothstep(0.42, 0.95, noise) * (0.05 + 0.10 * uEnergy.x + 0.04 * uTime.w);
    veil += palette(0.5) * pulse * pulse * 0.05 * exp(-2.5 * r);

    // The cover shows through where the scene is dark.
    vec3 backdrop = vec3(0.0);
    float backdropStrength = uCoverInfo.x * uCoverInfo.z;
    if (backdropStrength > 0.0) {
        float dark = 1.0 - smoothstep(0.02, 0.35, max(scene.r, max(scene.g, scene.b)));
        backdrop = coverSoft(coverFit(vUv, aspect), 4.0) * backdropStrength * dark;
    }

    // The scene over all of it, then the fade and the drop flash.
    float fade = uFade * uFade * (3.0 - 2.0 * uFade);
    vec3 col = veil + backdrop + (scene + bloom) * fade;
    col += mix(vec3(1.0), palette(0.6), 0.4) * uBeatFx * flash * flash * 0.6 * exp(-1.5 * r);

    // Tone mapping that keeps hues: only the strongest channel is compressed above 0.75.
    float m = max(col.r, max(col.g, col.b));
    const float k = 0.75;
    if (m > k) col *= (k + (1.0 - k) * (1.0 - exp(-(m - k) / (1.0 - k)))) / m;

    // Vignette, grain, brightness and dither last.
    col *= 1.0 - 0.55 * smoothstep(0.35, 1.05, r);
    col += (hash21(gl_FragCoord.xy + fract(t * 7.31) * 917.0) - 0.5) * 0.012;
    col *= clamp(uBrightness, 0.0, 1.0);
    fragColor = vec4(dither(max(col, 0.0)), 1.0);
}

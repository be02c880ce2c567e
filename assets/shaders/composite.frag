// The finished picture: beat kick, chromatic fringes, bloom, the smooth terms (veil and light streak
// from their small pre-pass), the cover backdrop, the mode fade, the drop flash, tone mapping,
// vignette, grain and dither. Work that is switched off is skipped by a loop bound of 0.
in vec2 vUv;
out vec4 fragColor;
layout(binding = 3) uniform sampler2D uScene;    // after the afterglow
layout(binding = 4) uniform sampler2D uBloom;    // bloom level 0
layout(binding = 10) uniform sampler2D uSmooth;  // veil and streak at a quarter size, a = veil noise
layout(location = 0) uniform float uBloomStrength;
layout(location = 1) uniform float uFade;  // already smoothed
layout(location = 2) uniform float uBeatFx;
layout(location = 3) uniform float uBrightness;
layout(location = 4) uniform vec3 uFlash;         // drop-flash colour × beat effects × flash² × 0.6
layout(location = 5) uniform int uBackdropPasses;  // 1 while the cover backdrop shows, else 0

void main() {
    float pulse = uTime.z;
    float flash = uFx.x;
    float aspect = uResolution.x * uResolution.w;
    vec2 centred = vec2((vUv.x - 0.5) * aspect, vUv.y - 0.5);
    float r = length(centred);

    // Beat kick and chromatic fringes.
    float kick = uBeatFx * (pulse * pulse * 0.012 + flash * flash * 0.05);
    vec2 uv = 0.5 + (vUv - 0.5) * (1.0 - kick);
    vec2 fringe = (uv - 0.5) * uBeatFx * (0.0012 + 0.0045 * pulse + 0.012 * flash);
    vec3 scene = vec3(texture(uScene, uv - fringe).r, texture(uScene, uv).g, texture(uScene, uv + fringe).b);
    vec3 bloom = texture(uBloom, uv).rgb * uBloomStrength;

    // Cover backdrop where the scene is dark.
    vec4 smoothTerms = texture(uSmooth, vUv);
    float noise = smoothTerms.a;
    vec3 col = smoothTerms.rgb;
    col += palette(fract(noise * 1.4 + 0.15)) * smoothstep(0.42, 0.95, noise) * (0.05 + 0.10 * uEnergy.x + 0.04 * uTime.w);
    for (int i = 0; i < uBackdropPasses; ++i) {
        float dark = 1.0 - smoothstep(0.02, 0.35, max(scene.r, max(scene.g, scene.b)));
        col += coverSoft(coverFit(vUv, aspect), 4.0) * uCoverInfo.x * uCoverInfo.z * dark;
    }

    // Scene, fade and drop flash.
    col += (scene + bloom) * uFade;
    col += uFlash * exp(-1.5 * r);

    // Tone mapping that keeps hues: only the strongest channel is compressed above 0.75.
    float m = max(col.r, max(col.g, col.b));
    const float k = 0.75;
    col *= m > k ? (k + (1.0 - k) * (1.0 - exp(-(m - k) / (1.0 - k)))) / m : 1.0;

    // Vignette, grain, brightness, dither.
    col *= 1.0 - 0.55 * smoothstep(0.35, 1.05, r);
    col += (hash21(gl_FragCoord.xy + fract(uTime.x * 7.31) * 917.0) - 0.5) * 0.012;
    col *= clamp(uBrightness, 0.0, 1.0);
    fragColor = vec4(dither(max(col, 0.0)), 1.0);
}

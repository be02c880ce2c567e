// The finished picture: beat kick, chromatic fringes, bloom and the smooth terms (veil, glows and
// light streak, read with one tap), the cover backdrop, the mode fade, tone mapping, vignette, grain
// and dither. Per-frame constants come from the CPU. Built in variants: FIXED_PALETTE_VEIL places the
// veil colour's jump per pixel, COVER_BACKDROP adds the cover where the scene is dark (a switched-off
// term costs nothing, where a loop or branch on a uniform would still evaluate it for every pixel).
in vec2 vUv;
out vec4 fragColor;
layout(binding = 3) uniform sampler2D uScene;  // after the afterglow
layout(binding = 4) uniform sampler2D uLight;  // bloom × strength × fade + smooth terms, a = veil noise
layout(location = 0) uniform float uKick;       // 1 − beat kick (the zoom towards the centre)
layout(location = 1) uniform float uFade;       // already smoothed
layout(location = 2) uniform float uFringe;     // beat effects × (0.0012 + 0.0045 pulse + 0.012 flash)
layout(location = 3) uniform float uBrightness;  // 0..1
layout(location = 4) uniform vec3 uVeilJump;    // (palette(1) − palette(0)) × (0.05 + 0.10 bass + 0.04 level)

void main() {
    float aspect = uResolution.x * uResolution.w;
    vec2 centred = vec2((vUv.x - 0.5) * aspect, vUv.y - 0.5);
    float r = length(centred);

    // Beat kick and chromatic fringes.
    vec2 uv = 0.5 + (vUv - 0.5) * uKick;
    vec2 fringe = (uv - 0.5) * uFringe;
    vec3 scene = vec3(texture(uScene, uv - fringe).r, texture(uScene, uv).g, texture(uScene, uv + fringe).b);
    vec4 light = texture(uLight, uv);
    vec3 col = light.rgb;

#ifdef FIXED_PALETTE_VEIL
    // The veil's colour jumps back to the palette's first colour where its noise wraps.
    float noise = light.a;
    col -= step(1.0, noise * 1.4 + 0.15) * smoothstep(0.42, 0.95, noise) * uVeilJump;
#endif
#ifdef COVER_BACKDROP
    float dark = 1.0 - smoothstep(0.02, 0.35, max(scene.r, max(scene.g, scene.b)));
    col += coverSoft(coverFit(vUv, aspect), 4.0) * uCoverInfo.x * uCoverInfo.z * dark;
#endif
    col += scene * uFade;

    // Tone mapping that keeps hues: only the strongest channel is compressed above 0.75.
    float m = max(col.r, max(col.g, col.b));
    const float k = 0.75;
    col *= m > k ? (k + (1.0 - k) * (1.0 - exp(-(m - k) / (1.0 - k)))) / m : 1.0;

    // Vignette, grain, brightness, dither.
    col *= 1.0 - 0.55 * smoothstep(0.35, 1.05, r);
    col += (hash21(gl_FragCoord.xy + fract(uTime.x * 7.31) * 917.0) - 0.5) * 0.012;
    col *= uBrightness;
    fragColor = vec4(dither(max(col, 0.0)), 1.0);
}

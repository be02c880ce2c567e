// Shared by every stage: the per-frame block, the analysis textures and the helper functions.

layout(std140, binding = 0) uniform FrameBlock {
    vec4 uResolution;  // scene size in pixels, 1 / size
    vec4 uTime;        // time in s, particle journey, beat pulse, level
    vec4 uEnergy;      // bass, mids, highs, glow strength
    vec4 uColorA;
    vec4 uColorB;
    vec4 uColorC;      // w = colour drift on
    ivec4 uCounts;     // bands, waveform samples, mirrored bars, star-flight particles
    vec4 uExtra;       // history fraction, newest history row, history rows, rotation angle
    vec4 uView;        // yaw, pitch, zoom
    vec4 uFx;          // drop flash, dynamics
    vec4 uVoice;       // level, syllable pulse, pitch, presence
    vec4 uVoiceColor;  // rgb, voice phase
    vec4 uStereo;      // left and right needles
    vec4 uDyn;         // build-up, calm, impact, outro
    vec4 uDyn2;        // breath, relative energy, high onsets, impact this frame
    vec4 uCoverInfo;   // visible, aspect, background strength, own-cover flag
};

layout(binding = 0) uniform sampler1D uSpectrum;    // r = band, g = peak (mono)
layout(binding = 1) uniform sampler1D uWaveform;    // mono samples
layout(binding = 2) uniform sampler2D uHistory;     // rows of spectra: r mono, g left, b right
layout(binding = 8) uniform sampler1D uSpectrumLR;  // rg = left band/peak, ba = right band/peak
layout(binding = 9) uniform sampler1D uWaveformLR;  // r = left, g = right
layout(binding = 11) uniform sampler2D uCoverArt;

const float PI = 3.14159265359;
const float TAU = 6.28318530718;

// ---- analysis ----

vec4 historyTexel(float band, float age) {
    float rows = uExtra.z;
    float row = mod(uExtra.y - age + rows, rows);
    return textureLod(uHistory, vec2(band, (row + 0.5) / rows), 0.0);
}
float historyAt(float band, float age) { return historyTexel(band, age).r; }
float historySide(float band, float age, float right) {
    vec4 h = historyTexel(band, age);
    return mix(h.g, h.b, right);
}

vec2 spectrumSide(float t, float right) {
    vec4 s = textureLod(uSpectrumLR, t, 0.0);
    return mix(s.rg, s.ba, right);
}
vec2 spectrumSideAt(int band, float right) {
    vec4 s = texelFetch(uSpectrumLR, band, 0);
    return mix(s.rg, s.ba, right);
}
float waveformSide(int i, float right) {
    vec2 s = texelFetch(uWaveformLR, i, 0).rg;
    return mix(s.r, s.g, right);
}

// ---- view ----

mat2 viewRotation() {
    float c = cos(uView.x), s = sin(uView.x);
    return mat2(c, s, -s, c);
}
vec2 viewApply2D(vec2 p) { return viewRotation() * p * uView.z; }
vec2 viewInverse2D(vec2 p) { return transpose(viewRotation()) * p / uView.z; }
vec2 viewPixel(vec2 pix) {
    vec2 centre = 0.5 * uResolution.xy;
    return centre + viewApply2D(pix - centre);
}

vec3 viewOrbit(vec3 p) {
    float cy = cos(uView.x), sy = sin(uView.x);
    p = vec3(p.x * cy + p.z * sy, p.y, -p.x * sy + p.z * cy);
    float cp = cos(uView.y), sp = sin(uView.y);
    return vec3(p.x, p.y * cp - p.z * sp, p.y * sp + p.z * cp);
}
vec3 orbitView(vec3 p, float distance, float basePitch) {
    float yaw = 0.3 * uExtra.w + uView.x;
    float cy = cos(yaw), sy = sin(yaw);
    p = vec3(p.x * cy - p.z * sy, p.y, p.x * sy + p.z * cy);
    float pitch = basePitch + uView.y;
    float cp = cos(pitch), sp = sin(pitch);
    p = vec3(p.x, p.y * cp - p.z * sp, p.y * sp + p.z * cp);
    p.z -= distance / uView.z;
    return p;
}
vec4 perspective(vec3 v) {
    float aspect = uResolution.x * uResolution.w;
    return vec4(1.9 * v.x / aspect, 1.9 * v.y, -0.01 * v.z - 0.02, -v.z);
}

// ---- cover ----

vec2 coverFit(vec2 uv, float areaAspect) {
    float a = max(uCoverInfo.y, 0.01);
    vec2 scale = areaAspect > a ? vec2(1.0, a / areaAspect) : vec2(areaAspect / a, 1.0);
    vec2 c = (uv - 0.5) * scale + 0.5;
    return vec2(c.x, 1.0 - c.y);
}
vec3 coverAt(vec2 uv, float lod) { return textureLod(uCoverArt, clamp(uv, 0.0, 1.0), lod).rgb; }
vec3 coverSoft(vec2 uv, float lod) {
    float w = max(float(textureSize(uCoverArt, 0).x), 1.0);
    float d = exp2(lod) / w;
    return 0.4 * coverAt(uv, lod) + 0.15 * (coverAt(uv + vec2(d, 0.0), lod) + coverAt(uv - vec2(d, 0.0), lod) +
                                           coverAt(uv + vec2(0.0, d), lod) + coverAt(uv - vec2(0.0, d), lod));
}
float coverOwn() { return uCoverInfo.x * uCoverInfo.w; }
vec4 coverSkyDisc(vec3 rd, vec3 centre, float radius) {
    float facing = dot(rd, centre);
    if (facing <= 0.0) return vec4(0.0);
    vec3 side = normalize(cross(vec3(0.0, 1.0, 0.0), centre));
    vec3 upward = cross(centre, side);
    vec2 q = vec2(dot(rd, side), dot(rd, upward)) / facing / radius;
    float mask = smoothstep(1.0, 0.94, length(q));
    return vec4(coverAt(coverFit(0.5 * q + 0.5, 1.0), 0.0), mask);
}

// ---- colour ----

vec3 palette(float t) {
    if (uColorC.w < 0.5) {
        t = clamp(t, 0.0, 1.0);
        return t < 0.5 ? mix(uColorA.rgb, uColorB.rgb, t * 2.0) : mix(uColorB.rgb, uColorC.rgb, t * 2.0 - 1.0);
    }
    float u = fract(0.999 * t + 0.02 * uTime.x) * 3.0;
    if (u < 1.0) return mix(uColorA.rgb, uColorB.rgb, smoothstep(0.0, 1.0, u));
    if (u < 2.0) return mix(uColorB.rgb, uColorC.rgb, smoothstep(1.0, 2.0, u));
    return mix(uColorC.rgb, uColorA.rgb, smoothstep(2.0, 3.0, u));
}

vec3 voxelFogColor() { return 0.3 * mix(palette(0.8), vec3(1.0, 0.72, 0.55), 0.3) + vec3(0.02, 0.02, 0.04); }

// ---- hashes and noise ----

float hash11(float p) {
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}
vec3 hash31(float p) {
    vec3 q = fract(vec3(p) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}
float hash21(vec2 p) {
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}
float valueNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash21(i), b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0)), d = hash21(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// 3D value noise on the lattice index x + 57y + 113z.
float valueNoise3(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float n = dot(i, vec3(1.0, 57.0, 113.0));
    float a = mix(hash11(n), hash11(n + 1.0), f.x);
    float b = mix(hash11(n + 57.0), hash11(n + 58.0), f.x);
    float c = mix(hash11(n + 113.0), hash11(n + 114.0), f.x);
    float d = mix(hash11(n + 170.0), hash11(n + 171.0), f.x);
    return mix(mix(a, b, f.y), mix(c, d, f.y), f.z);
}

#ifdef LUMO_FRAGMENT
vec3 dither(vec3 c) { return c + (hash21(gl_FragCoord.xy) - 0.5) / 255.0; }
#endif

// ---- singularity disc (particles and gas sheet) ----

// The shock wave's push at radius r: outwards on its front, a slight pull behind it.
float shockPush(float r, vec4 shock) {
    float x = (r - shock.x) / shock.z;
    return shock.y * (exp(-x * x) - 0.35 * exp(-(x + 1.6) * (x + 1.6)));
}
// Glowing gas at temperature t (0..1) with the heat parameter and the beaming factor beta.
vec3 discGasColor(float t, float heat, float beta) {
    vec3 c = mix(vec3(0.09, 0.03, 0.3), vec3(0.1, 0.2, 1.0), smoothstep(0.0, 0.6, t));
    c = mix(c, vec3(0.55, 0.82, 1.0), smoothstep(0.72, 1.0, t) * (0.35 + 0.5 * heat));
    float s = clamp(1.6 * (beta - 1.0), -1.0, 1.0);
    c = mix(c, vec3(0.8, 0.9, 1.0), 0.55 * max(s, 0.0));
    return mix(c, vec3(0.42, 0.07, 0.2) * (0.6 + 0.6 * t), 0.7 * max(-s, 0.0));
}

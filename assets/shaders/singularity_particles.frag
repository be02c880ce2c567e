// The singularity's particles, stateless: one texel per particle (disc, then halo, then jets), built
// from its index alone. Evaluated once per frame so both halves of the picture read the same
// particles without computing them twice.
layout(location = 0) out vec4 fragShape;  // position, size
layout(location = 1) out vec4 fragLight;  // colour, alpha

layout(location = 4) uniform vec4 uEye;    // eye, pixel scale
layout(location = 6) uniform vec4 uDisc;   // orbit phase, falling share, fall phase, density
layout(location = 7) uniform vec4 uDisc2;  // thickness, extent, squeeze, Doppler
layout(location = 8) uniform vec4 uDisc3;  // heat, luminosity, highs, mids
layout(location = 9) uniform vec4 uShock;  // radius, strength, width, palette share
layout(location = 10) uniform vec4 uMode;  // halo pull, jet length, time

const int kRow = 256;
const int kDiscCount = 60000;
const int kHaloCount = 20000;

// x^1.5 without a power.
float powThreeHalves(float x) { return x * sqrt(x); }

float h(float i, float k) { return hash11(i * (1.0 + 0.618 * k) + 17.0 * k); }
float signedNoise(vec3 p) { return 2.0 * valueNoise3(p) - 1.0; }

// Beaming of matter orbiting at radius r0 with velocity direction `velocity` at `position`.
float beaming(vec3 position, vec3 velocity, float r0) {
    vec3 toEye = normalize(uEye.xyz - position);
    return max(0.3, 1.0 + dot(velocity, toEye) * sqrt(2.0 / r0) * uDisc2.w);
}

void disc(float i, out vec3 position, out vec3 color, out float alpha, out float size) {
    float time = uMode.z, highs = uDisc3.z;
    float h1 = h(i, 1.0), h2 = h(i, 2.0), h3 = h(i, 3.0), h4 = h(i, 4.0), h5 = h(i, 5.0);
    float h6 = h(i, 6.0), h7 = h(i, 7.0);
    float r0 = mix(2.0, 9.5, pow(h1, 1.35));
    float bell = 0.5 * ((2.0 * h3 - 1.0) + (2.0 * h4 - 1.0));
    float angle = TAU * h2 + uDisc.x * powThreeHalves(2.0 / r0);
    float r = r0;
    float heat = 0.0;
    alpha = 1.0;
    if (h5 < uDisc.y) {
        float u = fract(uDisc.z * (0.3 + 0.5 * h6) + h7);
        r = mix(r0, 1.9, u * u);
        angle += 5.5 * u * u;
        alpha *= smoothstep(0.0, 0.1, u) * smoothstep(1.0, 0.85, u);
        heat = u * u;
    }
    r = r * uDisc2.y * (1.0 - uDisc2.z * exp(-0.3 * (r0 - 2.0))) + 0.9 * shockPush(r, uShock);
    r = max(r, 1.7);
    float twist = angle - 2.4 * log(r0);
    float lanes = valueNoise3(vec3(vec2(cos(twist), sin(twist)) * 0.42 * r0, 0.05 * time)) +
                  (valueNoise3(vec3(vec2(cos(twist), sin(twist)) * 1.3 * r0, 0.11 * time + 4.0)) - 0.5) *
                      (0.3 + 0.7 * highs);
    alpha *= mix(0.2, 1.0, smoothstep(0.62 - 0.95 * uDisc.w, 0.8, lanes));
    float flare = smoothstep(2.0, 9.5, r0);
    float thickness = uDisc2.x * (0.05 + 0.32 * flare * flare + 0.08 * flare);
    float height = bell * thickness + signedNoise(vec3(0.8 * r0 * cos(angle), 0.8 * r0 * sin(angle), 0.1 * time)) *
                                          (0.04 + 0.1 * uDisc3.w) * flare;
    position = vec3(cos(angle) * r, height, sin(angle) * r);
    float t = max(1.0 - flare, heat);
    float beta = beaming(position, vec3(-sin(angle), 0.0, cos(angle)), r0);
    color = discGasColor(t, uDisc3.x, beta);
    color = mix(color, palette(0.2 + 0.6 * t) * (0.35 + 0.8 * t), uShock.w);
    color *= (0.3 + 1.4 * t * t) * pow(beta, 2.4) * (0.6 + 0.8 * h1) * uDisc3.y;
    float flash = step(1.0 - 0.02 * highs, hash11(i * 0.731 + 97.0 * floor(9.0 * time)));
    color = mix(color, vec3(0.7, 0.85, 1.0) * 2.2, flash);
    alpha *= smoothstep(1.9, 2.5, r);
    size = (0.55 + 0.9 * h1) * (1.0 + 2.5 * flash) * 1.6;
}

void halo(float i, out vec3 position, out vec3 color, out float alpha, out float size) {
    float time = uMode.z;
    float h1 = h(i, 11.0), h2 = h(i, 12.0), h3 = h(i, 13.0);
    float r0 = mix(7.0, 26.0, sqrt(h1));
    float elevation = (h3 - 0.5) * 1.4;
    float angle = TAU * h2 + uDisc.x * powThreeHalves(2.0 / r0) * 0.6;
    float r = r0 * (1.0 - 0.55 * uMode.x * fract(0.05 * time + h1)) + 1.2 * shockPush(r0, uShock);
    position = r * vec3(cos(elevation) * cos(angle), 0.35 * sin(elevation), cos(elevation) * sin(angle));
    color = mix(vec3(0.25, 0.2, 0.6), vec3(0.4, 0.55, 1.0), h1) * (0.18 + 0.25 * h1) * uDisc3.y;
    color = mix(color, 0.3 * palette(h1), uShock.w);
    alpha = 1.0;
    size = 0.8 + 1.2 * h1;
}

void jet(float i, out vec3 position, out vec3 color, out float alpha, out float size) {
    float time = uMode.z, jetLength = uMode.y;
    float h1 = h(i, 21.0), h2 = h(i, 22.0), h3 = h(i, 23.0), h4 = h(i, 24.0);
    float side = h1 < 0.5 ? 1.0 : -1.0;
    float u = fract(time * (0.35 + 0.5 * h2) + h3);
    float along = 17.0 * jetLength * u;
    float spread = 0.15 + 0.06 * along;
    float a = TAU * h4 + 2.0 * time;
    position = vec3(cos(a) * spread * h2, side * (1.2 + along), sin(a) * spread * h2);
    color = mix(vec3(0.85, 0.93, 1.0), vec3(0.4, 0.55, 1.0), u) * smoothstep(0.0, 0.05, u) * (1.0 - u) * 1.4 * uDisc3.y;
    alpha = jetLength < 0.01 ? 0.0 : 1.0;
    size = 1.2 + 1.6 * h2;
}

void main() {
    int index = int(gl_FragCoord.y) * kRow + int(gl_FragCoord.x);
    vec3 position, color;
    float alpha, size;
    if (index < kDiscCount)
        disc(float(index), position, color, alpha, size);
    else if (index < kDiscCount + kHaloCount)
        halo(float(index - kDiscCount), position, color, alpha, size);
    else
        jet(float(index - kDiscCount - kHaloCount), position, color, alpha, size);
    fragShape = vec4(position, size);
    fragLight = vec4(color, alpha);
}

// Sonnenblume: the first uSeeds instances are seeds on the golden-angle spiral (21/34/55 spirals),
// each listening to its own band and lit by a beat wave that runs outwards; then uPetals petals in
// two layers around the disc. Every quad is aligned with its radius.
layout(location = 0) uniform int uSeeds;
layout(location = 1) uniform int uPetals;
out vec2 vLocal;   // ±1 along the radius and across it
out vec2 vLight;   // the same corner turned into picture axes (seeds are lit from the top left)
flat out float vPetal;
out vec3 vColor;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, 1.0));

float spectrumAt(float t) { return textureLod(uSpectrum, t, 0.0).r; }

void main() {
    float pulse = uTime.z, bass = uEnergy.x, mids = uEnergy.y;
    float R = 0.3 * min(uResolution.x, uResolution.y) * (1.0 + 0.04 * pulse);
    float spin = 0.15 * uExtra.w;
    vec2 centre = 0.5 * uResolution.xy;

    float angle, along, across, reach;
    vec3 color;
    bool petal = gl_InstanceID >= uSeeds;
    if (!petal) {
        float n = float(uSeeds);
        float i = float(gl_InstanceID) + 0.5;
        float rn = sqrt(i / n);
        angle = i * 2.39996323 + spin;
        reach = rn * R;
        float arm = float(gl_InstanceID % 34) / 34.0;
        float band = spectrumAt(0.03 + 0.85 * arm);
        float d = 7.0 * (rn - (1.0 - pulse));
        float wave = exp(-d * d) * pulse;
        float size = 0.9 * R / sqrt(n) * (0.75 + 0.35 * rn) * (1.0 + 0.5 * band + 0.4 * wave);
        along = size;
        across = 0.8 * size;
        float glow = 0.18 + 1.6 * band * band + 1.2 * wave + 0.5 * uFx.x;
        color = palette(0.15 + 0.5 * arm + 0.2 * rn) * glow * (0.5 + 0.7 * rn);
    } else {
        int k = gl_InstanceID - uSeeds;
        float kf = float(k);
        float layer = float(k % 2);
        angle = (kf + 0.5 * layer) / float(uPetals) * 2.0 * TAU + 0.6 * spin +
                0.05 * sin(1.3 * uTime.x + kf) * (0.3 + mids);
        float band = spectrumAt(0.05 + 0.8 * fract(0.618 * kf));
        float len = R * (0.48 + 0.1 * layer) * (1.0 + 0.25 * band + 0.1 * bass);
        reach = 1.02 * R + 0.85 * len;
        along = len;
        across = 0.28 * len;
        color = mix(palette(0.85), palette(0.95), layer) * (0.22 + 0.9 * band + 0.3 * pulse);
    }

    vec2 radial = vec2(cos(angle), sin(angle));
    vec2 tangent = vec2(-radial.y, radial.x);
    vec2 corner = kCorners[gl_VertexID];
    vec2 offset = corner.x * along * radial + corner.y * across * tangent;
    vLocal = corner;
    vLight = corner.x * radial + corner.y * tangent;
    vPetal = petal ? 1.0 : 0.0;
    vColor = color;
    vec2 pixel = viewPixel(centre + reach * radial + offset);
    gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}

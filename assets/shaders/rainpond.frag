// Rain pond: a night pond seen from an orbiting camera. Ring waves of the live drops with their
// analytic gradient and a faint swell bend the mirror of the sky and the moon; the cover lies on
// the bottom and shimmers through the waves.
layout(location = 0) uniform vec4 uCamera;      // eye, 1 / tan(half field of view)
layout(location = 1) uniform vec4 uLook;        // towards the pond centre, wave height
layout(location = 2) uniform vec4 uDrops[22];   // live drops first: x, z, age, strength faded by age
layout(location = 24) uniform vec4 uCoverFrame; // the cover's right direction on the bottom (x, z)
layout(location = 25) uniform int uDropCount;   // live drops in uDrops
in vec2 vUv;
out vec4 fragColor;

const float kWaterLevel = -1.2;
const float kPondRadius = 17.0;
const float kWaveSpeed = 2.6;
const float kCoverSize = 15.0;
const vec3 kMoon = vec3(0.25, 0.55, -0.8) / 1.0024969;  // normalised

// Height and gradient (x, z) of the water at pond point p.
vec3 waves(vec2 p, float t) {
    float height = 0.0;
    vec2 gradient = vec2(0.0);
    // Only the live drops, their fade by age worked out on the CPU: the loop is the costly part.
    for (int i = 0; i < uDropCount; ++i) {
        vec4 drop = uDrops[i];
        vec2 q = p - drop.xy;
        float d = length(q);
        float w = d - kWaveSpeed * drop.z;
        float envelope = exp(-1.15 * abs(w) - 0.055 * d) * drop.w;
        float s = sin(5.2 * w);
        height += s * envelope;
        float slope = (5.2 * cos(5.2 * w) + s * (-1.15 * sign(w) - 0.055)) * envelope;
        gradient += slope * q / max(d, 1e-4);
    }
    // A faint swell: the surface never lies dead.
    vec2 sp = 0.35 * p + vec2(0.05 * t, -0.04 * t);
    const float e = 0.05;
    vec2 swell = vec2(valueNoise(sp + vec2(e, 0.0)) - valueNoise(sp - vec2(e, 0.0)),
                      valueNoise(sp + vec2(0.0, e)) - valueNoise(sp - vec2(0.0, e))) / (2.0 * e) * 0.35;
    return vec3(height, gradient + 0.15 * swell) * uLook.w;
}

vec3 sky(vec3 r) {
    vec3 color = mix(vec3(0.006, 0.008, 0.022), 0.42 * palette(0.8), pow(clamp(0.5 * r.y + 0.5, 0.0, 1.0), 0.75));
    float m = max(dot(r, kMoon), 0.0);
    color += vec3(1.0, 0.97, 0.9) * 4.0 * pow(m, 140.0) + 0.22 * palette(0.6) * pow(m, 8.0);
    // Sparse twinkling stars in cells of 1/60 of azimuth and height.
    if (r.y > 0.0) {
        vec2 cell = floor(vec2(atan(r.z, r.x) / TAU, r.y) * 60.0);
        float h = hash21(cell);
        if (h >= 0.985) color += vec3(0.8, 0.85, 1.0) * (0.5 + 0.5 * sin(uTime.x * (1.5 + 3.0 * h) + 40.0 * h)) * 0.6;
    }
    return color;
}

void main() {
    float t = uTime.x;
    vec2 xy = vUv * 2.0 - 1.0;
    vec3 eye = uCamera.xyz;
    vec3 forward = normalize(uLook.xyz);
    vec3 right = normalize(cross(forward, vec3(0.0, 1.0, 0.0)));
    vec3 up = cross(right, forward);
    vec3 rd = normalize(forward * uCamera.w + right * xy.x * uResolution.x * uResolution.w + up * xy.y);

    vec3 background = 0.6 * sky(rd);
    if (rd.y > -1e-4) {
        fragColor = vec4(dither(background), 1.0);
        return;
    }
    float distance = (kWaterLevel - eye.y) / rd.y;
    vec3 hit = eye + rd * distance;
    vec3 wave = waves(hit.xz, t);
    float ripple = clamp(2.0 * abs(wave.x), 0.0, 1.0);
    vec3 n = normalize(vec3(-wave.y, 1.0, -wave.z));
    float fresnel = pow(1.0 - max(dot(n, -rd), 0.0), 4.0);
    float mirror = 0.06 + 0.94 * fresnel;
    vec3 reflected = reflect(rd, n);
    reflected.y = abs(reflected.y);
    vec3 water = 0.09 * palette(0.1);

    if (uCoverInfo.x > 0.0) {
        // The cover lies 2.5 units behind the centre, turned with the slow orbit; the wave normal
        // shifts what shows through.
        vec2 coverRight = uCoverFrame.xy;
        vec2 coverUp = vec2(coverRight.y, -coverRight.x);
        vec2 q = hit.xz - 2.5 * coverUp;
        vec2 uv = vec2(dot(q, coverRight), dot(q, coverUp)) / kCoverSize + 0.5 + 0.06 * n.xz;
        float edge = smoothstep(0.0, 0.08, min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y)));
        vec3 cover = coverAt(coverFit(uv, 1.0), 0.5);
        water = mix(water, 0.85 * cover + 0.35 * water, 0.85 * uCoverInfo.x * edge);
    }

    vec3 surface = mix(water, sky(reflected), mirror);
    surface += vec3(1.0, 0.96, 0.9) * pow(max(dot(reflected, kMoon), 0.0), 240.0) * 1.4;
    surface += palette(0.35 + 0.4 * ripple) * ripple * (0.25 + 0.35 * uTime.z + 0.6 * uFx.x);  // glowing rings
    float fade = smoothstep(1.0, 0.55, length(hit.xz) / kPondRadius) * exp(-0.025 * distance);
    fragColor = vec4(dither(mix(background, surface, fade)), 1.0);
}

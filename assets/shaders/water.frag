// Water: an ocean at dusk, a ray-marched height field of pointed waves whose octaves follow bass,
// mids and highs, reflecting a sky with a low sun cut by two cloud streaks; foam on the crests.
in vec2 vUv;
out vec4 fragColor;

const vec3 kSun = vec3(0.0, 0.0697674, 0.9975633);  // normalise(0, 0.07, 1)
const float kSunRadius = 0.075;

vec2 turn(vec2 v, float a) {
    float c = cos(a), s = sin(a);
    return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

float waves(vec2 x, int octaves) {
    float amplitude = 0.32 * (0.4 + uEnergy.x);
    float frequency = 0.18;
    vec2 dir = normalize(vec2(1.0, 0.3));
    float h = 0.0;
    for (int i = 0; i < octaves; ++i) {
        float band = i < 2 ? uEnergy.x : i < 5 ? uEnergy.y : uEnergy.z;
        h += amplitude * exp(sin(dot(dir, x) * frequency + uTime.x * (0.6 + 0.15 * float(i))) - 1.0) * (0.5 + band);
        dir = turn(dir, 1.7);
        frequency *= 1.9;
        amplitude *= 0.42;
    }
    return h;
}

// The sky's palette colours of this frame, set once in main: the sky is looked up twice per pixel.
vec3 gSkyLow, gWarm;

vec3 sky(vec3 rd) {
    float pulse = uTime.z;
    vec3 col = mix(gSkyLow, vec3(0.01, 0.015, 0.04), smoothstep(0.0, 0.4, rd.y));
    float sd = max(dot(rd, kSun), 0.0);
    // sd^14 and sd^60 by products instead of two powers.
    float sd2 = sd * sd, sd4 = sd2 * sd2;
    float sd14 = sd4 * sd4 * sd4 * sd2;
    float sd28 = sd14 * sd14;
    float sd60 = sd28 * sd28 * sd4;
    col += gWarm * (0.2 * sd14 + 0.45 * sd60 + 0.2 * exp(-14.0 * abs(rd.y)) * sd2 * sd) * (1.0 + 0.4 * pulse);
    // The sun's disc, hot at the bottom, with two thin cloud streaks across it.
    float d = acos(clamp(dot(rd, kSun), -1.0, 1.0)) / kSunRadius;
    float v = (rd.y - kSun.y) / kSunRadius;  // radii above the centre
    float disc = (1.0 - smoothstep(0.96, 1.02, d)) * step(d, 1.2);
    vec3 discColor = mix(vec3(1.0, 0.42, 0.14), vec3(1.0, 0.92, 0.72), clamp(0.5 + 0.5 * v, 0.0, 1.0)) * (1.0 - 0.3 * d * d);
    float streaks = 1.0 - 0.55 * exp(-pow((v + 0.38) / 0.07, 2.0)) - 0.7 * exp(-pow((v + 0.68) / 0.11, 2.0));
    col += discColor * disc * max(streaks, 0.0) * 1.7 * (1.0 + 0.4 * pulse);
    return col;
}

void main() {
    gSkyLow = 0.22 * palette(0.95) + vec3(0.03, 0.02, 0.03);
    gWarm = mix(vec3(1.0, 0.42, 0.16), palette(0.95), 0.2);
    vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w;
    vec3 rd = normalize(vec3(uv.x, uv.y - 0.08, 1.2 * uView.z));
    rd.yz = turn(rd.yz, -0.5 * uView.y);
    rd.xz = turn(rd.xz, uView.x);
    vec3 camera = vec3(0.0, 2.2, 1.2 * uTime.y);

    // Rays below the horizon see the haze at the horizon unless they meet the water.
    vec3 col = sky(rd.y < 0.0 ? normalize(vec3(rd.x, 0.0, rd.z)) : rd);
    // Rays below the horizon march the height field (a loop bound of 0 skips the others).
    int steps = rd.y < 0.0 ? 90 : 0;
    float t = 0.0;
    bool hit = false;
    for (int i = 0; i < steps; ++i) {
        vec3 pos = camera + rd * t;
        float gap = pos.y - waves(pos.xz, 4);
        if (gap < 0.002 * t) {
            hit = true;
            break;
        }
        if (t > 120.0) break;
        t += clamp(0.6 * gap, 0.01, 1.0 + 0.02 * t);
    }
    if (hit) {
        vec3 pos = camera + rd * t;
        float e = 0.02 + 0.002 * t;
        float height = waves(pos.xz, 8);
        vec3 n = normalize(vec3(waves(pos.xz - vec2(e, 0.0), 8) - waves(pos.xz + vec2(e, 0.0), 8), 2.0 * e,
                                waves(pos.xz - vec2(0.0, e), 8) - waves(pos.xz + vec2(0.0, e), 8)));
        float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, -rd), 0.0), 5.0);
        vec3 reflected = reflect(rd, n);
        reflected.y = abs(reflected.y);
        vec3 water = mix(mix(vec3(0.0, 0.03, 0.06), 0.12 * palette(0.3), 0.5), sky(reflected), fresnel);
        water += 0.8 * 0.15 * smoothstep(0.75, 1.0, height / (0.6 + 1.6 * uEnergy.x)) * (0.4 + uEnergy.z);
        col = mix(water, col, 1.0 - exp(-0.02 * t));
    }
    fragColor = vec4(col, 1.0);
}

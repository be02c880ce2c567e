// Plasma ball: a glass sphere with 3 to 14 bolts from the electrode to the glass; more bolts burn as
// the music gets louder or a drop flashes, each bolt follows one band, the highs make them flicker
// and fray, and where a bolt touches the glass a contact spot glows.
in vec2 vUv;
out vec4 fragColor;

const float kGlassRadius = 0.4;

float wiggle(float s, float tau, float sigma, float highs) {
    float w = (valueNoise(vec2(5.0 * s - 2.3 * tau, 13.1 * sigma)) - 0.5) * 0.22;
    w += (valueNoise(vec2(13.0 * s - 5.1 * tau, 7.7 * sigma)) - 0.5) * 0.08;
    w += (valueNoise(vec2(31.0 * s - 11.0 * tau, 3.3 * sigma)) - 0.5) * 0.03 * (0.4 + 1.5 * highs);
    return w * sin(PI * s);
}

float sq2(vec2 v) { return dot(v, v); }

void main() {
    float time = uTime.x, pulse = uTime.z, level = uTime.w, highs = uEnergy.z, flash = uFx.x;
    vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w);
    float r = length(p);
    float inside = step(r, kGlassRadius);

    // Room light and the noble-gas glow inside the glass.
    vec3 col = 0.03 * palette(0.7) * exp(-2.5 * r) * (0.6 + level);
    float z = sqrt(max(kGlassRadius * kGlassRadius - r * r, 0.0)) / kGlassRadius;
    col += inside * 0.05 * palette(0.75) * (0.5 + 0.5 * valueNoise(8.0 * p + 0.3 * time)) * (1.0 - 0.5 * z);

    // The bolts.
    int bolts = 3 + int(floor(11.0 * clamp(1.3 * level + flash, 0.0, 1.0)));
    float tau = time * (1.0 + 0.6 * highs);
    // hash11 of σ, 3σ and 5.3σ for bolt σ = i + 1, taken once here instead of at every pixel.
    const vec3 boltSeeds[14] = vec3[14](
        vec3(0.762968, 0.512909, 0.321533), vec3(0.639015, 0.050781, 0.265293), vec3(0.512909, 0.942017, 0.189148),
        vec3(0.274841, 0.791397, 0.489960), vec3(0.820435, 0.499939, 0.868408), vec3(0.050781, 0.851685, 0.319427),
        vec3(0.872437, 0.162785, 0.024048), vec3(0.196899, 0.358521, 0.404541), vec3(0.942017, 0.510498, 0.330322),
        vec3(0.139105, 0.323517, 0.396179), vec3(0.275940, 0.317474, 0.255954), vec3(0.791397, 0.604980, 0.951660),
        vec3(0.571838, 0.971736, 0.990311), vec3(0.508942, 0.068893, 0.731445));
    for (int i = 0; i < bolts; ++i) {
        float sigma = float(i + 1);
        vec3 seed = boltSeeds[i];
        float a = 2.399 * sigma + time * (0.15 + 0.1 * seed.x) + 0.6 * sin(0.3 * time + sigma);
        float lift = sin(time * (0.2 + 0.13 * seed.y) + 1.7 * sigma);
        vec2 end = kGlassRadius * (0.92 + 0.06 * lift) * sqrt(1.0 - 0.6 * lift * lift) * vec2(cos(a), sin(a));
        float dimming = 0.55 + 0.45 * lift;
        float band = textureLod(uSpectrum, 0.04 + 0.8 * seed.z, 0.0).r;
        float flicker = 0.75 + 0.25 * sin(37.0 * time + 11.0 * sigma) * (0.3 + highs);
        float strength = (0.35 + 1.3 * band + 0.8 * pulse + 1.2 * flash) * flicker * dimming;
        float width = 0.0022 + 0.002 * band;

        float len = max(length(end), 1e-4);
        vec2 dir = end / len, side = vec2(-dir.y, dir.x);
        float s = dot(p, dir) / len;
        float sc = clamp(s, 0.0, 1.0);
        float across = dot(p, side);
        float w = wiggle(sc, tau, sigma, highs);
        float d = abs(across - w);
        float glow = exp(-d * d / (width * width)) + 0.25 * exp(-d / (6.0 * width));
        // A side branch curving away beyond 0.55 of the way.
        float s2 = clamp((sc - 0.55) / 0.45, 0.0, 1.0);
        float branchSide = seed.x < 0.5 ? -1.0 : 1.0;
        float d2 = abs(across - w - branchSide * s2 * s2 * 0.18);
        float branch = (exp(-d2 * d2 / (width * width)) + 0.25 * exp(-d2 / (6.0 * width))) * 0.6 * (1.0 - s2) *
                       step(0.55, sc);
        glow = (glow + branch) * smoothstep(1.05, 0.9, s) * step(0.0, s);
        vec3 tint = palette(fract(0.17 * sigma));
        col += mix(tint, vec3(1.0), 0.45) * glow * strength;
        col += tint * exp(-70.0 * length(p - end)) * 0.9 * strength;
    }

    // Electrode, glass rim, highlight and reflected arc, the base below.
    col += mix(palette(0.2), vec3(1.0), 0.5) * (1.8 * exp(-60.0 * r) + 0.4 * exp(-18.0 * r)) * (0.7 + 0.6 * pulse + flash);
    float rim = r / kGlassRadius;
    col += inside * vec3(0.6, 0.65, 0.8) * 0.12 * pow(min(rim, 1.0), 10.0);
    col += inside * vec3(0.8, 0.85, 1.0) * 0.25 * exp(-sq2(p - vec2(-0.14, 0.17)) * 900.0);
    float arc = abs(length(p - vec2(0.03, -0.03)) - 0.34);
    col += inside * vec3(0.6, 0.7, 0.9) * 0.05 * exp(-arc * arc * 40000.0) * smoothstep(0.0, 0.2, p.x - p.y);
    float edgeLine = abs(r - kGlassRadius);
    col += vec3(0.5, 0.55, 0.7) * 0.08 * exp(-edgeLine * edgeLine * 1e5);
    float below = -p.y - 0.36;
    float baseShape = step(0.0, below) * step(abs(p.x), 0.22 + 0.25 * below) * (1.0 - inside);
    col = mix(col, vec3(0.008, 0.008, 0.01), baseShape);
    col += baseShape * 0.25 * palette(0.7) * exp(-40.0 * below) * (0.5 + level);
    fragColor = vec4(col, 1.0);
}

// Campfire: a fire at night in the forest, seen from a camera circling it. The fire follows the
// track's envelope rather than single beats: relative energy makes it swell, a build-up grows it,
// an impact makes it flare and throw sparks, calm lets it sink. The flames keep their blackbody
// colours; the palette only tints the night around them.
in vec2 vUv;
out vec4 fragColor;

float time, fuel, light, sparks, impact;

float sq(float x) { return x * x; }

float fbm3(vec3 p) {
    float sum = 0.0, amplitude = 0.5;
    for (int i = 0; i < 4; ++i) {
        sum += amplitude * valueNoise3(p);
        p = p * 2.03 + vec3(1.7, 9.2, 3.1);
        amplitude *= 0.5;
    }
    return sum / 0.9375;
}

// ---- solids: five logs in a star and eleven stones round the fire ----

float capsule(vec3 p, vec3 a, vec3 b, float r) {
    vec3 ab = b - a;
    float h = clamp(dot(p - a, ab) / dot(ab, ab), 0.0, 1.0);
    return length(p - a - ab * h) - r;
}

// Distance to the nearest solid; `kind` 0 = log, 1 = stone.
float solids(vec3 p, out float kind) {
    float best = 1e3;
    kind = 0.0;
    for (int i = 0; i < 5; ++i) {
        float angle = float(i) * 1.2566371 + 0.35;
        vec2 dir = vec2(cos(angle), sin(angle));
        float radius = 0.095 - 0.012 * float(i % 3);
        vec3 outer = vec3(dir.x * 1.02, radius, dir.y * 1.02);
        vec3 inner = vec3(dir.x * 0.12, radius + 0.22, dir.y * 0.12);
        best = min(best, capsule(p, outer, inner, radius));
    }
    // Each stone: centre x, z and size factor; the angle 0.5711987 i + 0.2 hash11(i + 4) and the
    // factor 0.8 + 0.45 hash11(3.7 i + 1) taken once here instead of at every step of the march.
    const vec3 stones[11] = vec3[11](
        vec3(1.2181573, 0.0670275, 1.1433356), vec3(0.9047998, 0.8183748, 1.2369263),
        vec3(0.4955094, 1.1148410, 0.8508118), vec3(-0.3806281, 1.1591041, 0.8620384),
        vec3(-0.8346102, 0.8898459, 1.0062683), vec3(-1.2142419, 0.1183922, 0.9092517),
        vec3(-1.1605672, -0.3761433, 0.9535065), vec3(-0.7468552, -0.9646799, 0.9372742),
        vec3(0.0188849, -1.2198538, 1.1501583), vec3(0.6301385, -1.0446653, 1.1724640),
        vec3(1.0880392, -0.5518792, 0.8093384));
    float roughness = 0.01 * valueNoise3(p * 30.0);  // the same for every stone
    for (int i = 0; i < 11; ++i) {
        vec3 centre = vec3(stones[i].x, 0.03, stones[i].y);
        vec3 size = vec3(0.19, 0.13, 0.16) * stones[i].z;
        vec3 q = (p - centre) / size;
        float d = (length(q) - 1.0) * min(size.x, min(size.y, size.z)) + roughness;
        if (d < best) kind = 1.0;
        best = min(best, d);
    }
    return best;
}

vec3 fireLight(vec3 pos, vec3 normal) {
    vec3 source = vec3(0.0, 0.5 * fuel + 0.25, 0.0);
    vec3 toFire = source - pos;
    float d2 = dot(toFire, toFire);
    float lambert = max(dot(normal, toFire / sqrt(d2)), 0.0);
    float flicker = 0.86 + 0.14 * valueNoise(vec2(7.0 * time, 1.3));
    return vec3(1.0, 0.5, 0.2) * light * flicker * lambert * 1.6 / (0.6 + 0.55 * d2);
}

// ---- the flames on a plane through the fire's axis ----

vec3 flameRamp(float h) {
    vec3 c = mix(vec3(0.32, 0.02, 0.0), vec3(1.0, 0.26, 0.03), smoothstep(0.0, 0.35, h));
    c = mix(c, vec3(1.0, 0.6, 0.16), smoothstep(0.35, 0.72, h));
    return mix(c, vec3(1.0, 0.93, 0.72), smoothstep(0.78, 1.0, h));
}

float flameHeat(vec2 w) {
    float H = 1.75 * fuel;
    vec2 q = vec2(w.x, w.y - 0.08) / H;
    if (q.y < -0.05 || q.y > 1.35 || abs(q.x) > 0.95) return 0.0;
    float t = time;
    float n1 = fbm3(vec3(2.4 * q.x, 1.7 * q.y - 1.6 * t, 0.3 * t)) - 0.5;
    float n2 = fbm3(vec3(7.5 * q.x, 4.5 * q.y - 2.72 * t, 0.9 * t)) - 0.5;
    float xd = q.x + (0.17 * n1 + 0.08 * n2) * (0.12 + 1.3 * q.y);
    float tongue = valueNoise3(vec3(8.5 * xd, 1.1 * q.y - 2.0 * t, 0.35 * t));
    float width = 0.4 * pow(max(1.0 - 0.82 * q.y, 0.0), 0.75) + 0.015;  // no power of a negative base
    float heat = 1.7 * (0.8 * (1.0 - abs(xd) / width) + 0.6 * (1.0 - q.y) - 0.52 + 0.5 * n1 + 0.4 * n2 +
                        0.7 * (tongue - 0.5) * (0.25 + q.y));
    return clamp(heat, 0.0, 1.0) * smoothstep(-0.05, 0.07, q.y);
}

// ---- the night around ----

vec3 sky(vec3 rd) {
    vec3 col = mix(vec3(0.012, 0.016, 0.035), vec3(0.002, 0.003, 0.012), clamp(rd.y * 1.6, 0.0, 1.0));
    col += 0.02 * palette(0.7) * exp(-8.0 * max(rd.y, 0.0));
    float azimuth = atan(rd.x, rd.z);
    vec2 cellPos = vec2(azimuth, rd.y) * 210.0;
    vec2 cell = floor(cellPos);
    float star = step(0.986, hash21(cell)) * exp(-10.0 * dot(fract(cellPos) - 0.5, fract(cellPos) - 0.5));
    float twinkle = 0.6 + 0.4 * sin(time * (1.5 + 3.0 * hash21(cell + 7.0)) + 6.0 * hash21(cell));
    col += vec3(0.8, 0.85, 1.0) * star * twinkle * 0.7 * smoothstep(0.05, 0.2, rd.y);
    float band = dot(rd, normalize(vec3(0.5, 0.6, -0.6)));
    col += vec3(0.05, 0.05, 0.07) * exp(-sq(band * 6.0)) * (0.5 + 0.5 * valueNoise(vec2(azimuth, rd.y) * 12.0));
    // Two rows of conifers round the horizon; the near row is warmed by the fire near the ground.
    for (int row = 0; row < 2; ++row) {
        float count = row == 0 ? 140.0 : 70.0;
        float base = row == 0 ? 0.02 : 0.0;
        float tall = row == 0 ? 0.06 : 0.11;
        float u = azimuth / 6.2831853 * count;
        float tree = floor(u);
        float offset = (hash11(tree * 1.7 + float(row) * 31.0) - 0.5) * 0.5;
        float x = abs(fract(u) - 0.5 - offset * 0.5) * 2.0;
        float top = base + tall * (0.45 + 0.55 * hash11(tree * 3.1 + float(row) * 17.0));
        float silhouette = step(rd.y, base + (top - base) * (1.0 - x));
        vec3 treeColor = row == 0 ? vec3(0.004, 0.006, 0.008) : vec3(0.006, 0.004, 0.003) +
                                                                   vec3(0.08, 0.03, 0.01) * light *
                                                                       exp(-40.0 * max(rd.y, 0.0));
        col = mix(col, treeColor, silhouette);
    }
    return col;
}

vec3 ground(vec3 pos) {
    float r = length(pos.xz);
    float grain = valueNoise(pos.xz * 9.0);
    vec3 soil = vec3(0.05, 0.035, 0.022) * (0.7 + 0.6 * grain);
    soil = mix(soil, vec3(0.06, 0.045, 0.02), step(0.8, valueNoise(pos.xz * 40.0)) * 0.6);  // needles
    soil = mix(soil, vec3(0.02, 0.045, 0.015) * (0.6 + 0.8 * grain), smoothstep(2.2, 2.8, r) * 0.7);  // grass
    vec3 ash = vec3(0.11, 0.105, 0.1) * (0.7 + 0.5 * grain);
    vec3 col = mix(soil, ash, smoothstep(1.05, 0.55, r));
    col *= fireLight(pos, vec3(0.0, 1.0, 0.0)) + 0.02 * palette(0.6);
    float bed = smoothstep(0.78, 0.0, r);
    float coals = pow(valueNoise(pos.xz * 14.0 + 0.3 * time), 3.0) * (0.6 + 0.4 * sin(1.3 * time + 9.0 * grain));
    col += vec3(1.0, 0.3, 0.05) * coals * bed * (0.9 + 1.2 * uEnergy.x + 1.5 * impact) * 1.4;
    col += vec3(1.0, 0.55, 0.15) * bed * bed * bed * 0.12 * light;
    return col * exp(-0.25 * max(r - 6.0, 0.0));
}

void main() {
    time = uTime.x;
    float swell = clamp(uDyn2.y, 0.0, 1.3);
    impact = uDyn.z;
    fuel = 0.72 + 0.28 * swell + 0.12 * uEnergy.x + 0.25 * uDyn.x + 0.35 * impact - 0.12 * uDyn.y;
    light = 0.75 + 0.35 * swell + 0.6 * impact + 0.4 * uFx.x;
    sparks = 0.35 + 0.5 * uDyn2.z + 0.35 * uTime.z + 1.2 * impact + 0.4 * uDyn.x;

    vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w;
    float yaw = 0.02 * time + uView.x;
    float pitch = clamp(0.17 + 0.6 * uView.y, 0.04, 1.2);
    vec3 target = vec3(0.0, 1.05, 0.0);
    vec3 eye = target + 7.2 / uView.z * vec3(cos(pitch) * sin(yaw), sin(pitch), cos(pitch) * cos(yaw));
    eye.y = max(eye.y, 0.2);
    vec3 forward = normalize(target - eye);
    vec3 right = normalize(cross(forward, vec3(0.0, 1.0, 0.0)));
    vec3 up = cross(right, forward);
    vec3 rd = normalize(1.75 * forward + uv.x * right + uv.y * up);

    // The fire plane faces the camera; its coordinates are (sideways, height).
    vec3 planeNormal = normalize(vec3(eye.x, 0.0, eye.z));
    vec3 planeSide = cross(vec3(0.0, 1.0, 0.0), planeNormal);
    float facing = dot(rd, planeNormal);
    float tPlane = abs(facing) > 1e-4 ? -dot(eye, planeNormal) / facing : -1.0;
    vec3 onPlane = eye + rd * max(tPlane, 0.0);
    vec2 w = vec2(dot(onPlane, planeSide), onPlane.y);

    // Heat shimmer bends the background above the flames.
    float shimmer = 0.018 * fuel * smoothstep(0.6, 1.6, w.y / max(fuel, 0.1)) * exp(-sq(w.x * 2.0)) * step(0.0, tPlane);
    vec3 bent = normalize(rd + shimmer * (valueNoise(vec2(w.x * 9.0, w.y * 5.0 - 3.0 * time)) - 0.5) * right);

    vec3 col = sky(bent);
    float tGround = rd.y < 0.0 ? eye.y / -rd.y : 1e4;
    if (rd.y < 0.0) col = ground(eye + rd * tGround);

    // Logs and stones, ray-marched inside their cylinder.
    float tSolid = 1e4;
    float kind = 0.0;
    {
        float t = max(length(eye.xz) - 1.7, 0.0);
        for (int i = 0; i < 72; ++i) {
            vec3 pos = eye + rd * t;
            if (t > tGround || length(pos.xz) > 1.7 + 0.01 * t && dot(pos.xz, rd.xz) > 0.0) break;
            float d = solids(pos, kind);
            if (d < 0.0015 * t) {
                tSolid = t;
                break;
            }
            t += 0.9 * d;
        }
    }
    if (tSolid < 1e4) {
        vec3 pos = eye + rd * tSolid;
        const vec2 e = vec2(0.003, 0.0);
        float k;
        vec3 n = normalize(vec3(solids(pos + e.xyy, k) - solids(pos - e.xyy, k), solids(pos + e.yxy, k) - solids(pos - e.yxy, k),
                                solids(pos + e.yyx, k) - solids(pos - e.yyx, k)));
        vec3 surface;
        if (kind < 0.5) {
            float fibres = valueNoise(vec2(atan(pos.z, pos.x) * 30.0, pos.y * 200.0));
            vec3 bark = vec3(0.1, 0.065, 0.04) * (0.6 + 0.6 * fibres);
            float charred = smoothstep(0.7, 0.2, length(pos.xz));
            surface = mix(bark, vec3(0.015, 0.012, 0.01), charred) * (fireLight(pos, n) + 0.02);
            float cracks = step(0.72, valueNoise(pos.xz * 35.0 + pos.y * 20.0)) * charred;
            surface += vec3(1.0, 0.3, 0.05) * cracks * (1.4 + 1.5 * uEnergy.x + 2.0 * impact) *
                       (0.6 + 0.4 * sin(0.8 * time + 10.0 * fibres));
        } else {
            float grain = valueNoise3(pos * 40.0);
            vec3 stone = vec3(0.2, 0.19, 0.18) * (0.75 + 0.5 * grain);
            stone = mix(stone, vec3(0.03), smoothstep(0.05, 0.16, pos.y) * 0.6);  // sooty on top
            surface = stone * (fireLight(pos, n) + 0.02 * palette(0.6));
        }
        col = surface;
    }

    // The flames, behind a log only dimmed and hidden behind the ground.
    if (tPlane > 0.0) {
        float heat = flameHeat(w);
        float visible = tPlane < tGround ? 1.0 : 0.0;
        visible *= tSolid < tPlane ? 0.45 : 1.0;
        col += flameRamp(0.95 * heat) * pow(heat, 1.8) * 1.9 * (0.85 + 0.25 * light) * visible;

        // Warm haze round the fire, thin smoke above the flames and sparks rising in three layers.
        col += vec3(1.0, 0.42, 0.12) * exp(-(1.4 * w.x * w.x + 0.6 * sq(w.y - 0.7))) * 0.055 * light;
        float smokeBase = 1.4 * fuel;
        float above = w.y - smokeBase;
        float spread = 0.25 + 0.22 * max(above, 0.0);
        float drift = 0.15 * sin(0.2 * time + 0.7 * w.y);
        float wisps = fbm3(vec3(w.x * 3.0, w.y * 2.0 - 0.6 * time, 0.2 * time));
        col += vec3(0.05, 0.048, 0.05) * step(0.0, above) * smoothstep(spread, 0.0, abs(w.x - drift)) *
               smoothstep(0.35, 0.75, wisps) * exp(-0.35 * above) * visible;
        const float speeds[3] = float[3](0.7, 1.05, 1.4);
        const float cells[3] = float[3](0.085, 0.115, 0.145);
        for (int layer = 0; layer < 3; ++layer) {
            vec2 q = vec2(w.x, w.y - speeds[layer] * time) / cells[layer];
            vec2 cell = floor(q);
            float alive = step(hash21(cell + 13.0 * float(layer)), 0.12 * sparks);
            vec2 spot = vec2(0.25 + 0.5 * hash21(cell + 3.1), 0.25 + 0.5 * hash21(cell + 7.7));
            vec2 d = fract(q) - spot;
            d.y = d.y > 0.0 ? d.y : d.y * 0.25;  // a tail below each spark
            float spark = exp(-dot(d, d) * 60.0) * alive;
            float cone = step(abs(w.x), 0.2 + 0.3 * w.y) * smoothstep(0.35, 0.5, w.y) * smoothstep(3.6, 3.0, w.y);
            vec3 sparkColor = mix(vec3(1.0, 0.85, 0.5), vec3(1.0, 0.35, 0.05), clamp((w.y - 0.35) / 3.25, 0.0, 1.0));
            col += sparkColor * spark * cone * 1.5 * visible;
        }
    }
    fragColor = vec4(dither(col), 1.0);
}

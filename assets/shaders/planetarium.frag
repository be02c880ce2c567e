// Planetarium: a sky dome turning about the pole star once in about six minutes, with the Milky Way,
// three layers of twinkling stars, constellations that light up with their band of the spectrum and
// a shooting star every 1.4 s that flares with the pulse.
in vec2 vUv;
out vec4 fragColor;

vec3 turnX(vec3 v, float a) {
    float c = cos(a), s = sin(a);
    return vec3(v.x, c * v.y - s * v.z, s * v.y + c * v.z);
}
vec3 turnY(vec3 v, float a) {
    float c = cos(a), s = sin(a);
    return vec3(c * v.x + s * v.z, v.y, -s * v.x + c * v.z);
}

vec3 cellStar(vec3 cell, float scale) {
    return normalize((cell + 0.2 + 0.6 * hash31(dot(cell, vec3(1.0, 57.0, 113.0)))) / scale);
}

// Angular distance from the direction to the great-circle arc between two star directions.
float arcDistance(vec3 d, vec3 a, vec3 b) {
    vec3 ab = b - a;
    float h = clamp(dot(d - a, ab) / max(dot(ab, ab), 1e-8), 0.0, 1.0);
    return length(d - normalize(a + ab * h));
}

void main() {
    float time = uTime.x, pulse = uTime.z, level = uTime.w;
    vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w;
    float pixelAngle = uResolution.w / (1.1 * uView.z);
    vec3 rd = normalize(vec3(uv.x, uv.y + 0.25, 1.1 * uView.z));
    rd = turnY(turnX(rd, -0.35 - 0.5 * uView.y), uView.x);
    vec3 sky = turnX(turnY(turnX(rd, -0.9), 0.017 * time), 0.9);

    vec3 col = mix(vec3(0.01, 0.02, 0.05), vec3(0.0, 0.0, 0.012), clamp(1.4 * rd.y, 0.0, 1.0));

    // The Milky Way with its dust.
    vec2 skyAngles = vec2(atan(sky.x, sky.z), sky.y);
    float dust = valueNoise(9.0 * skyAngles) * valueNoise(23.0 * skyAngles);
    float band = 5.0 * dot(sky, normalize(vec3(0.3, 0.2, 1.0)));
    col += exp(-band * band) * (0.05 + 0.12 * dust) * (0.8 + 0.4 * level) * mix(palette(0.7), vec3(0.8, 0.75, 1.0), 0.5);

    // Stars, one per cell in three layers. Where a disc would be narrower than a pixel it is drawn a
    // pixel wide with the same total light, so small pictures neither lose nor sparkle their stars.
    const float scales[3] = float[3](14.0, 36.0, 58.0);
    for (int layer = 0; layer < 3; ++layer) {
        vec3 cell = floor(sky * scales[layer]);
        vec3 star = cellStar(cell, scales[layer]);
        float m = pow(hash11(dot(cell, vec3(7.0, 3.0, 11.0))), 6.0);
        float d = length(sky - star);
        float wanted = 6e5 / (0.3 + m);
        float sharpness = min(wanted, 1.0 / (pixelAngle * pixelAngle));
        float twinkle = 0.7 + 0.3 * sin(time * (2.0 + 6.0 * hash11(91.0 * m)) + 40.0 * m);
        vec3 tint = mix(vec3(0.75, 0.85, 1.0), vec3(1.0, 0.85, 0.7), hash11(17.0 * m));
        col += tint * exp(-d * d * sharpness) * (sharpness / wanted) * (0.4 + 5.0 * m) * twinkle;
    }

    // Constellations: lines from each cell's star to its +x, +y and +z neighbours, lit by a band.
    const float figureScale = 5.0;
    vec3 home = floor(sky * figureScale);
    float lineWidth = max(1.0 / 500.0, pixelAngle);
    float lineGain = (1.0 / 500.0) / lineWidth;  // the same light when widened to a pixel
    for (int c = 0; c < 4; ++c) {
        vec3 cell = home - vec3(c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0, c == 3 ? 1.0 : 0.0);
        vec3 from = cellStar(cell, figureScale);
        float lines = 0.0;
        for (int k = 0; k < 3; ++k) {
            vec3 neighbour = cell + vec3(k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0);
            float present = step(0.3, hash11(dot(neighbour, vec3(3.0, 5.0, 7.0))));
            lines += present * exp(-arcDistance(sky, from, cellStar(neighbour, figureScale)) / lineWidth);
        }
        float w = hash11(dot(cell, vec3(1.0, 2.0, 3.0)));
        float s = textureLod(uSpectrum, 0.05 + 0.85 * w, 0.0).r;
        col += palette(w) * lines * lineGain * (0.12 + 0.9 * s);
    }

    // A shooting star across the picture.
    float id = floor(0.7 * time);
    vec3 r = hash31(id);
    float life = fract(0.7 * time);
    vec2 start = vec2(1.4 * r.x - 0.7, 0.2 + 0.3 * r.y);
    vec2 dir = normalize(vec2(-0.8 + 0.4 * r.z, -0.5));
    vec2 head = start + 0.8 * life * dir;
    float along = dot(head - uv, dir);
    float across = abs(dot(head - uv, vec2(-dir.y, dir.x)));
    float streakWidth = max(1.0 / sqrt(2e5), uResolution.w);
    float streak = step(0.0, along) * exp(-9.0 * along) * exp(-across * across / (streakWidth * streakWidth)) *
                   (1.0 / sqrt(2e5)) / streakWidth;
    col += mix(vec3(1.0), palette(0.4), 0.3) * streak * smoothstep(1.0, 0.6, life) * (0.2 + 1.5 * pulse);

    // Haze at the bottom edge.
    col += 0.045 * palette(0.8) * exp(-7.0 * (uv.y + 0.5)) * (0.8 + 0.4 * level);
    fragColor = vec4(col, 1.0);
}

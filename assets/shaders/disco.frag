// Light organ 1975: an LED dance floor whose columns follow the spectrum (bass in the middle), a
// running light on the beat and a checkerboard with the level; above it a mirror ball throws spots,
// four light cones sweep through the haze, and with the cover built in an LED wall shows the cover.
in vec2 vUv;
out vec4 fragColor;

float sq(float x) { return x * x; }

vec3 danceFloor(vec2 p, float time, float level, float pulse) {
    float depth = 0.35 / (-0.08 - p.y + 0.02);
    vec2 floorPoint = vec2(p.x * depth, depth);
    vec2 tileSize = vec2(0.25, 0.5);
    vec2 tile = floor(floorPoint / tileSize);
    vec2 local = fract(floorPoint / tileSize);
    float border = smoothstep(0.0, 0.06, min(min(local.x, 1.0 - local.x), min(local.y, 1.0 - local.y)));
    float column = clamp((tile.x + 8.0) / 16.0, 0.0, 1.0);
    float band = textureLod(uSpectrum, abs(column - 0.5) * 1.8, 0.0).r;
    float wave = exp(-sq(mod(tile.y - 6.0 * time, 8.0) - 1.0)) * pulse;
    float checker = mod(tile.x + tile.y + floor(2.0 * time), 2.0) * 0.15 * level;
    float on = clamp(1.3 * band + wave + checker, 0.0, 1.5);

    // The LED wall of the cover, only when the cover is built into the picture.
    vec3 wall = vec3(0.0);
    float wallMix = 0.0;
    int wallPasses = coverOwn() > 0.0 ? 1 : 0;
    for (int i = 0; i < wallPasses; ++i) {
        vec2 wallUv = vec2(floorPoint.x / 3.2 + 0.5, (floorPoint.y - 0.75) / 3.6);
        float inside = step(0.0, wallUv.x) * step(wallUv.x, 1.0) * step(0.0, wallUv.y) * step(wallUv.y, 1.0);
        vec2 led = floor(wallUv * 24.0);
        vec2 ledLocal = fract(wallUv * 24.0) - 0.5;
        float dotMask = exp(-12.0 * dot(ledLocal, ledLocal));
        vec2 coverUv = coverFit((led + 0.5) / 24.0, 3.2 / 3.6);
        wall = coverAt(coverUv, 1.0) * (1.2 + 0.4 * dotMask) + 0.03;
        wallMix = 0.9 * coverOwn() * inside;
        on = mix(on, max(on, 0.75), inside);
    }
    vec3 tint = palette(fract(column + 0.13 * tile.y));
    vec3 col = tint * on * border * 0.9 * exp(-0.12 * depth) + vec3(0.02, 0.015, 0.03) * (1.0 - border);
    return mix(col, wall * exp(-0.12 * depth), wallMix);
}

void main() {
    float time = uTime.x, pulse = uTime.z, level = uTime.w;
    float aspectHalf = 0.5 * uResolution.x * uResolution.w;
    vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w);
    vec3 col = vec3(0.012, 0.006, 0.02);
    float aboveFloor = step(-0.08, p.y);
    int floorPasses = p.y < -0.08 ? 1 : 0;
    for (int i = 0; i < floorPasses; ++i) col = danceFloor(p, time, level, pulse);

    // Mirror-ball spots circling the room.
    const vec2 ball = vec2(0.0, 0.36);
    vec3 spots = vec3(0.0);
    // hash31(7.3 i) of each spot, taken once here instead of at every pixel.
    const vec3 spotSeeds[40] = vec3[40](
        vec3(0.000000, 0.000000, 0.000000), vec3(0.545898, 0.717773, 0.773438), vec3(0.199219, 0.262695, 0.333984),
        vec3(0.070129, 0.800232, 0.847839), vec3(0.975586, 0.080933, 0.167114), vec3(0.403320, 0.239258, 0.499023),
        vec3(0.882080, 0.869141, 0.060791), vec3(0.494629, 0.367188, 0.631348), vec3(0.180664, 0.172729, 0.316650),
        vec3(0.976562, 0.847656, 0.280273), vec3(0.141602, 0.443359, 0.725830), vec3(0.658691, 0.587891, 0.963379),
        vec3(0.375183, 0.701904, 0.875488), vec3(0.569824, 0.839844, 0.418457), vec3(0.671875, 0.978516, 0.685547),
        vec3(0.157715, 0.567139, 0.025391), vec3(0.872528, 0.979584, 0.154358), vec3(0.556641, 0.589355, 0.283203),
        vec3(0.077148, 0.034180, 0.877930), vec3(0.335693, 0.645020, 0.157227), vec3(0.996765, 0.326767, 0.474304),
        vec3(0.534180, 0.606445, 0.934570), vec3(0.557129, 0.560059, 0.510254), vec3(0.545654, 0.172119, 0.709106),
        vec3(0.074104, 0.066952, 0.158829), vec3(0.663086, 0.952148, 0.441406), vec3(0.427734, 0.867676, 0.895508),
        vec3(0.040283, 0.398315, 0.931641), vec3(0.278809, 0.875488, 0.587646), vec3(0.699219, 0.571289, 0.192383),
        vec3(0.058105, 0.323730, 0.399902), vec3(0.210999, 0.712158, 0.212524), vec3(0.056396, 0.447510, 0.147827),
        vec3(0.893555, 0.709961, 0.433594), vec3(0.788574, 0.266846, 0.361572), vec3(0.521973, 0.450195, 0.783203),
        vec3(0.305054, 0.933350, 0.593628), vec3(0.625977, 0.750000, 0.542969), vec3(0.111328, 0.033203, 0.102539),
        vec3(0.860352, 0.180664, 0.524902));
    int spotCount = p.y >= -0.08 ? 40 : 0;  // the spots fall on the walls, not on the floor
    for (int i = 0; i < spotCount; ++i) {
        vec3 h = spotSeeds[i];
        float angle = time * (0.35 + 0.1 * h.y) + TAU * h.x;
        float radius = 0.25 + h.z * aspectHalf * 1.2;
        vec2 centre = ball + vec2(cos(angle) * radius, sin(angle) * radius * 0.45 - 0.05);
        vec2 d = p - centre;
        spots += exp(-9000.0 * dot(d, d)) * mix(vec3(1.0), palette(h.y), 0.5);
    }
    col += spots * (0.35 + 0.8 * level) * aboveFloor;

    // Four light cones from the top corners, sweeping through the haze.
    float haze = 0.6 + 0.4 * valueNoise(6.0 * p + vec2(0.2 * time, 0.0));
    for (int i = 0; i < 4; ++i) {
        float fi = float(i);
        float fromLeft = i < 2 ? 1.0 : -1.0;
        vec2 origin = vec2(-fromLeft * 0.95 * aspectHalf, 0.5);
        float sweep = sin(time * (0.5 + 0.17 * fi) + 1.7 * fi);
        float theta = fromLeft * (0.55 + 0.35 * sweep);
        vec2 dir = vec2(sin(theta), -cos(theta));
        vec2 rel = p - origin;
        float along = dot(rel, dir);
        float across = abs(dot(rel, vec2(-dir.y, dir.x)));
        float width = 0.02 + 0.12 * max(along, 0.0);
        float cone = step(0.0, along) * smoothstep(width, 0.3 * width, across) * exp(-1.1 * along);
        float strength = 0.12 + 0.5 * textureLod(uSpectrum, 0.1 + 0.22 * fi, 0.0).r + 0.6 * pulse;
        col += palette(fi / 3.0) * cone * haze * strength * 0.35;
    }

    // The mirror ball with flashing facets, its halo and the line it hangs from.
    const float ballRadius = 0.085;
    vec2 q = (p - ball) / ballRadius;
    float inBall = step(dot(q, q), 1.0);
    float z = sqrt(max(1.0 - dot(q, q), 0.0));
    vec2 facetPos = vec2((atan(q.x, z) + 0.8 * time) * 6.0, asin(clamp(q.y, -1.0, 1.0)) * 7.0);
    vec2 facet = floor(facetPos);
    vec2 inFacet = fract(facetPos);
    float seam = smoothstep(0.0, 0.12, min(min(inFacet.x, 1.0 - inFacet.x), min(inFacet.y, 1.0 - inFacet.y)));
    float glint = hash21(facet + floor(3.0 * time));
    glint *= glint;
    glint *= glint;
    float sparkle = glint * glint * 3.0;  // the eighth power
    vec3 facetColor = vec3(0.12 + 0.25 * z) + mix(vec3(1.0), palette(hash21(facet)), 0.4) * sparkle;
    col = mix(col, facetColor * seam, inBall);
    float outside = max(length(p - ball) - ballRadius, 0.0);
    col += vec3(1.0, 0.95, 0.9) * exp(-18.0 * outside) * (0.15 + 0.4 * pulse) * (1.0 - inBall) * 0.5;
    float pixel = uResolution.w / uView.z;
    col += vec3(0.25) * exp(-sq(p.x) / sq(0.6 * pixel)) * step(ball.y + ballRadius, p.y);

    // Fog over everything.
    col += 0.03 * palette(0.5) * (0.5 + level);
    fragColor = vec4(col, 1.0);
}

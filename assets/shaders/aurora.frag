// Northern lights: curtains of light in 36 layers above a mountain ridge and a still lake; the
// curtains show the spectrum with the bass at the left and the treble at the right, the level and
// the pulse brighten them and the highs ripple the lake.
in vec2 vUv;
out vec4 fragColor;

float t;

vec2 turn(vec2 v, float a) {
    float c = cos(a), s = sin(a);
    return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

float ridgeHeight(float azimuth) {
    return 0.02 + 0.05 * valueNoise(vec2(3.0 * azimuth, 1.0)) + 0.03 * valueNoise(vec2(9.0 * azimuth, 2.0));
}

vec3 aurora(vec3 rd) {
    vec3 sum = vec3(0.0);
    int layers = rd.y > 0.0 ? 36 : 0;  // rays at or below the horizon meet no layer
    float y = max(rd.y, 1e-4);
    vec3 camera = vec3(0.0, 0.0, 0.6 * t);
    // Layer i lies at (1 + 0.09 i) / y: its distance, position and fade grow by a constant step.
    float distance = 1.0 / y;
    float distanceStep = 0.09 / y;
    float fade = exp(-0.03 * distance);
    float fadeStep = exp(-0.03 * distanceStep);
    vec2 q = 0.25 * (camera + rd * distance).xz;
    vec2 qStep = 0.25 * distanceStep * rd.xz;
    const vec3 green = vec3(0.15, 1.0, 0.45);
    vec3 tintFar = palette(0.85), tintBase = palette(0.4);
    for (int i = 0; i < layers; ++i) {
        float fi = float(i);
        float w = 3.0 * valueNoise(0.35 * q + vec2(0.05 * t, 0.0)) + 0.8 * valueNoise(0.9 * q - 0.08 * t);
        float c = max(1.0 - abs(sin(0.55 * q.x + 2.2 * w + 0.12 * t)), 0.0);
        float c2 = c * c;
        float curtain = c2 * c2 * c2;
        float side = clamp(0.06 * q.x + 0.5, 0.0, 1.0);
        float s = textureLod(uSpectrum, mix(0.03, 0.95, side), 0.0).r;
        vec3 tint = mix(mix(green, tintFar, fi / 36.0), tintBase, 0.25);
        sum += tint * curtain * (0.06 + 0.28 * s * s) * fade;
        q += qStep;
        fade *= fadeStep;
    }
    return sum * (0.8 + 0.6 * uTime.w + 0.5 * uTime.z);
}

vec3 sky(vec3 rd, float azimuth) {
    vec3 col = mix(vec3(0.01, 0.015, 0.035), vec3(0.0, 0.0, 0.01), clamp(1.5 * rd.y, 0.0, 1.0));
    vec2 cellPos = vec2(azimuth, rd.y) * 260.0;
    vec2 cell = floor(cellPos);
    float star = step(0.997, hash21(cell)) * exp(-8.0 * dot(fract(cellPos) - 0.5, fract(cellPos) - 0.5));
    col += vec3(star * 0.8 * smoothstep(0.02, 0.2, rd.y));
    return col + aurora(rd);
}

// Sky above the ridge, the dark mountains between the horizon and the ridge.
vec3 skyOrRidge(vec3 rd) {
    float azimuth = atan(rd.x, rd.z);
    float ridge = ridgeHeight(azimuth);
    bool open = rd.y > ridge;
    // One sky lookup: this ray's, or the sky just above the ridge that lights the mountains faintly
    // (the same azimuth either way).
    vec3 col = sky(open ? rd : normalize(vec3(rd.x, ridge + 1e-3, rd.z)), azimuth);
    return open ? col : vec3(0.004, 0.006, 0.012) + 0.05 * col;
}

void main() {
    t = uTime.x + 0.3 * uTime.y;
    vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w;
    vec3 rd = normalize(vec3(uv.x, uv.y + 0.18, uView.z));
    rd.yz = turn(rd.yz, -0.6 * uView.y);
    rd.xz = turn(rd.xz, uView.x);

    vec3 col;
    if (rd.y >= 0.0) {
        col = skyOrRidge(rd);
    } else {
        // The lake mirrors the sky with ripples that the highs stir up.
        vec3 down = rd;
        down.y = min(down.y, -1e-4);  // no division by zero at the horizon row
        float ripple = valueNoise(vec2(6.0 * down.x / down.y, 4.0 / down.y - 0.6 * t)) - 0.5;
        vec3 mirrored = normalize(vec3(down.x + ripple * (0.01 + 0.03 * uEnergy.z), -down.y, down.z));
        col = skyOrRidge(mirrored) * 0.55 + vec3(0.01, 0.015, 0.03) * (1.0 + down.y);
    }
    fragColor = vec4(col, 1.0);
}

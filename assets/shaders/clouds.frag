// Cloud flight: over a sea of clouds into the sunrise. Loud passages pile the clouds up into towers,
// the bass adds to them, the level lights them, and a drop flash or hard bass on the beat fires
// lightning inside them.
in vec2 vUv;
out vec4 fragColor;

const vec3 kSun = vec3(0.0, 0.0999, 0.9950);  // normalise(0, 0.1, 0.995)
const float kLayerTop = 1.4;

vec2 turn(vec2 v, float a) {
    float c = cos(a), s = sin(a);
    return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

float fbm(vec3 p, int octaves) {
    float sum = 0.0, amplitude = 0.5;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise3(p);
        p = p * 2.03 + vec3(1.7, 9.2, 3.1);
        amplitude *= 0.5;
    }
    return sum;
}

float density(vec3 p, int octaves) {
    float h = p.y / kLayerTop;
    float tower = 0.35 + 0.5 * valueNoise3(vec3(0.08 * p.xz, 0.0)) + 0.25 * uFx.y + 0.15 * uEnergy.x;
    float shape = smoothstep(0.0, 0.15, h) * smoothstep(tower, 0.4 * tower, h);
    vec3 q = p * vec3(0.55, 0.8, 0.55) + vec3(0.015 * uTime.x, -0.01 * uTime.x, 0.0);
    return 4.0 * max(fbm(q, octaves) * shape - 0.3, 0.0);
}

vec3 sky(vec3 rd) {
    vec3 zenith = mix(vec3(0.02, 0.04, 0.11), 0.06 * palette(0.9), 0.4);
    vec3 horizon = 0.75 * mix(vec3(1.0, 0.5, 0.28), palette(0.15), 0.3);
    vec3 col = mix(horizon, zenith, pow(smoothstep(-0.02, 0.6, rd.y), 0.6));
    float sd = max(dot(rd, kSun), 0.0);
    col += vec3(1.0, 0.75, 0.5) * (8.0 * pow(sd, 800.0) + 0.35 * pow(sd, 40.0) + 0.08 * pow(sd, 6.0)) * (0.9 + 0.3 * uTime.z);
    return col;
}

void main() {
    float time = uTime.x;
    vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w;
    vec3 camera = vec3(0.6 * sin(0.04 * time), 2.6 + 0.15 * sin(0.07 * time), 0.8 * uTime.y);
    vec3 rd = normalize(vec3(uv.x, uv.y - 0.12, 1.25 * uView.z));
    rd.xy = turn(rd.xy, 0.05 * sin(0.09 * time));
    rd.yz = turn(rd.yz, 0.5 * uView.y);
    rd.xz = turn(rd.xz, uView.x);

    vec3 col = sky(rd);
    // Rays going down march the layer from its top to its bottom, at most 14 units.
    int steps = rd.y < -0.005 ? 56 : 0;
    float down = max(-rd.y, 0.005);
    float tTop = (camera.y - kLayerTop) / down;
    float tBottom = min(camera.y / down, tTop + 14.0);
    float stepLength = (tBottom - tTop) / 56.0;
    float t = tTop + hash21(gl_FragCoord.xy) * stepLength;
    vec3 sunColor = 1.3 * mix(vec3(1.0, 0.7, 0.45), palette(0.2), 0.25);
    vec3 shadowColor = mix(vec3(0.05, 0.07, 0.16), 0.15 * palette(0.85), 0.35);
    float flash = 2.5 * uFx.x + 1.5 * uEnergy.x * max(uTime.z - 0.6, 0.0);
    float k = floor(0.5 * time);
    vec3 bolt = camera + vec3((hash11(k) - 0.5) * 8.0, -1.4, 6.0 + 6.0 * hash11(k + 3.0));
    vec3 light = vec3(0.0);
    float transmittance = 1.0;
    for (int i = 0; i < steps; ++i) {
        vec3 p = camera + rd * t;
        float d = density(p, 4);
        if (d > 0.002) {
            float lit = exp(-5.0 * density(p + 0.3 * kSun + vec3(0.0, 0.12, 0.0), 2));
            float h = clamp(p.y / kLayerTop, 0.0, 1.0);
            vec3 c = mix(shadowColor, 1.8 * shadowColor, h) + sunColor * lit * (0.55 + 0.5 * uTime.w);
            c += vec3(0.85, 0.85, 1.0) * 4.0 * flash * exp(-0.6 * length(p - bolt));
            float alpha = 1.0 - exp(-1.8 * d * stepLength);
            light += transmittance * alpha * c;
            transmittance *= 1.0 - alpha;
            if (transmittance < 0.02) break;
        }
        t += stepLength;
    }
    if (steps > 0) {
        vec3 horizontal = sky(normalize(vec3(rd.x, 0.0, rd.z)));
        vec3 below = mix(0.6 * shadowColor, 0.6 * horizontal, 0.5);
        vec3 clouds = light + transmittance * below;
        col = mix(clouds, horizontal, 1.0 - exp(-0.035 * tTop));
    }
    fragColor = vec4(col, 1.0);
}

// Menger flight: an endless corridor through Menger sponges. The mids twist every level of the cut,
// the spectrum runs along the corridor in the glowing edges of the finest cuts.
in vec2 vUv;
out vec4 fragColor;

const int kSteps = 100;
const float kFar = 12.0;

mat2 gTwist;  // the twist of this frame, applied at every level

// Distance estimate; `trap` = the smallest (r, level) of the cuts, `levelIndex` = the level whose
// cut decided the distance.
float estimate(vec3 p, out vec4 trap, out float levelIndex) {
    p = mod(p + 1.0, 2.0) - 1.0;
    vec3 q = abs(p) - 1.0;
    float d = length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0);
    float s = 1.0;
    trap = vec4(1e9);
    levelIndex = 0.0;
    for (int i = 0; i < 5; ++i) {
        p.xy = gTwist * p.xy;
        vec3 a = mod(p * s, 2.0) - 1.0;
        vec3 r = abs(1.0 - 3.0 * abs(a));
        float c = (min(max(r.x, r.y), min(max(r.y, r.z), max(r.z, r.x))) - 1.0) / (3.0 * s);
        levelIndex = c > d ? float(i) : levelIndex;
        d = max(d, c);
        trap = min(trap, vec4(r, float(i)));
        s *= 3.0;
    }
    return d;
}

float distanceAt(vec3 p) {
    vec4 trap;
    float levelIndex;
    return estimate(p, trap, levelIndex);
}

vec3 flightPoint(float z) { return vec3(0.12 * sin(0.7 * z), 0.12 * cos(0.53 * z), z); }

void main() {
    float time = uTime.x, pulse = uTime.z;
    float angle = 0.06 * sin(0.1 * time) + 0.12 * uEnergy.y;
    gTwist = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));

    vec2 uv = (2.0 * gl_FragCoord.xy - uResolution.xy) * uResolution.w;
    float roll = 0.15 * sin(0.07 * time);
    uv = mat2(cos(roll), sin(roll), -sin(roll), cos(roll)) * uv;
    vec3 eye = flightPoint(0.35 * uTime.y);
    vec3 rd = normalize(vec3(uv, 1.1 * uView.z));
    float cp = cos(uView.y), sp = sin(uView.y);
    rd.yz = vec2(rd.y * cp + rd.z * sp, -rd.y * sp + rd.z * cp);
    float cy = cos(uView.x), sy = sin(uView.x);
    rd.xz = vec2(rd.x * cy + rd.z * sy, -rd.x * sy + rd.z * cy);

    float t = 0.0;
    float glow = 0.0;
    int steps = 0;
    bool hit = false;
    for (int i = 0; i < kSteps; ++i) {
        float d = distanceAt(eye + rd * t);
        glow += 0.01 * exp(-40.0 * abs(d));
        if (d < 0.0006 * t) {
            hit = true;
            break;
        }
        t += 0.8 * d;
        steps = i + 1;
        if (t > kFar) break;
    }
    t = min(t, kFar);

    vec3 fogColor = 0.06 * palette(0.15);
    vec3 col = fogColor;
    if (hit) {
        vec3 p = eye + rd * t;
        vec4 trap;
        float levelIndex;
        estimate(p, trap, levelIndex);
        const vec2 e = vec2(0.0008, 0.0);
        vec3 n = normalize(vec3(distanceAt(p + e.xyy) - distanceAt(p - e.xyy), distanceAt(p + e.yxy) - distanceAt(p - e.yxy),
                                distanceAt(p + e.yyx) - distanceAt(p - e.yyx)));
        float ao = pow(1.0 - float(steps) / float(kSteps), 1.5);
        float headlight = max(dot(n, -rd), 0.0);
        vec3 albedo = palette(fract(0.18 * levelIndex + 0.05 * p.z + 0.1 * min(trap.x, trap.y)));
        col = albedo * (0.03 + 0.55 * headlight * headlight) * ao / (1.0 + 0.25 * t * t);
        float s = texture(uSpectrum, fract(0.25 * p.z)).r;
        col += palette(0.8) * exp(-9.0 * min(trap.x, min(trap.y, trap.z))) * (0.1 + 1.6 * s * s) * ao;
        col = mix(col, fogColor, 1.0 - exp(-0.3 * t));
    }
    col += 0.15 * palette(0.6) * min(glow, 1.0) * (0.5 + pulse);
    fragColor = vec4(col, 1.0);
}

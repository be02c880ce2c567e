// Apollonian caves: a coral of spheres from repeated inversions; the bass breathes the inversion,
// treble and pulse light pearls in the sphere centres.
in vec2 vUv;
out vec4 fragColor;

const int kSteps = 110;
const float kFar = 6.0;

float gStrength;  // inversion strength of this frame

// Distance estimate; `trap` = the smallest (|p|, r²) of the folds.
float estimate(vec3 p, out vec4 trap) {
    float scale = 1.0;
    trap = vec4(1e9);
    for (int i = 0; i < 8; ++i) {
        p = -1.0 + 2.0 * fract(0.5 * p + 0.5);
        float r2 = dot(p, p);
        trap = min(trap, vec4(abs(p), r2));
        float k = gStrength / max(r2, 1e-6);
        p *= k;
        scale *= k;
    }
    return 0.25 * abs(p.y) / scale;
}

float distanceAt(vec3 p) {
    vec4 trap;
    return estimate(p, trap);
}

vec3 cameraAt(float z) { return vec3(1.05 + 0.2 * sin(2.1 * z), 0.8 + 0.25 * cos(1.7 * z), z); }

void main() {
    float time = uTime.x, pulse = uTime.z;
    float highs = uEnergy.z;
    gStrength = 1.1 + 0.12 * sin(0.05 * time) + 0.08 * uEnergy.x;

    float z = 0.08 * uTime.y;
    vec3 eye = cameraAt(z);
    vec3 forward = normalize(vec3(0.35 * sin(1.3 * z + 1.0), 0.2 * cos(1.1 * z), 1.0));
    float cp = cos(uView.y), sp = sin(uView.y);
    forward.yz = vec2(forward.y * cp + forward.z * sp, -forward.y * sp + forward.z * cp);
    float cy = cos(uView.x), sy = sin(uView.x);
    forward.xz = vec2(forward.x * cy + forward.z * sy, -forward.x * sy + forward.z * cy);
    vec3 right = normalize(cross(forward, vec3(0.0, 1.0, 0.0)));
    vec3 up = cross(right, forward);
    vec2 uv = (2.0 * gl_FragCoord.xy - uResolution.xy) * uResolution.w;
    vec3 rd = normalize(1.2 * uView.z * forward + uv.x * right + uv.y * up);

    float t = 0.01;
    int steps = 0;
    bool hit = false;
    for (int i = 0; i < kSteps; ++i) {
        float d = distanceAt(eye + rd * t);
        if (d < 0.0004 * t) {
            hit = true;
            break;
        }
        t += d;
        steps = i + 1;
        if (t > kFar) break;
    }
    t = min(t, kFar);

    vec3 fogColor = 0.05 * palette(0.2);
    vec3 col = fogColor;
    if (hit) {
        vec3 p = eye + rd * t;
        vec4 trap;
        estimate(p, trap);
        const vec2 e = vec2(0.0005, 0.0);
        vec3 n = normalize(vec3(distanceAt(p + e.xyy) - distanceAt(p - e.xyy), distanceAt(p + e.yxy) - distanceAt(p - e.yxy),
                                distanceAt(p + e.yyx) - distanceAt(p - e.yyx)));
        float ao = 1.0 - float(steps) / float(kSteps);
        ao *= ao;
        vec3 l = normalize(vec3(0.3, 0.8, -0.4));
        float diffuse = 0.7 * max(dot(n, l), 0.0) + 0.4 * max(dot(n, -rd), 0.0);
        vec3 albedo = mix(palette(clamp(1.2 * trap.w, 0.0, 1.0)), palette(fract(2.0 * trap.y + 0.3)), 0.4);
        col = albedo * (0.1 + 1.3 * diffuse) * ao;
        col += palette(0.9) * exp(-25.0 * trap.w) * (0.2 + 2.0 * highs * highs + pulse) * ao;
        col = mix(col, fogColor, 1.0 - exp(-0.35 * t));
    }
    fragColor = vec4(col, 1.0);
}

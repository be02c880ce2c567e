// Quaternion Julia: a 3D slice through a 4D Julia set. Bass and pulse swell its constant, the mids
// move the slice; mother-of-pearl shading with a beat wave running outwards over the surface.
in vec2 vUv;
out vec4 fragColor;

const int kIterations = 11;
const int kSteps = 120;
const float kBound = 1.6;

vec4 gConstant;  // the Julia constant of this frame
float gSlice;    // the fourth coordinate of the slice

vec4 quaternionSquare(vec4 q) { return vec4(q.x * q.x - dot(q.yzw, q.yzw), 2.0 * q.x * q.yzw); }

// Distance estimate; `trap` = the smallest (|z.xyz|, |z|²) of the orbit, `z2` = the final |z|².
float estimate(vec3 p, out vec2 trap, out float z2) {
    vec4 z = vec4(p, gSlice);
    float dz2 = 1.0;
    float m = dot(z, z);
    trap = vec2(length(z.xyz), m);
    for (int i = 0; i < kIterations; ++i) {
        dz2 *= 4.0 * m;
        z = quaternionSquare(z) + gConstant;
        m = dot(z, z);
        trap = min(trap, vec2(length(z.xyz), m));
        if (m > 4.0) break;
    }
    z2 = m;
    return 0.25 * sqrt(m / dz2) * log(m);
}

float distanceAt(vec3 p) {
    vec2 trap;
    float z2;
    return estimate(p, trap, z2);
}

vec3 normalAt(vec3 p, float e) {
    const vec2 k = vec2(1.0, -1.0);
    return normalize(k.xyy * distanceAt(p + k.xyy * e) + k.yyx * distanceAt(p + k.yyx * e) +
                     k.yxy * distanceAt(p + k.yxy * e) + k.xxx * distanceAt(p + k.xxx * e));
}

void main() {
    float time = uTime.x, pulse = uTime.z, level = uTime.w;
    float bass = uEnergy.x, mids = uEnergy.y, highs = uEnergy.z;
    vec4 phase = vec4(0.5, 3.9, 1.4, 1.1);
    gConstant = (0.45 * cos(phase + 0.13 * time * vec4(1.2, 1.7, 1.3, 2.5)) - vec4(0.3, 0.0, 0.0, 0.0)) *
                (1.0 + 0.1 * bass + 0.06 * pulse);
    gSlice = 0.15 * sin(0.09 * time) + 0.25 * (mids - 0.3);

    // Orbiting camera looking at the origin.
    vec2 uv = (2.0 * gl_FragCoord.xy - uResolution.xy) * uResolution.w;
    float yaw = 0.3 * uExtra.w + uView.x;
    float pitch = clamp(0.25 + uView.y, -1.45, 1.45);
    vec3 eye = 3.0 / uView.z * vec3(cos(pitch) * sin(yaw), sin(pitch), cos(pitch) * cos(yaw));
    vec3 forward = normalize(-eye);
    vec3 right = normalize(cross(forward, vec3(0.0, 1.0, 0.0)));
    vec3 up = cross(right, forward);
    vec3 rd = normalize(1.7 * forward + uv.x * right + uv.y * up);

    // March only inside the bounding sphere.
    float b = dot(eye, rd);
    float h = b * b - dot(eye, eye) + kBound * kBound;
    float root = sqrt(max(h, 0.0));
    float t = max(-b - root, 0.0);
    float tEnd = h > 0.0 ? -b + root : -1.0;
    float glow = 0.0;
    float d = 1.0;
    int steps = 0;
    bool hit = false;
    for (int i = 0; i < kSteps; ++i) {
        if (t > tEnd) break;
        d = distanceAt(eye + rd * t);
        glow += 0.005 * exp(-70.0 * d);
        if (d < 0.0006 * t) {
            hit = true;
            break;
        }
        t += 0.9 * d;
        steps = i + 1;
    }
    hit = hit || (t <= tEnd && d < 0.0009 * t);

    vec3 col = vec3(0.0);
    if (hit) {
        glow *= 0.2;
        vec3 p = eye + rd * t;
        vec2 trap;
        float z2;
        estimate(p, trap, z2);
        vec3 n = normalAt(p, 0.0005 * t);
        float ao = 1.0 - float(steps) / float(kSteps);
        ao *= ao;
        vec3 l = normalize(vec3(-0.5, 0.7, 0.5));
        float diffuse = max(dot(n, l), 0.0);
        float specular = pow(max(dot(n, normalize(l - rd)), 0.0), 40.0);
        vec3 albedo = palette(fract(0.9 * sqrt(trap.y * z2) + 0.25 * dot(n, rd) + 0.04 * time));
        float facing = 1.0 - max(dot(n, -rd), 0.0);
        col = albedo * (0.05 + 0.8 * diffuse) * ao;
        col += mix(albedo, vec3(1.0), 0.5) * pow(facing, 4.0) * (0.4 + 0.8 * highs) * ao;
        col += 0.5 * specular * ao;
        col += palette(0.85) * exp(-18.0 * trap.x) * (0.1 + 1.5 * highs * highs) * ao;
        float wave = 9.0 * (length(p) - (0.3 + (1.0 - pulse)));
        col += palette(0.55) * exp(-wave * wave) * 1.3 * pulse;
    }
    col += palette(0.7) * min(glow, 1.2) * (0.3 + 0.6 * level + 0.5 * pulse) * uEnergy.w;
    fragColor = vec4(col, 1.0);
}

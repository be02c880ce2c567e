// Mandelbox flight: a tunnel cut through a repeating Mandelbox. Bass and pulse fold the geometry in
// and let it spring back, the bass shakes the camera, mids and treble light the veins.
in vec2 vUv;
out vec4 fragColor;

const int kIterations = 9;
const int kSteps = 96;
const float kFar = 22.0;
const float kPeriod = 9.0;
const float kTunnel = 0.22;

float gFold;   // box fold limit of this frame
float gScale;  // Mandelbox scale of this frame

vec3 flightPath(float z) { return vec3(1.1 * sin(0.13 * z) + 0.5 * sin(0.07 * z + 1.0), 0.9 * sin(0.11 * z + 1.7), z); }

// Distance estimate; `trap` = the smallest (|z.xyz|, r²) of the orbit.
float estimate(vec3 p, out vec4 trap) {
    vec3 q = mod(p + 0.5 * kPeriod, kPeriod) - 0.5 * kPeriod;
    vec4 z = vec4(q, 1.0);
    trap = vec4(1e9);
    for (int i = 0; i < kIterations; ++i) {
        z.xyz = 2.0 * clamp(z.xyz, -gFold, gFold) - z.xyz;
        float r2 = dot(z.xyz, z.xyz);
        z *= clamp(1.0 / r2, 1.0, 4.0);  // sphere fold: 4 inside r² 0.25, 1 / r² up to 1, then 1
        z = z * gScale + vec4(q, 1.0);
        trap = min(trap, vec4(abs(z.xyz), r2));
    }
    float d = length(z.xyz) / abs(z.w);
    return max(d, kTunnel - length(p.xy - flightPath(p.z).xy));
}

float distanceAt(vec3 p) {
    vec4 trap;
    return estimate(p, trap);
}

vec3 normalAt(vec3 p, float e) {
    const vec2 k = vec2(1.0, -1.0);
    return normalize(k.xyy * distanceAt(p + k.xyy * e) + k.yyx * distanceAt(p + k.yyx * e) +
                     k.yxy * distanceAt(p + k.yxy * e) + k.xxx * distanceAt(p + k.xxx * e));
}

void main() {
    float time = uTime.x, pulse = uTime.z;
    float bass = uEnergy.x, mids = uEnergy.y, highs = uEnergy.z;
    gFold = 1.0 + 0.14 * bass + 0.08 * pulse;
    gScale = 2.55 + 0.1 * sin(0.045 * time) - 0.16 * pulse;

    // Camera on the flight path, shaken by the bass and rolled along the bends.
    float z = 0.9 * uTime.y;
    float shake = (0.6 * bass * bass + 0.4 * pulse) * 0.022;
    vec3 eye = flightPath(z) + shake * vec3(sin(37.0 * time), sin(43.0 * time), 0.0);
    vec3 forward = normalize(flightPath(z + 1.6) - eye);
    float roll = 0.3 * cos(0.13 * z);
    vec3 worldUp = vec3(sin(roll), cos(roll), 0.0);
    vec3 right = normalize(cross(forward, worldUp));
    vec3 up = cross(right, forward);
    forward = normalize(forward + 1.2 * (sin(uView.x) * right + sin(uView.y) * up));
    right = normalize(cross(forward, up));
    up = cross(right, forward);
    vec2 uv = (2.0 * gl_FragCoord.xy - uResolution.xy) * uResolution.w;
    vec3 rd = normalize(1.1 * uView.z * forward + uv.x * right + uv.y * up);

    float t = 0.02;
    float glow = 0.0;
    int steps = 0;
    bool hit = false;
    for (int i = 0; i < kSteps; ++i) {
        float d = distanceAt(eye + rd * t);
        glow += 0.012 * exp(-40.0 * d);
        if (d < 0.0012 * t) {
            hit = true;
            break;
        }
        t += 0.8 * d;
        steps = i + 1;
        if (t > kFar) break;
    }
    t = min(t, kFar);

    vec3 fogColor = 0.05 * palette(0.15);
    vec3 col = fogColor;
    if (hit) {
        vec3 p = eye + rd * t;
        vec4 trap;
        estimate(p, trap);
        vec3 n = normalAt(p, 0.0005 * t + 0.0002);
        float ao = 1.0 - float(steps) / float(kSteps);
        vec3 lamp = eye + 0.6 * forward;
        vec3 toLamp = lamp - p;
        float lampDistance = length(toLamp);
        vec3 l = toLamp / max(lampDistance, 1e-4);
        float diffuse = max(dot(n, l), 0.0) / (1.0 + 0.6 * lampDistance * lampDistance);
        float specular = pow(max(dot(n, normalize(l - rd)), 0.0), 32.0) / (1.0 + 0.5 * lampDistance * lampDistance);
        float rim = pow(1.0 - max(dot(n, -rd), 0.0), 4.0);
        vec3 albedo = mix(vec3(0.07, 0.075, 0.09), 0.35 * palette(fract(0.25 * trap.w + 0.1)), 0.5);
        col = albedo * (0.02 + 2.4 * diffuse) * ao + 0.7 * specular * ao + 0.12 * palette(0.5) * rim * ao;
        float vein = exp(-14.0 * min(trap.x, min(trap.y, trap.z)));
        float travel = 0.35 + 0.65 * (0.5 + 0.5 * sin(2.4 * p.z - 5.0 * time + 3.0 * trap.w));
        col += palette(0.85) * vein * (0.2 + 2.2 * mids + 3.0 * highs * highs) * travel * ao;
        col = mix(col, fogColor, 1.0 - exp(-0.2 * t));
    }
    col += palette(0.7) * min(glow, 1.0) * (0.1 + 0.4 * pulse + 0.3 * mids) * uEnergy.w;
    fragColor = vec4(col, 1.0);
}

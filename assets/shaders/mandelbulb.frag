// The living Mandelbulb, ray-marched into its own target at 60 % of the scene size. The CPU part
// (Mandelbulb) shapes it and places the camera; its estimate is this file's `bulbDistance`.
in vec2 vUv;
out vec4 fragColor;

layout(location = 0) uniform vec4 uEye;    // camera in fractal units, tan(field of view / 2)
layout(location = 1) uniform vec4 uRight;  // right, pixel size at distance 1
layout(location = 2) uniform vec4 uUp;     // up, march steps
layout(location = 3) uniform vec4 uFwd;    // forward, iterations
layout(location = 4) uniform vec4 uShape;  // power, Julia share, hue, slow build-up
layout(location = 5) uniform vec4 uJulia;  // Julia constant, glow
layout(location = 6) uniform vec4 uLight;  // key light direction, brightness
layout(location = 7) uniform vec4 uPulse;  // wave radius, wave pulse, sparkle, drop flash

const float kBound = 1.3;

// Distance estimate; `trap` = the smallest (|z.x|, |z.y|, |z.z|, |z|²) of the orbit.
float bulbDistance(vec3 p, int iterations, out vec4 trap) {
    float n = uShape.x;
    float share = uShape.y;
    vec3 c = p * (1.0 - share) + uJulia.xyz * share;
    vec3 z = p;
    float dr = 1.0;
    float r = max(length(z), 1e-9);
    trap = vec4(abs(z), dot(z, z));
    for (int i = 0; i < min(iterations, 10); ++i) {
        if (r >= 2.0) break;
        float theta = acos(clamp(z.z / r, -1.0, 1.0)) * n;
        float phi = atan(z.y, z.x) * n;
        dr = n * pow(r, n - 1.0) * dr + (1.0 - share);
        z = pow(r, n) * vec3(sin(theta) * cos(phi), sin(theta) * sin(phi), cos(theta)) + c;
        r = max(length(z), 1e-9);
        trap = min(trap, vec4(abs(z), dot(z, z)));
    }
    return r < 2.0 ? 0.0 : 0.5 * log(r) * r / dr;
}

float distanceAt(vec3 p) {
    vec4 trap;
    return bulbDistance(p, int(uFwd.w), trap);
}

// A triangle wave through the palette, so hues above 1 run back instead of jumping.
vec3 tone(float t) { return palette(1.0 - abs(1.0 - 2.0 * fract(0.5 * t))); }

float sineHash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }

vec3 sky(vec3 rd) {
    vec3 cell = floor(rd * 160.0);
    float h = sineHash(cell);
    float twinkle = 0.6 + 0.4 * sin(3.0 * uTime.x + 40.0 * h);
    return vec3(step(0.985, h) * twinkle * 0.5);
}

void main() {
    // The ray through this pixel of the own target (vUv runs 0..1 over it).
    float aspect = uResolution.x * uResolution.w;
    vec2 ndc = 2.0 * vUv - 1.0;
    vec3 rd = normalize(uFwd.xyz + ndc.x * aspect * uEye.w * uRight.xyz + ndc.y * uEye.w * uUp.xyz);
    vec3 eye = uEye.xyz;
    float pixel = uRight.w;
    int maxSteps = min(int(uUp.w), 128);
    int iterations = int(uFwd.w);

    // March only inside the bounding sphere (the camera may be inside it).
    float b = dot(eye, rd);
    float h = b * b - dot(eye, eye) + kBound * kBound;
    float root = sqrt(max(h, 0.0));
    float t = max(-b - root, 0.0);
    float tEnd = h > 0.0 ? -b + root : -1.0;
    float halo = 0.0;
    int steps = 0;
    bool hit = false;
    for (int i = 0; i < maxSteps; ++i) {
        if (t > tEnd) break;
        float d = distanceAt(eye + rd * t);
        if (d < 0.9 * pixel * t + 1e-5) {
            hit = true;
            break;
        }
        halo += 0.012 * exp(-40.0 * d);
        t += 0.9 * d;
        steps = i + 1;
    }

    float flash = uPulse.w;
    vec3 haloColor = tone(uShape.z + 0.55) * halo * uJulia.w * (1.0 + 0.8 * flash + 0.6 * uPulse.y);
    vec3 col = sky(rd) + haloColor * uLight.w;
    if (hit) {
        vec3 p = eye + rd * t;
        vec4 trap;
        bulbDistance(p, iterations, trap);
        float e = max(pixel * t, 1e-4);
        const vec2 k = vec2(1.0, -1.0);
        vec3 n = normalize(k.xyy * distanceAt(p + k.xyy * e) + k.yyx * distanceAt(p + k.yyx * e) +
                           k.yxy * distanceAt(p + k.yxy * e) + k.xxx * distanceAt(p + k.xxx * e));
        float rho = sqrt(trap.w);
        float shade = clamp(1.6 * rho, 0.0, 1.0);
        float seam = clamp(3.0 * min(trap.x, min(trap.y, trap.z)), 0.0, 1.0);
        vec3 albedo = tone(uShape.z + 0.28 + shade * mix(0.75, 0.25, uShape.w) + 0.14 * seam);
        albedo = max(mix(vec3(dot(albedo, vec3(0.299, 0.587, 0.114))), albedo, 1.45), 0.0);

        vec3 l = uLight.xyz;
        float diffuse = max(dot(n, l), 0.0);
        float fill = 0.25 * max(dot(n, vec3(-l.x, l.y, -l.z)), 0.0);
        float specular = pow(max(dot(n, normalize(l - rd)), 0.0), 48.0) * 0.6;
        float rim = pow(1.0 - max(dot(n, -rd), 0.0), 3.0);
        float occlusion = clamp(1.0 - 1.4 * float(steps) / float(maxSteps), 0.0, 1.0) *
                          mix(0.45, 1.0, clamp(1.4 * rho, 0.0, 1.0));

        vec3 surface = albedo * (0.035 + 1.15 * diffuse + fill) * occlusion * occlusion + specular * occlusion +
                       0.4 * tone(uShape.z + 0.6) * rim * occlusion;
        surface += 2.2 * tone(uShape.z + 0.35 + 0.2 * shade) * exp(-24.0 * abs(length(p) - uPulse.x)) * uPulse.y;
        float sparkleCell = sineHash(floor(p * 90.0) + floor(uTime.x * 14.0));
        surface += vec3(2.5 * shade) * step(0.993, sparkleCell) * uPulse.z * smoothstep(0.4, 0.8, shade);
        surface *= 1.0 + 0.45 * flash;
        surface = mix(surface, 0.5 * haloColor, 0.6 * (1.0 - exp(-0.35 * t)));
        col = (surface + haloColor) * uLight.w;
    }
    fragColor = vec4(col, 1.0);
}

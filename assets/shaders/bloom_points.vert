// Light bloom points: seeds in the heart (uFwd.w = 0) or pollen (uFwd.w = 1). Even pollen grains
// drift up slowly; odd ones burst out at the drop. Stateless: everything from the grain's number.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;    // eye, pixel scale
layout(location = 2) uniform vec4 uPts;    // openness, bass, heart glow, luminosity
layout(location = 3) uniform vec4 uBurst;  // time since the drop, time, rotation, size
layout(location = 4) uniform vec4 uFwd;    // view direction, kind
out vec2 vCorner;
out vec3 vColor;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, 1.0));
const float kBase = -1.2;

void main() {
    float n = float(gl_InstanceID);
    float size = uBurst.w, time = uBurst.y;
    vec3 position;
    vec3 color;
    float diameter;  // at depth 1, before the pixel scale
    if (uFwd.w < 0.5) {
        float ring = sqrt((n + 0.5) / 377.0);
        float angle = 2.39996323 * n + uBurst.z;
        float radius = 0.62 * ring * size * mix(0.5, 1.0, uPts.x);
        position = vec3(radius * cos(angle), kBase + 0.1 * size + 0.18 * (1.0 - ring) * size, radius * sin(angle));
        diameter = 10.0 * (2.0 + 2.5 * uPts.y);
        color = mix(vec3(1.0, 0.9, 0.6), vec3(1.0, 0.55, 0.2), ring) * (0.35 + 0.6 * uPts.z);
    } else {
        vec3 h = hash31(1.371 * n + 5.3);
        float seed = hash11(0.731 * n + 2.9);
        float light;
        if (mod(n, 2.0) < 0.5) {
            float radius = sqrt(h.x) * 5.5 * size;
            float angle = TAU * h.y;
            float age = fract(time / 20.0 + 2.0 * seed) * 20.0;
            position = vec3(radius * cos(angle) + 0.4 * sin(0.3 * time + 6.0 * seed), kBase + 0.35 * age,
                            radius * sin(angle) + 0.4 * cos(0.23 * time + 5.0 * seed));
            light = smoothstep(0.0, 2.0, age) * (1.0 - smoothstep(14.0, 20.0, age)) * 0.25;
        } else {
            float age = uBurst.x;
            float rise = 0.25 + 0.75 * h.x;
            float angle = TAU * h.y;
            vec3 dir = vec3(cos(angle) * sqrt(1.0 - rise * rise), rise, sin(angle) * sqrt(1.0 - rise * rise));
            float speed = (2.5 + 6.0 * seed) * size;
            position = vec3(0.0, kBase + 0.6 * size, 0.0) + dir * speed * (1.0 - exp(-1.3 * age)) / 1.3 -
                       vec3(0.0, 0.06 * age * age, 0.0);
            light = age >= 0.0 && age < 14.0 ? 1.4 * exp(-0.35 * age) : 0.0;
        }
        diameter = 12.0 * (1.2 + 2.0 * fract(13.0 * seed));
        color = mix(vec3(1.0, 0.85, 0.5), vec3(1.0, 0.6, 0.8), fract(7.0 * seed)) * light;
    }

    vec4 clip = uViewProj * vec4(position, 1.0);
    vec2 corner = kCorners[gl_VertexID];
    vCorner = corner;
    vColor = color * uPts.w;
    if (clip.w < 0.1 || max(color.r, max(color.g, color.b)) <= 0.0) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        return;
    }
    float depth = max(dot(position - uEye.xyz, uFwd.xyz), 0.1);
    float pixels = diameter * uEye.w / depth + 1.0;
    clip.xy += corner * pixels * uResolution.zw * clip.w;
    gl_Position = clip;
}

// Jellyfish sea, bells: one instance per animal, a grid of 26 rings from apex to rim × 72
// divisions, drawn indexed (gl_VertexID numbers the grid's points). Contraction narrows the bell
// and rolls the frilled hem in; a slow breathing ripples it.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;       // eye, time
layout(location = 3) uniform vec4 uBellA[8];  // position, size
layout(location = 11) uniform vec4 uBellB[8]; // orientation quaternion
layout(location = 19) uniform vec4 uBellC[8]; // contraction, glow, random value, 0
out vec3 vWorld;
out vec2 vBell;  // u apex..rim, v angle
flat out int vAnimal;
flat out float vGlow;

void main() {
    int k = gl_InstanceID;
    // Grid point number: 73 points around each of the 27 rings (an indexed grid of 26 × 72 cells).
    int ring = gl_VertexID / 73;
    float u = float(ring) / 26.0;
    float v = TAU * float(gl_VertexID - ring * 73) / 72.0;
    float c = uBellC[k].x;
    float time = uEye.w;

    float a = 1.75 * u;
    float r = sin(a) * (1.0 - 0.32 * c * u * u) + 0.04 * sin(16.0 * v) * smoothstep(0.78, 1.0, u);
    r *= 1.0 + 0.035 * u * sin(3.0 * v + 1.1 * time + uBellC[k].z);
    float height = cos(a) * (0.72 + 0.22 * c) - 0.18 - 0.12 * c * smoothstep(0.7, 1.0, u);
    vec3 p = vec3(r * cos(v), height, r * sin(v)) * uBellA[k].w;
    vec4 q = uBellB[k];
    p = p + 2.0 * cross(q.xyz, cross(q.xyz, p) + q.w * p);
    p += uBellA[k].xyz;

    vWorld = p;
    vBell = vec2(u, v);
    vAnimal = k;
    vGlow = uBellC[k].y;
    gl_Position = uViewProj * vec4(p, 1.0);
}

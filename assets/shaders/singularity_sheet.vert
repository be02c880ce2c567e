// The singularity's gas sheet: a disc grid of 40 radial × 256 angular cells built from the vertex
// id, squeezed by the kick and pushed by the shock wave in the disc plane.
out vec2 vPolar;   // undisturbed radius, angle
out float vBeta;   // beaming towards the eye
out float vSide;   // weight of this half

layout(location = 0) uniform mat4 uViewProj;
layout(location = 4) uniform vec4 uEye;    // eye, pixel scale
layout(location = 5) uniform vec4 uFwd;    // view direction, depth of the hole's centre
layout(location = 7) uniform vec4 uDisc2;  // thickness, extent, squeeze, Doppler
layout(location = 9) uniform vec4 uShock;  // radius, strength, width, palette share
layout(location = 10) uniform vec4 uMode;  // kind, half, halo pull, time

const int kRadial = 40;
const int kAngular = 256;
const float kInner = 1.9;
const float kOuter = 9.975;

void main() {
    int cell = gl_VertexID / 6;
    int corner = gl_VertexID % 6;
    // Two triangles per cell: (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
    int dr = (corner == 1 || corner == 2 || corner == 4) ? 1 : 0;
    int da = (corner == 2 || corner == 4 || corner == 5) ? 1 : 0;
    float ring = float(cell / kAngular + dr);
    float angle = TAU * float(cell % kAngular + da) / float(kAngular);
    float r0 = mix(kInner, kOuter, ring / float(kRadial));
    float r = r0 * uDisc2.y * (1.0 - uDisc2.z * exp(-0.3 * (r0 - 2.0))) + 0.9 * shockPush(r0, uShock);
    vec3 position = vec3(cos(angle) * r, 0.0, sin(angle) * r);

    vec3 toEye = normalize(uEye.xyz - position);
    vBeta = max(0.3, 1.0 + dot(vec3(-sin(angle), 0.0, cos(angle)), toEye) * sqrt(2.0 / r0) * uDisc2.w);
    float depth = dot(position - uEye.xyz, uFwd.xyz);
    float nearness = smoothstep(-0.9, 0.9, uFwd.w - depth);
    vSide = mix(1.0 - nearness, nearness, uMode.y);
    vPolar = vec2(r0, angle);
    gl_Position = uViewProj * vec4(position, 1.0);
}

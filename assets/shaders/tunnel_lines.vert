// Tunnel: one instance per piece of a ring (48 segments around it, then 8 struts to the next ring),
// built from the ring records; lines keep the same width in pixels near and far.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uTunnel;     // deformation, brightness, line half width (px), cover share
layout(location = 2) uniform vec4 uRingA[44];  // z, centre x, centre y, nearness
layout(location = 46) uniform vec4 uRingB[44]; // spectrum −1..1, twist, gate light, 0
out vec3 vColor;
out float vAcross;  // −1..1 across the line
out vec2 vCover;    // around the tube, depth

const int kRings = 44;
const int kPieces = 56;
const vec2 kCorners[6] = vec2[6](vec2(0.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(0.0, -1.0), vec2(1.0, 1.0),
                                 vec2(0.0, 1.0));

vec3 ringPoint(int r, float a) {
    vec4 A = uRingA[r];
    vec4 B = uRingB[r];
    float radius = 3.2 + (0.85 * B.x + 0.28 * sin(10.0 * PI * a + B.y) + 0.18 * sin(4.0 * PI * a - 0.6 * B.y)) * uTunnel.x +
                   0.6 * B.z;
    return vec3(A.y + radius * cos(TAU * a), A.z + radius * sin(TAU * a), A.x);
}

void dropPiece() {
    vColor = vec3(0.0);
    vAcross = 0.0;
    vCover = vec2(0.0);
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);  // outside the clip volume
}

void main() {
    int r = gl_InstanceID / kPieces;
    int piece = gl_InstanceID - r * kPieces;
    bool strut = piece >= 48;
    float a0, a1;
    int r1 = r;
    if (strut) {
        a0 = float(piece - 48) / 8.0 + 0.5 / 48.0;
        a1 = a0;
        r1 = (r + 1) % kRings;
        // Struts only towards the nearer ring: none across the wrap.
        if (uRingA[r1].w <= uRingA[r].w) {
            dropPiece();
            return;
        }
    } else {
        a0 = float(piece) / 48.0;
        a1 = float(piece + 1) / 48.0;
    }
    vec3 p0 = ringPoint(r, a0);
    vec3 p1 = ringPoint(r1, a1);
    vec4 c0 = uViewProj * vec4(p0, 1.0);
    vec4 c1 = uViewProj * vec4(p1, 1.0);
    if (c0.w < 0.25 || c1.w < 0.25) {
        dropPiece();
        return;
    }

    vec2 s0 = (c0.xy / c0.w * 0.5 + 0.5) * uResolution.xy;
    vec2 s1 = (c1.xy / c1.w * 0.5 + 0.5) * uResolution.xy;
    vec2 d = s1 - s0;
    float len = length(d);
    vec2 dir = len > 1e-4 ? d / len : vec2(1.0, 0.0);
    vec2 normal = vec2(-dir.y, dir.x);
    float halfWidth = uTunnel.z;
    vec2 corner = kCorners[gl_VertexID];
    vec2 pixel = mix(s0, s1, corner.x) + dir * (2.0 * corner.x - 1.0) * halfWidth + normal * corner.y * halfWidth;
    float depth = mix(c0.z / c0.w, c1.z / c1.w, corner.x);

    // Colour: far rings fade in, loud bands and gates burn brighter.
    float nearness = uRingA[r].w;
    float spectrum = uRingB[r].x;
    float gate = uRingB[r].z;
    float fade = clamp((nearness - 0.02) / 0.18, 0.0, 1.0);
    float amount = max(spectrum, 0.0);
    float brightness = fade * (0.35 + 1.5 * amount + 0.25 * uTime.z + 3.2 * gate) * uTunnel.y;
    vec3 color = palette(0.1 + 0.55 * (1.0 - nearness) + 0.3 * amount) + 0.5 * gate;
    float far = 1.0 - nearness;
    float share = strut ? exp(-2.0 * far) * max(0.0, 1.0 - max(0.0, nearness - 0.7) / 0.3) * 0.55 : exp(-2.8 * far);

    vColor = color * brightness * share;
    vAcross = corner.y;
    vCover = vec2(mix(a0, a1, corner.x), far);
    gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, clamp(depth, -1.0, 1.0), 1.0);
}

// Hopf fibration: seven rings of fibres; each fibre is a great circle of the 3-sphere, turned in 4D by
// the phase and projected stereographically into space, then drawn as a band facing the viewer.
// Instance = ring × fibres per ring + fibre; vertex v is point v >> 1 of the fibre, side ±1.
layout(location = 0) uniform int uFibersPerRing;
layout(location = 1) uniform int uSegments;
layout(location = 2) uniform float uPhase;
out vec3 vColor;
out float vSide;

// The fibre over latitude theta and longitude phi at angle psi along it, in space.
vec3 fibrePoint(float theta, float phi, float psi) {
    float c = cos(0.5 * theta), s = sin(0.5 * theta);
    vec4 q = vec4(c * cos(psi), c * sin(psi), s * cos(psi + phi), s * sin(psi + phi));
    float ca = cos(uPhase), sa = sin(uPhase);
    q = vec4(ca * q.x - sa * q.w, q.y, q.z, sa * q.x + ca * q.w);
    float cb = cos(0.7 * uPhase), sb = sin(0.7 * uPhase);
    q = vec4(q.x, cb * q.y - sb * q.z, sb * q.y + cb * q.z, q.w);
    return 0.55 * q.xyz / max(1.0 - q.w, 0.05);
}

void main() {
    int fibres = max(uFibersPerRing, 1);
    int ring = gl_InstanceID / fibres;
    int fibre = gl_InstanceID - ring * fibres;
    int segment = gl_VertexID >> 1;
    float side = (gl_VertexID & 1) == 0 ? -1.0 : 1.0;
    float pulse = uTime.z, bass = uEnergy.x;

    float band = (float(ring) + 0.5) / 7.0;
    float s = textureLod(uSpectrum, mix(0.05, 0.9, band), 0.0).r;
    float theta = mix(0.35, 2.8, band) + 0.12 * (s - 0.3);
    float phi = TAU * float(fibre) / float(fibres) + 0.05 * uTime.x * (1.0 + float(ring % 2));
    float delta = TAU / float(max(uSegments, 1));
    float psi = delta * float(segment);

    vec3 p = fibrePoint(theta, phi, psi);
    vec3 eye = orbitView(p, 7.0, 0.35);
    vec3 ahead = orbitView(fibrePoint(theta, phi, psi + 0.5 * delta), 7.0, 0.35);
    // Across the fibre and across the line of sight, so the band always shows its face.
    vec3 across = cross(ahead - eye, eye);
    float len = length(across);
    across = len > 1e-8 ? across / len : vec3(1.0, 0.0, 0.0);
    float width = (0.012 + 0.03 * s + 0.01 * pulse) * (1.0 + 0.4 * bass);

    // Rings that pass near infinity fade out.
    vColor = palette(fract(0.85 * band + 0.15 * float(fibre) / float(fibres))) * (0.12 + 0.9 * s * s + 0.2 * pulse) *
             (1.0 - smoothstep(2.2, 5.0, length(p)));
    vSide = side;
    gl_Position = perspective(eye + across * side * width);
}

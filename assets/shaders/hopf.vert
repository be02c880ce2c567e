// Hopf fibration: seven rings of fibres; each fibre is a great circle of the 3-sphere, turned in 4D by
// the phase and projected stereographically into space, then drawn as a band facing the viewer.
// Instance = ring × fibres per ring + fibre; vertex v is point v >> 1 of the fibre, side ±1.
layout(location = 0) uniform int uFibersPerRing;
layout(location = 1) uniform int uSegments;
layout(location = 2) uniform float uPhase;
out vec3 vColor;
out float vSide;

// The fibre over latitude theta and longitude phi at angle psi along it, in space; `along` gets the
// derivative by psi (the rotations are linear, so the same turns apply to it).
vec3 fibrePoint(float theta, float phi, float psi, out vec3 along) {
    float c = cos(0.5 * theta), s = sin(0.5 * theta);
    float c1 = cos(psi), s1 = sin(psi), c2 = cos(psi + phi), s2 = sin(psi + phi);
    vec4 q = vec4(c * c1, c * s1, s * c2, s * s2);
    vec4 dq = vec4(-c * s1, c * c1, -s * s2, s * c2);
    float ca = cos(uPhase), sa = sin(uPhase);
    mat4 turnXW = mat4(ca, 0.0, 0.0, sa, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, -sa, 0.0, 0.0, ca);
    float cb = cos(0.7 * uPhase), sb = sin(0.7 * uPhase);
    mat4 turnYZ = mat4(1.0, 0.0, 0.0, 0.0, 0.0, cb, sb, 0.0, 0.0, -sb, cb, 0.0, 0.0, 0.0, 0.0, 1.0);
    mat4 turn = turnYZ * turnXW;
    q = turn * q;
    dq = turn * dq;
    float denominator = 1.0 - q.w;
    if (denominator > 0.05) {
        along = 0.55 * (dq.xyz * denominator + q.xyz * dq.w) / (denominator * denominator);
        return 0.55 * q.xyz / denominator;
    }
    along = 0.55 * dq.xyz / 0.05;
    return 0.55 * q.xyz / 0.05;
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

    vec3 along;
    vec3 p = fibrePoint(theta, phi, psi, along);
    float radius = length(p);
    // Rings that pass near infinity fade out. Where a fibre has faded completely it is drawn as a
    // line held at the fading radius: such points may lie beside or behind the camera, where a band
    // of world width would cover the whole picture with invisible fragments.
    float fade = 1.0 - smoothstep(2.2, 5.0, radius);
    bool hidden = fade <= 0.0;
    vec3 drawn = hidden ? p * (5.0 / radius) : p;
    vec3 eye = orbitView(drawn, 7.0, 0.35);
    // The camera turn is linear: a point a little further along gives the direction on screen.
    vec3 ahead = orbitView(drawn + 0.01 * along, 7.0, 0.35);
    // Across the fibre and across the line of sight, so the band always shows its face.
    vec3 across = cross(ahead - eye, eye);
    float len = length(across);
    across = len > 1e-8 ? across / len : vec3(1.0, 0.0, 0.0);
    float width = hidden ? 0.0 : (0.012 + 0.03 * s + 0.01 * pulse) * (1.0 + 0.4 * bass);

    vec3 colour = palette(fract(0.85 * band + 0.15 * float(fibre) / float(fibres)));
    vColor = colour * (0.12 + 0.9 * s * s + 0.2 * pulse) * fade;
    vSide = side;
    gl_Position = perspective(eye + across * side * width);
}

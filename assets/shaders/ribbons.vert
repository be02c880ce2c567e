// Light ribbons: silk bands on Lissajous paths; the head is the present and the tail shows the last
// two seconds of the band's spectrum history. Instance = ribbon; vertex v is point v >> 1, side ±1.
layout(location = 0) uniform int uSegments;
layout(location = 1) uniform int uRibbons;
out vec3 vColor;
out float vSide;

vec3 ribbonPath(float tau, vec3 f, vec3 phase, float a) {
    return vec3(1.6 * sin(f.x * tau + phase.x), 0.9 * sin(f.y * tau + phase.y), 1.4 * sin(f.z * tau + phase.z)) +
           0.35 * a * vec3(sin(1.3 * tau + phase.y), cos(1.1 * tau + phase.z), sin(0.9 * tau + phase.x));
}

void main() {
    int ribbon = gl_InstanceID;
    int segment = gl_VertexID >> 1;
    float side = (gl_VertexID & 1) == 0 ? -1.0 : 1.0;
    float r = float(ribbon);

    float u = float(segment) / float(max(uSegments - 1, 1));
    float band = (r + 0.5) / float(max(uRibbons, 1));
    float s = historyAt(band, u * 94.0);

    vec3 f = 0.25 + 0.35 * hash31(7.13 * r + 1.0);
    vec3 phase = TAU * hash31(3.7 * r + 9.0);
    float a = 0.5 + 1.2 * uTime.w;
    float tau = 0.3 * uTime.y - 5.0 * u;
    vec3 here = orbitView(ribbonPath(tau, f, phase, a), 6.5, 0.25);
    vec3 before = orbitView(ribbonPath(tau - 0.02, f, phase, a), 6.5, 0.25);

    vec3 d = here - before;
    vec3 tangent = length(d) > 1e-8 ? normalize(d) : vec3(0.0, 0.0, 1.0);
    vec3 n1 = cross(tangent, vec3(0.0, 1.0, 0.0));
    n1 = length(n1) > 1e-5 ? normalize(n1) : vec3(1.0, 0.0, 0.0);
    vec3 n2 = cross(tangent, n1);
    // The width direction turns along the ribbon and with time: the silk twists.
    float turn = 9.0 * u + r + 0.4 * uTime.x;
    vec3 widthDir = cos(turn) * n1 + sin(turn) * n2;
    float width = (0.02 + 0.12 * s) * (1.0 - 0.8 * u);

    // Brighter where the surface faces the viewer.
    vec3 normal = cross(tangent, widthDir);
    float facing = abs(dot(normal, normalize(here)));
    vColor = palette(fract(band + 0.25 * u)) * (0.15 + 0.9 * facing + 1.2 * s * s) * (1.0 - smoothstep(0.75, 1.0, u)) *
             smoothstep(0.0, 0.03, u);
    vSide = side;
    gl_Position = perspective(here + widthDir * side * width);
}

// Bézier curves: cubic curves whose control points wander with the journey, each drawn mirrored
// left-right and with echoes that trail behind in time and read the spectrum of the past.
// Instance = (curve × echoes + echo) × 2 + mirror; vertex v is point v >> 1, side ±1.
layout(location = 0) uniform int uCurves;
layout(location = 1) uniform int uSegments;
layout(location = 2) uniform int uEchoes;
out vec3 vColor;
out float vSide;

// Control point k of the curve at this echo, in picture heights about the centre.
vec2 controlPoint(float curve, int k, float echo) {
    float t = 0.6 * uTime.y - 0.07 * echo;
    vec3 h = hash31(9.17 * curve + 3.31 * float(k) + 1.0);
    vec2 f = 0.13 + 0.22 * h.xy;
    vec2 p = vec2(0.75 * sin(t * f.x + TAU * h.z), 0.42 * cos(t * f.y + TAU * h.x));
    if (k == 1 || k == 2) p *= 1.0 + 0.9 * historyAt(fract(0.137 * curve + 0.29 * float(k)), 3.0 * echo);
    return p * (1.0 + 0.12 * uTime.z);
}

vec2 bezierAt(vec2 p0, vec2 p1, vec2 p2, vec2 p3, float t) {
    float m = 1.0 - t;
    return m * m * m * p0 + 3.0 * m * m * t * p1 + 3.0 * m * t * t * p2 + t * t * t * p3;
}

void main() {
    int echoes = max(uEchoes, 1);
    int curveIndex = gl_InstanceID / (2 * echoes);
    int echoIndex = (gl_InstanceID - curveIndex * 2 * echoes) / 2;
    float mirror = (gl_InstanceID & 1) == 0 ? 1.0 : -1.0;
    int segment = gl_VertexID >> 1;
    float side = (gl_VertexID & 1) == 0 ? -1.0 : 1.0;
    float curve = float(curveIndex), echo = float(echoIndex);
    float pulse = uTime.z;

    vec2 p0 = controlPoint(curve, 0, echo), p1 = controlPoint(curve, 1, echo);
    vec2 p2 = controlPoint(curve, 2, echo), p3 = controlPoint(curve, 3, echo);
    float t = float(segment) / float(max(uSegments, 1));
    vec2 centre = 0.5 * uResolution.xy;
    float height = uResolution.y;
    vec2 scale = vec2(mirror, 1.0) * height;
    // The tangent looks a hundredth ahead; the last point looks back from 0.99 instead.
    vec2 here = viewPixel(centre + bezierAt(p0, p1, p2, p3, t) * scale);
    vec2 from = viewPixel(centre + bezierAt(p0, p1, p2, p3, min(t, 0.99)) * scale);
    vec2 to = viewPixel(centre + bezierAt(p0, p1, p2, p3, min(t + 0.01, 1.0)) * scale);
    vec2 d = to - from;
    vec2 tangent = length(d) > 1e-6 ? normalize(d) : vec2(1.0, 0.0);
    vec2 normal = vec2(-tangent.y, tangent.x);

    float fade = 1.0 - echo / float(echoes);
    float s = textureLod(uSpectrum, fract(0.137 * curve + 0.29), 0.0).r;
    float width = (1.2 + 2.5 * s + 1.5 * pulse) * (0.4 + 0.6 * fade) * height / 1080.0 + 0.6;
    vec2 pixel = here + normal * side * width * 2.0;

    vColor = palette(fract(curve / float(max(uCurves, 1)) + 0.03 * echo)) * (0.25 + 1.4 * s * s) * fade * fade *
             smoothstep(0.0, 0.08, t) * (1.0 - smoothstep(0.92, 1.0, t));
    vSide = side;
    gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}

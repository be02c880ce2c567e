// The particles as motion-blurred light strokes: each instance is a quad around the stroke from the
// particle's position to where it was `uStreak` seconds ago, so fast particles become sparks and
// slow ones dots. 2D modes go through the view; 3D modes through a slowly turning camera.
layout(location = 0) in vec4 aPos;    // xyz position, w remaining life
layout(location = 1) in vec4 aVel;    // xyz velocity per second
layout(location = 2) in vec4 aColor;  // rgb colour, w size in pixels at 1080 lines

layout(location = 0) uniform int uProject;        // 0: 2D, 1: 3D
layout(location = 1) uniform float uStreak;       // s
layout(location = 2) uniform float uIntensity;
layout(location = 3) uniform float uExplode;      // 3D burst displacement
layout(location = 4) uniform float uExplodeRate;  // and its rate

out vec2 vLocal;        // x along the stroke, y across, in widths from its middle
out float vHalfLength;  // half the stroke's length in widths
out vec3 vColor;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, 1.0));

// Pixel position of a particle position; `depthScale` is the perspective factor (1 in 2D).
vec2 toPixels(vec3 p, out float depthScale) {
    vec2 centre = 0.5 * uResolution.xy;
    if (uProject == 0) {
        depthScale = 1.0;
        return centre + viewApply2D(p.xy) * uResolution.y;
    }
    float yaw = 0.5 * uExtra.w + uView.x;
    float cy = cos(yaw), sy = sin(yaw);
    p = vec3(p.x * cy + p.z * sy, p.y, -p.x * sy + p.z * cy);
    float pitch = 0.32 + 0.12 * sin(0.07 * uTime.x) + uView.y;
    float cp = cos(pitch), sp = sin(pitch);
    p = vec3(p.x, p.y * cp - p.z * sp, p.y * sp + p.z * cp);
    depthScale = 2.4 / max(2.8 + p.z, 0.05);
    return centre + p.xy * depthScale * 0.42 * uView.z * uResolution.y;
}

void main() {
    vec3 position = aPos.xyz;
    vec3 velocity = aVel.xyz;
    if (uProject != 0) {
        // The attractor's burst: every particle moves along its own fixed direction.
        vec3 h = hash31(0.731 * float(gl_InstanceID) + 3.0);
        vec3 direction = normalize(2.0 * h - 1.0 + 1e-6) * (0.3 + 0.7 * h.z);
        position += direction * uExplode;
        velocity += direction * uExplodeRate;
    }
    float depthScale, tailScale;
    vec2 head = toPixels(position, depthScale);
    vec2 tail = toPixels(position - velocity * uStreak, tailScale);

    float width = aColor.w * uResolution.y / 1080.0 * depthScale;
    float brightness = 1.0;
    if (width < 0.8) {
        // Thinner than a pixel: keep the width and lose the light instead.
        brightness = width * width / 0.64;
        width = 0.8;
    }
    float halfLength = 0.5 * length(head - tail);
    brightness *= width / (width + 0.8 * halfLength);  // long strokes are no brighter than dots

    vec2 axis = halfLength > 1e-4 ? (head - tail) / (2.0 * halfLength) : vec2(1.0, 0.0);
    vec2 normal = vec2(-axis.y, axis.x);
    vec2 corner = kCorners[gl_VertexID];
    float along = corner.x * (halfLength + 1.5 * width);
    float across = corner.y * 1.5 * width;
    vec2 pixel = 0.5 * (head + tail) + axis * along + normal * across;

    vLocal = vec2(along, across) / width;
    vHalfLength = halfLength / width;
    vColor = aColor.rgb * brightness * uIntensity;
    gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
    // Dead particles, and those without any light, collapse outside the picture and cost no pixels.
    if (aPos.w <= 0.0 || max(vColor.r, max(vColor.g, vColor.b)) < 1e-5) gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
}

// Light bloom petals: instance i is petal j = 143 − i (outermost first, so without a depth buffer
// the drawing order is the layering), a grid of 26 cells along × 14 across bent along its midrib.
// Drawn indexed: gl_VertexID numbers the grid's points.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;     // eye, time
layout(location = 2) uniform vec4 uPetal;   // openness, sway, spiral position, spiral glow
layout(location = 4) uniform vec4 uFlower;  // rotation, palette share, size, luminosity
out vec3 vWorld;
out vec2 vBlade;  // s along (0 base .. 1 tip), w across (−1..1)
flat out float vRing;
flat out float vSpiral;
flat out float vPetal;

// The midrib as a circular arc from the base, angle from the vertical tilt + curl × s: the chord at
// the mean angle, shortened by sin(h) / h of the half turn (the straight line below |curl| 1e-4).
vec2 midrib(float tilt, float curl, float len, float s) {
    float half_ = 0.5 * curl * s;
    float chord = abs(half_) < 5e-5 ? 1.0 : sin(half_) / half_;
    float mean = tilt + half_;
    return len * s * chord * vec2(sin(mean), cos(mean));
}

void main() {
    float j = float(143 - gl_InstanceID);
    float ring = sqrt((j + 0.5) / 144.0);
    // Grid point number: 15 points across each of the 27 steps along (an indexed grid of 26 × 14 cells).
    int along = gl_VertexID / 15;
    float s = float(along) / 26.0;
    float w = float(gl_VertexID - along * 15) / 14.0 * 2.0 - 1.0;

    float openness = uPetal.x, sway = uPetal.y, time = uEye.w, size = uFlower.z;
    float slot = fract(j / 13.0);
    float d = abs(slot - uPetal.z);
    d = min(d, 1.0 - d);
    float spiral = exp(-260.0 * d * d) * uPetal.w;

    float len = (0.7 + 3.3 * pow(ring, 1.2)) * size;
    float width = (0.34 + 0.95 * ring) * size;
    float tilt = mix(0.05 + 0.18 * ring, mix(0.22, 1.42, ring), openness) - 0.18 * spiral +
                 0.03 * sway * sin(0.8 * time + 0.37 * j);
    float curl = mix(-0.35, 0.55, openness);
    float baseRadius = (0.2 + 1.55 * ring) * mix(0.35, 1.0, openness) * size;

    vec2 rib = midrib(tilt, curl, len, s);
    float angle = tilt + curl * s;
    vec2 inner = vec2(-cos(angle), sin(angle));  // the face towards the flower's axis and the sky
    float halfWidth = width * pow(max(sin(PI * pow(s, 0.68)), 0.0), 0.6) * (1.0 - 0.25 * s);
    vec2 local = vec2(baseRadius, 0.0) + rib + inner * 0.35 * w * w * halfWidth;

    float theta = 2.39996323 * j + 0.02 * sway * sin(0.5 * time + 3.0 * ring) + uFlower.x;
    vec3 radial = vec3(cos(theta), 0.0, sin(theta));
    vec3 side = vec3(-sin(theta), 0.0, cos(theta));
    vec3 world = radial * local.x + vec3(0.0, local.y - 1.2, 0.0) + side * w * halfWidth;

    vWorld = world;
    vBlade = vec2(s, w);
    vRing = ring;
    vSpiral = spiral;
    vPetal = j;
    gl_Position = uViewProj * vec4(world, 1.0);
}

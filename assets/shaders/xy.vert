// Oscilloscope art, second pass: segment k runs from sample k to k + 1 with left as X and right as Y.
layout(location = 0) uniform float uScale;  // gain of the figure
out vec2 vLocal;        // pixels: x along the segment from its start, y across
flat out float vLength; // segment length in pixels
flat out float vColorPosition;

const vec2 kCorners[6] = vec2[6](vec2(0.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(0.0, -1.0), vec2(1.0, 1.0),
                                 vec2(0.0, 1.0));

vec2 beamPoint(int k, float size) {
    vec2 lr = texelFetch(uWaveformLR, k, 0).rg;
    return 0.5 * uResolution.xy + lr * uScale * size;
}

void main() {
    int samples = max(uCounts.y, 1);
    int k = gl_InstanceID;
    float size = 0.42 * min(uResolution.x, uResolution.y);
    vec2 a = beamPoint(clamp(k, 0, samples - 1), size);
    vec2 b = beamPoint(clamp(k + 1, 0, samples - 1), size);
    vec2 d = b - a;
    float len = length(d);
    vec2 dir = len > 1e-4 ? d / len : vec2(1.0, 0.0);
    vec2 normal = vec2(-dir.y, dir.x);
    float halfWidth = 2.5 + 5.0 * uEnergy.w;

    vec2 corner = kCorners[gl_VertexID];
    float along = mix(-halfWidth, len + halfWidth, corner.x);
    float across = corner.y * halfWidth;
    vec2 pixel = viewPixel(a + dir * along + normal * across);

    vLocal = vec2(along, across);
    vLength = len;
    vColorPosition = float(k) / float(max(samples - 2, 1));
    gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}

// Wave: the waveform as a triangle strip, two vertices per sample. Layer 0 is a wide glow on a
// smoothed left channel, layer 1 the sharp core, layer 2 a weak mirrored copy of the right channel.
out float vAcross;       // -1..1 across the line
out float vAlong;        // 0..1 along the line
flat out int vLayer;

float smoothedSample(int k, float right, int samples) {
    float sum = 0.0;
    for (int j = -2; j <= 2; ++j) sum += waveformSide(clamp(k + j, 0, samples - 1), right);
    return sum / 5.0;
}

float layerSample(int layer, int k, int samples) {
    k = clamp(k, 0, samples - 1);
    if (layer == 1) return waveformSide(k, 0.0);
    return smoothedSample(k, layer == 2 ? 1.0 : 0.0, samples);
}

vec2 linePoint(int layer, int k, int samples, float amplitude, float direction) {
    float along = float(clamp(k, 0, samples - 1)) / float(samples - 1);
    float x = mix(0.06, 0.94, along) * uResolution.x;
    float y = 0.5 * uResolution.y + direction * amplitude * layerSample(layer, k, samples);
    return vec2(x, y);
}

void main() {
    int samples = max(uCounts.y, 2);
    int layer = gl_InstanceID;
    int k = gl_VertexID / 2;
    float side = (gl_VertexID % 2 == 0) ? -1.0 : 1.0;
    float amplitude = uResolution.y * (0.2 + 0.06 * uEnergy.x + 0.03 * uTime.z);
    float direction = layer == 2 ? -0.5 : 1.0;
    int reach = layer == 1 ? 1 : 3;

    vec2 p = linePoint(layer, k, samples, amplitude, direction);
    vec2 before = linePoint(layer, k - reach, samples, amplitude, direction);
    vec2 after = linePoint(layer, k + reach, samples, amplitude, direction);
    vec2 tangent = after - before;
    tangent = length(tangent) > 1e-4 ? normalize(tangent) : vec2(1.0, 0.0);
    vec2 normal = vec2(-tangent.y, tangent.x);
    float halfWidth = layer == 0 ? 8.0 + 24.0 * uEnergy.w : (layer == 1 ? 2.0 : 5.0);
    // The core gets a pixel of room for its soft edge.
    vec2 pixel = viewPixel(p + normal * side * (halfWidth + (layer == 1 ? 1.0 : 0.0)));

    vAcross = side * (layer == 1 ? (halfWidth + 1.0) / halfWidth : 1.0);
    vAlong = float(k) / float(samples - 1);
    vLayer = layer;
    gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}

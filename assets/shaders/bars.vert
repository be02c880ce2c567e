// Neon spectrum: one quad per bar and one per reflection, built from the instance index.
out vec2 vLocal;       // pixels from the bar's foot (x across, y up along the bar)
flat out vec4 vBar;    // bar width, bar height, peak height, colour position
flat out float vReflection;

const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 1.0));

void main() {
    int bands = max(uCounts.x, 1);
    bool mirrored = uCounts.z != 0;
    int total = mirrored ? 2 * bands : bands;
    int n = gl_InstanceID;
    bool reflection = n >= total;
    int slot = n % total;

    int band;
    vec2 bandPeak;
    if (mirrored) {
        // Bass in the middle, highs outwards: left channel to the left, right channel to the right.
        if (slot < bands) {
            band = bands - 1 - slot;
            bandPeak = spectrumSideAt(band, 0.0);
        } else {
            band = slot - bands;
            bandPeak = spectrumSideAt(band, 1.0);
        }
    } else {
        band = slot;
        bandPeak = texelFetch(uSpectrum, band, 0).rg;
    }

    float width = uResolution.x, height = uResolution.y;
    float glow = uEnergy.w;
    float slotWidth = 0.88 * width / float(total);
    float barWidth = max(0.6 * slotWidth, 1.0);
    float horizon = 0.34 * height;
    float full = 0.52 * height;
    float barHeight = max(bandPeak.x * full * (1.0 + 0.08 * uTime.z), 2.0);
    float peakHeight = bandPeak.y * full;
    float margin = 8.0 + 16.0 * glow;
    float top = max(barHeight, peakHeight + 6.0);

    vec2 corner = kCorners[gl_VertexID];
    vec2 local = vec2(mix(-margin, barWidth + margin, corner.x), mix(-margin, top + margin, corner.y));
    float x = 0.06 * width + float(slot) * slotWidth + 0.5 * (slotWidth - barWidth) + local.x;
    float y = reflection ? horizon - local.y * 0.5 : horizon + local.y;
    vec2 pixel = viewPixel(vec2(x, y));

    vLocal = local;
    vBar = vec4(barWidth, barHeight, peakHeight, float(band) / float(max(bands - 1, 1)));
    vReflection = reflection ? 1.0 : 0.0;
    gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}

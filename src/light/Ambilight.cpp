// Ambilight layouts (lines and the frame from any corner in either sense), edge sampling at four
// depths and three points each, smoothing and the beat-brightened output.
#include "light/Ambilight.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "light/LightColor.h"

namespace light {
namespace {

enum Side { Left = 0, Top = 1, Right = 2, Bottom = 3 };  // clockwise order

// A point on a side at fraction h of its clockwise run, with the inward direction.
LedPlace onSide(int side, float h) {
    switch (side) {
        case Left:
            return {true, 0.0f, h, 1.0f, 0.0f};
        case Top:
            return {true, h, 1.0f, 0.0f, -1.0f};
        case Right:
            return {true, 1.0f, 1.0f - h, -1.0f, 0.0f};
        default:
            return {true, 1.0f - h, 0.0f, 0.0f, 1.0f};
    }
}

// Bilinear RGB of the image at (x, y) in 0..1, coordinates clamped to the picture.
Color3 bilinear(const EdgeImage& image, float x, float y) {
    const float px = std::clamp(x * float(image.width) - 0.5f, 0.0f, float(image.width - 1));
    const float py = std::clamp(y * float(image.height) - 0.5f, 0.0f, float(image.height - 1));
    const int x0 = int(px), y0 = int(py);
    const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const float fx = px - float(x0), fy = py - float(y0);
    auto texel = [&](int tx, int ty) {
        const uint8_t* p = &image.rgba[(size_t(ty) * size_t(image.width) + size_t(tx)) * 4];
        return Color3{float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f};
    };
    return lerp(lerp(texel(x0, y0), texel(x1, y0), fx), lerp(texel(x0, y1), texel(x1, y1), fx), fy);
}

}  // namespace

LedPlace ambilightPlace(int index, int ledCount, const AmbilightLayout& layout) {
    if (index < 0 || index >= ledCount) return {};
    if (layout.shape != int(AmbilightShape::Frame)) {
        float x = (float(index) + 0.5f) / float(ledCount);
        if (layout.reverse) x = 1.0f - x;
        if (layout.shape == int(AmbilightShape::LineBottom)) return {true, x, 0.0f, 0.0f, 1.0f};
        return {true, x, 1.0f, 0.0f, -1.0f};
    }
    const std::array<int, 4> counts = {std::max(0, layout.sideLeft), std::max(0, layout.sideTop),
                                       std::max(0, layout.sideRight), std::max(0, layout.sideBottom)};
    // The side that begins at the first LED's corner (clockwise): bottom left → left, top left →
    // top, top right → right, bottom right → bottom. Counter-clockwise starts with the side before.
    const int first = std::clamp(layout.start, 0, 3);
    int rest = index;
    for (int step = 0; step < 4; ++step) {
        const int side = layout.clockwise ? (first + step) % 4 : (first + 3 - step) % 4;
        const int count = counts[size_t(side)];
        if (rest < count) {
            float h = (float(rest) + 0.5f) / float(count);
            if (!layout.clockwise) h = 1.0f - h;
            return onSide(side, h);
        }
        rest -= count;
    }
    return {};
}

Color3 sampleEdge(const EdgeImage& image, const LedPlace& place) {
    if (!place.placed || !image.valid()) return {};
    static constexpr float kDepths[4] = {0.01f, 0.05f, 0.1f, 0.16f};
    static constexpr float kWeights[4] = {0.35f, 0.3f, 0.2f, 0.15f};
    static constexpr float kAlong[3] = {-0.02f, 0.0f, 0.02f};
    // Along the edge: the inward direction turned by a right angle.
    const float alongX = -place.inwardY, alongY = place.inwardX;
    Color3 sum{};
    for (int d = 0; d < 4; ++d) {
        for (float offset : kAlong) {
            const float x = place.x + place.inwardX * kDepths[d] + alongX * offset;
            const float y = place.y + place.inwardY * kDepths[d] + alongY * offset;
            sum = sum + bilinear(image, x, y) * (kWeights[d] / 3.0f);
        }
    }
    return saturateColor(sum);
}

void renderAmbilight(AmbilightState& state, const EdgeImage& image, const AnalysisFrame& analysis, int ledCount,
                     const AmbilightLayout& layout, float brightness, float calm, float dt, std::vector<uint8_t>& rgb) {
    ledCount = std::max(0, ledCount);
    rgb.resize(size_t(ledCount) * 3);
    state.colors.resize(size_t(ledCount));
    dt = std::clamp(finiteOr0(dt), 0.0f, 1.0f);
    const float glide = 1.0f - std::exp(-20.0f * dt * std::pow(0.1f, clamp01(calm)));
    const float beat = layout.beatBrighter ? 1.0f : 0.0f;
    const float scale = clamp01(brightness) * (1.0f + (0.45f * finiteOr0(analysis.beatPulse) - 0.2f) * beat);
    for (int i = 0; i < ledCount; ++i) {
        const Color3 target = sampleEdge(image, ambilightPlace(i, ledCount, layout));
        Color3& c = state.colors[size_t(i)];
        c = lerp(c, target, glide);
        writeColorBytes(c, scale, &rgb[size_t(i) * 3]);
    }
}

}  // namespace light

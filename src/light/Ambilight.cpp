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

// The pixels (index and weight) whose weighted sum is the edge colour at `place`: four depths
// into the picture, three points along the edge at each, each point bilinear between its four
// nearest pixels (coordinates clamped to the picture). Weights include the 1/255 of the bytes;
// a pixel met twice is listed once.
void appendTaps(const LedPlace& place, int width, int height, std::vector<EdgeTap>& taps) {
    static constexpr float kDepths[4] = {0.01f, 0.05f, 0.1f, 0.16f};
    static constexpr float kWeights[4] = {0.35f, 0.3f, 0.2f, 0.15f};
    static constexpr float kAlong[3] = {-0.02f, 0.0f, 0.02f};
    const size_t first = taps.size();
    auto add = [&](int x, int y, float weight) {
        const uint32_t pixel = uint32_t(y) * uint32_t(width) + uint32_t(x);
        for (size_t i = first; i < taps.size(); ++i) {
            if (taps[i].pixel == pixel) {
                taps[i].weight += weight;
                return;
            }
        }
        taps.push_back({pixel, weight});
    };
    // Along the edge: the inward direction turned by a right angle.
    const float alongX = -place.inwardY, alongY = place.inwardX;
    for (int d = 0; d < 4; ++d) {
        for (const float offset : kAlong) {
            const float x = place.x + place.inwardX * kDepths[d] + alongX * offset;
            const float y = place.y + place.inwardY * kDepths[d] + alongY * offset;
            const float px = std::clamp(x * float(width) - 0.5f, 0.0f, float(width - 1));
            const float py = std::clamp(y * float(height) - 0.5f, 0.0f, float(height - 1));
            const int x0 = int(px), y0 = int(py);
            const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
            const float fx = px - float(x0), fy = py - float(y0);
            const float w = kWeights[d] / 3.0f / 255.0f;
            add(x0, y0, w * (1 - fx) * (1 - fy));
            add(x1, y0, w * fx * (1 - fy));
            add(x0, y1, w * (1 - fx) * fy);
            add(x1, y1, w * fx * fy);
        }
    }
}

Color3 sumTaps(std::span<const EdgeTap> taps, std::span<const uint8_t> rgba) {
    Color3 sum{};
    for (const EdgeTap& tap : taps) {
        const uint8_t* p = &rgba[size_t(tap.pixel) * 4];
        sum = sum + Color3{float(p[0]), float(p[1]), float(p[2])} * tap.weight;
    }
    return saturateColor(sum);
}

// Recomputes every LED's taps when the LED count, the layout or the picture size changed.
void prepareTaps(AmbilightState& state, const EdgeImage& image, int ledCount, const AmbilightLayout& layout) {
    if (state.tapLedCount == ledCount && state.tapLayout == layout && state.tapWidth == image.width &&
        state.tapHeight == image.height)
        return;
    state.tapLedCount = ledCount;
    state.tapLayout = layout;
    state.tapWidth = image.width;
    state.tapHeight = image.height;
    state.taps.clear();
    state.tapStart.assign(1, 0);
    for (int i = 0; i < ledCount; ++i) {
        const LedPlace place = ambilightPlace(i, ledCount, layout);
        if (place.placed) appendTaps(place, image.width, image.height, state.taps);
        state.tapStart.push_back(uint32_t(state.taps.size()));
    }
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
    std::vector<EdgeTap> taps;
    appendTaps(place, image.width, image.height, taps);
    return sumTaps(taps, image.rgba);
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
    const bool valid = image.valid();
    if (valid) prepareTaps(state, image, ledCount, layout);
    for (int i = 0; i < ledCount; ++i) {
        const Color3 target = valid ? sumTaps(std::span(state.taps)
                                                  .subspan(state.tapStart[size_t(i)],
                                                           state.tapStart[size_t(i) + 1] - state.tapStart[size_t(i)]),
                                              image.rgba)
                                    : Color3{};
        Color3& c = state.colors[size_t(i)];
        c = lerp(c, target, glide);
        writeColorBytes(c, scale, &rgb[size_t(i) * 3]);
    }
}

}  // namespace light

// The ambilight: LEDs around (or along one edge of) the screen repeat the colours at the edge of
// the picture. Places each LED on the picture, samples the small edge image the renderer reads
// back, and glides towards it. Pure code over plain values.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/AnalysisFrame.h"
#include "render/Palette.h"

namespace light {

enum class AmbilightShape : int { LineTop = 0, LineBottom = 1, Frame = 2 };

struct AmbilightLayout {
    int shape = 0;                                                 // AmbilightShape
    int sideLeft = 0, sideTop = 0, sideRight = 0, sideBottom = 0;  // LEDs per side (frame)
    int start = 0;             // corner of the first LED: 0 bottom left, 1 top left, 2 top right, 3 bottom right
    bool clockwise = true;     // the strip runs clockwise, seen from the front (frame)
    bool reverse = false;      // "Beginnt rechts": a line starts at the right
    bool beatBrighter = true;  // "Im Takt heller"
    friend bool operator==(const AmbilightLayout&, const AmbilightLayout&) = default;
};

// The picture's edge as the renderer reads it back: RGBA8, rows from bottom to top.
struct EdgeImage {
    int width = 0, height = 0;
    std::span<const uint8_t> rgba;
    bool valid() const { return width >= 1 && height >= 1 && rgba.size() >= size_t(width) * size_t(height) * 4; }
};

// Where an LED sits on the picture (0..1, y = 0 at the bottom) and which way is inward.
struct LedPlace {
    bool placed = false;  // false past the side counts of a frame: the LED stays dark
    float x = 0, y = 0;
    float inwardX = 0, inwardY = 0;
};
LedPlace ambilightPlace(int index, int ledCount, const AmbilightLayout& layout);

// The colour the picture shows around `place` (black without image or place), before smoothing.
Color3 sampleEdge(const EdgeImage& image, const LedPlace& place);

// One pixel of the edge image and its share of an LED's colour.
struct EdgeTap {
    uint32_t pixel = 0;  // y × width + x
    float weight = 0;    // bilinear × depth weight, including 1/255
};

struct AmbilightState {
    std::vector<Color3> colors;  // one smoothed colour per LED
    // Where each LED samples: taps[tapStart[i] .. tapStart[i + 1]), rebuilt only when the LED
    // count, the layout or the picture size change.
    std::vector<EdgeTap> taps;
    std::vector<uint32_t> tapStart;
    int tapLedCount = -1, tapWidth = -1, tapHeight = -1;
    AmbilightLayout tapLayout;
};

// One frame: every LED glides towards its edge colour by 1 − e^(−20·dt·0.1^calm); the output is
// scaled by brightness × (1 + (0.45·beatPulse − 0.2)) with the beat option, else by brightness.
// `rgb` becomes 3 × ledCount bytes. Allocates only when the LED count grows.
void renderAmbilight(AmbilightState& state, const EdgeImage& image, const AnalysisFrame& analysis, int ledCount,
                     const AmbilightLayout& layout, float brightness, float calm, float dt, std::vector<uint8_t>& rgb);

}  // namespace light

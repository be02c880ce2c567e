// Analysis frames and palettes made by hand for the light tests: the frame owns its bands.
#pragma once

#include <vector>

#include "analysis/AnalysisFrame.h"
#include "render/Palette.h"

struct TestFrame {
    std::vector<float> bands = std::vector<float>(32, 0.0f);
    AnalysisFrame frame;

    TestFrame() { frame.bands = bands; }
    // Re-points the frame at the bands after they were changed in size.
    AnalysisFrame& get() {
        frame.bands = bands;
        return frame;
    }
};

inline PaletteColors testPalette() {
    return {Color3{0.9f, 0.1f, 0.1f}, Color3{0.1f, 0.9f, 0.1f}, Color3{0.1f, 0.1f, 0.9f}};
}
inline PaletteColors otherPalette() {
    return {Color3{0.2f, 0.2f, 0.9f}, Color3{0.9f, 0.9f, 0.1f}, Color3{0.9f, 0.5f, 0.8f}};
}

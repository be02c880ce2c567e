// What the frame loop hands the renderer each frame: the analysis, the view, the settings, the
// time, the cover and the brightness. Plain pointers into objects the loop owns for the frame.
#pragma once

#include <span>

#include "render/Palette.h"
#include "render/ViewState.h"

struct AnalysisFrame;
struct Settings;

// The microphone voice layer's values for this frame.
struct FrameVoice {
    float level = 0;
    float pulse = 0;     // syllable pulse
    float pitch = 0.5f;  // 0..1
    float presence = 0;
    std::span<const float> spectrum;  // voice bands
};

struct FrameInput {
    const AnalysisFrame* analysis = nullptr;  // mono; required
    const AnalysisFrame* left = nullptr;      // stereo pair, both or neither
    const AnalysisFrame* right = nullptr;
    const FrameVoice* voice = nullptr;  // null without the microphone layer
    ViewState view;
    const Settings* settings = nullptr;  // required; `mode` selects the mode
    double time = 0;                     // seconds since start
    float dt = 0;                        // seconds since the previous frame
    unsigned coverTexture = 0;           // GL texture of the cover, 0 = none
    float coverAspect = 1;               // width / height
    bool newCover = false;               // a new cover arrived this frame
    PaletteColors coverPalette{};        // valid while a cover is present
    float brightness = 1;                // 0..1 (sleep timer, alarm sunrise)
};

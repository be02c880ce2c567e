// The device's own effects ("WLEDs eigene Effekte"): which effect, brightness and colours the
// controller should show, decided once per frame. Pure: produces the state text to post.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "light/LightColor.h"
#include "light/WledDevice.h"
#include "render/Palette.h"

namespace light {

struct NativeInput {
    std::string_view track;                  // identity of what plays; a change may pick a new effect
    bool autoEffect = true;                  // `wled_fx_auto`: a different effect for every track
    bool colors = true;                      // `wled_fx_colors`: the device takes our three colours
    float brightness = 0.8f;                 // 0..1
    const PaletteColors* palette = nullptr;  // the lights' colours this frame
    std::span<const WledEffect> effects;     // the device's sound-reactive effects
    float dt = 0;                            // seconds since the last frame
};

struct NativeState {
    std::string track;           // the identity seen last
    int effect = -1;             // the device's effect index in use, -1 = none chosen yet
    int brightness = -1;         // the brightness byte last sent
    PaletteColors sentColors{};  // the colours last sent
    double sinceState = 0;       // seconds since the last state was written
    bool dirty = false;          // a new state is due
    Xorshift32 random;
};

// Advances one frame; when something changed, writes the state text into `pending` (replacing
// any text not yet posted) and returns true.
bool stepNativeEffects(NativeState& state, const NativeInput& input, std::string& pending);

}  // namespace light

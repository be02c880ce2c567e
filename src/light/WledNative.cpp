// Effect choice per track, colour refresh and brightness of the device's own effects.
#include "light/WledNative.h"

#include <cmath>

#include "light/WledPackets.h"

namespace light {
namespace {

// A colour counts as moved when any channel differs by more than 0.04 from what was sent;
// non-finite channels compare as 0, the same value stored when sending.
bool colorsMoved(const PaletteColors& now, const PaletteColors& sent) {
    for (size_t i = 0; i < now.size(); ++i) {
        if (std::abs(finiteOr0(now[i].r) - sent[i].r) > 0.04f || std::abs(finiteOr0(now[i].g) - sent[i].g) > 0.04f ||
            std::abs(finiteOr0(now[i].b) - sent[i].b) > 0.04f)
            return true;
    }
    return false;
}

}  // namespace

bool stepNativeEffects(NativeState& state, const NativeInput& input, std::string& pending) {
    const std::span<const WledEffect> effects = input.effects;
    if (input.track != state.track) {
        state.track.assign(input.track);
        if (input.autoEffect && effects.size() > 1) {
            // The min keeps pick below the list size even when the product reaches it; for example
            // 5 effects and a draw of 0.5 give pick 2.
            size_t pick = std::min(size_t(state.random.unit() * float(effects.size())), effects.size() - 1);
            // The effect already in use is not repeated; the neighbour is taken, wrapping from the
            // last entry to the first.
            if (effects[pick].index == state.effect) pick = (pick + 1) % effects.size();
            state.effect = effects[pick].index;
            state.dirty = true;
        }
    }
    // With no effect chosen yet, the first listed one is used; an empty list leaves effect at -1,
    // so no "fx" is sent.
    if (state.effect < 0 && !effects.empty()) {
        state.effect = effects.front().index;
        state.dirty = true;
    }
    // Non-finite, zero or negative dt adds nothing.
    state.sinceState += std::isfinite(input.dt) && input.dt > 0 ? input.dt : 0.0f;
    // A colour change is acted on only after at least one second since the last state text, which
    // limits colour posts to about one per second.
    if (input.colors && input.palette && state.sinceState >= 1.0 && colorsMoved(*input.palette, state.sentColors))
        state.dirty = true;
    // The byte never drops below 1; for example 0.8 gives lround(204.0) = 204, and 0 gives 1.
    const int brightness = std::clamp(int(std::lround(clamp01(input.brightness) * 255.0f)), 1, 255);
    if (brightness != state.brightness) state.dirty = true;

    if (!state.dirty) return false;
    state.dirty = false;
    state.sinceState = 0;
    state.brightness = brightness;
    // With colours switched off, nullptr leaves "pal" and "col" out of the state text.
    const PaletteColors* colors = input.colors ? input.palette : nullptr;
    if (colors)
        for (size_t i = 0; i < colors->size(); ++i)
            state.sentColors[i] = {finiteOr0((*colors)[i].r), finiteOr0((*colors)[i].g), finiteOr0((*colors)[i].b)};
    pending = buildStateText(brightness, state.effect, colors);
    return true;
}

}  // namespace light

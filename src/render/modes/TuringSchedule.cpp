// Seeds, presets, easing and step count of the Turing patterns.
#include "render/modes/TuringSchedule.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPresetHoldSeconds = 45;  // a beat changes the preset only after this long
constexpr float kEaseSeconds = 3;
constexpr float kSeedBass = 0.25f;

// A seed draws its radius first, then x, then y.
void addSeed(TuringFrame& frame, Lcg32& random, float radiusBase, float radiusSpan) {
    if (frame.seedCount >= kMaxTuringSeeds) return;
    TuringSeed& seed = frame.seeds[size_t(frame.seedCount++)];
    seed.radius = radiusBase + radiusSpan * random.next();
    seed.x = random.next();
    seed.y = random.next();
}

}  // namespace

int turingWidth(float aspect) {
    if (!std::isfinite(aspect) || aspect <= 0) return 16;
    return std::max(16, int(std::lround(double(kTuringRows) * double(aspect))));
}

int turingSteps(float level, float dt) {
    const double steps = std::round((6.0 + 22.0 * double(level)) * 60.0 * double(dt));
    if (!std::isfinite(steps)) return 1;
    return int(std::clamp(steps, 1.0, double(kMaxTuringSteps)));
}

TuringFrame advanceTuring(TuringState& state, float dt, bool restart, const TuringMusic& music) {
    TuringFrame frame;
    frame.dt = std::isfinite(dt) ? std::clamp(dt, 0.0f, kMaxTuringStep) : 0.0f;
    state.time += frame.dt;
    state.sincePreset += frame.dt;

    if (restart) {
        frame.reset = true;
        for (int i = 0; i < kMaxTuringSeeds; ++i) addSeed(frame, state.random, 0.02f, 0.03f);
        state.preset = int(std::floor(6 * state.random.next())) % kTuringPresetCount;
        state.current = kTuringPresets[size_t(state.preset)];
        state.sincePreset = 0;
    }

    // A drop, or a beat once a preset has had its time, moves on by one to four presets.
    if (music.drop || (music.beat && state.sincePreset > kPresetHoldSeconds)) {
        state.preset = (state.preset + 1 + int(std::floor(4 * state.random.next()))) % kTuringPresetCount;
        state.sincePreset = 0;
        const int seeds = music.drop ? 6 : 3;
        for (int i = 0; i < seeds && frame.seedCount < kMaxTuringSeeds; ++i)
            addSeed(frame, state.random, 0.015f, 0.025f);
    }
    if (music.beat && music.bass > kSeedBass) addSeed(frame, state.random, 0.008f + 0.02f * music.bass, 0);

    const GrayScott& target = kTuringPresets[size_t(state.preset)];
    const float ease = 1 - std::exp(-frame.dt / kEaseSeconds);
    state.current.feed += (target.feed - state.current.feed) * ease;
    state.current.kill += (target.kill - state.current.kill) * ease;

    frame.steps = turingSteps(music.level, frame.dt);
    state.pulse = std::max(music.beat ? 0.3f + 0.7f * music.bass : 0.0f, state.pulse * std::exp(-frame.dt / 0.3f));
    return frame;
}

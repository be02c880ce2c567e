// The automatic resolution controller: lowers an expensive mode's scene resolution in steps down to
// 50 % while the measured GPU time exceeds the frame budget, climbs back when there is room, and
// remembers each mode's step for the rest of the run. Pure logic fed with GPU times.
#pragma once

#include <array>
#include <string>

#include "render/ModeRegistry.h"

inline constexpr std::array<float, 5> kResolutionSteps = {1.0f, 0.85f, 0.72f, 0.60f, 0.50f};

struct AutoResolutionInput {
    bool enabled = true;  // setting `auto_resolution`
    float budgetMs = 0;   // 0 = controller off
    int mode = 0;
    float dt = 0;
    float gpuMs = -1;  // latest measured GPU time, negative = none yet
};

class AutoResolution {
public:
    // The factor for this frame. `logLine` receives the German log text when the factor of the
    // current mode changed (not on the first frame of a newly selected mode), else stays empty.
    float update(const AutoResolutionInput& input, std::string* logLine = nullptr);

    int step(int mode) const { return mode >= 0 && mode < kModeCount ? steps_[size_t(mode)] : 0; }
    float smoothedMs() const { return smoothed_; }

private:
    std::array<int, kModeCount> steps_{};
    int measuredMode_ = -1;
    float smoothed_ = -1;
    float holdOff_ = 0;
    float overBudget_ = 0;
    float spareRoom_ = 0;
    float loggedFactor_ = 1;
};

// Effective scene scale: the automatic factor never pushes below 0.4 unless the user chose less.
float effectiveRenderScale(float renderScale, float autoFactor);
// Scene size for an output size, at least 1 × 1, halves rounded away from zero.
int scaledSize(int outputSize, float scale);

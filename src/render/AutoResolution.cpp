// Step logic of the automatic resolution: hold-off after a change, smoothing, over-budget and
// spare-room timers.
#include "render/AutoResolution.h"

#include <algorithm>
#include <cmath>

#include "platform/Format.h"

float AutoResolution::update(const AutoResolutionInput& in, std::string* logLine) {
    if (logLine) logLine->clear();
    // Disabled, no budget or an unknown mode return full resolution and touch no timer or step.
    if (!in.enabled || in.budgetMs <= 0 || in.mode < 0 || in.mode >= kModeCount) return 1.0f;

    bool modeJustChanged = false;
    // The step per mode survives a switch, but measuring restarts after one second of hold-off.
    if (in.mode != measuredMode_) {
        measuredMode_ = in.mode;
        smoothed_ = -1;
        holdOff_ = 1.0f;
        overBudget_ = spareRoom_ = 0;
        modeJustChanged = true;
    }
    int& k = steps_[size_t(in.mode)];
    if (holdOff_ > 0) {
        holdOff_ -= in.dt;
    } else {
        // Exponential smoothing with weight min(4·dt, 1), which at 60 frames per second is about 6
        // % per sample.
        if (in.gpuMs >= 0)
            smoothed_ = smoothed_ < 0 ? in.gpuMs : smoothed_ + (in.gpuMs - smoothed_) * std::min(4 * in.dt, 1.0f);
        // At step 2 the ratio is 0.85/0.72 ≈ 1.18, squared ≈ 1.39. So 5 ms would become about 7
        // ms, which is under 0.6 × 16 ms, and spare room accumulates.
        const float sharper = k > 0 ? kResolutionSteps[size_t(k - 1)] / kResolutionSteps[size_t(k)] : 1.0f;
        const float budget = in.budgetMs;
        overBudget_ = smoothed_ > 0.85f * budget ? overBudget_ + in.dt : 0;
        // GPU time scales with the pixel count: the sharper step would cost smoothed × ratio².
        spareRoom_ = k > 0 && smoothed_ >= 0 && 0.6f * budget > smoothed_ * sharper * sharper ? spareRoom_ + in.dt : 0;
        bool changed = false;
        // Lowering needs 0.6 s above 85 % of the budget and stops at step 4. Raising needs 5 s of
        // spare room.
        if (overBudget_ > 0.6f && k < 4) {
            ++k;
            changed = true;
        } else if (spareRoom_ > 5.0f) {
            --k;
            changed = true;
        }
        if (changed) {
            overBudget_ = spareRoom_ = 0;
            smoothed_ = -1;
            holdOff_ = 0.4f;
        }
    }
    const float factor = kResolutionSteps[size_t(k)];
    if (factor != loggedFactor_ && !modeJustChanged) {
        if (logLine)
            *logLine = formatText("Automatische Auflösung für {}: {} %", findMode(in.mode).name,
                                  int(std::lround(100 * factor)));
    }
    loggedFactor_ = factor;
    return factor;
}

float effectiveRenderScale(float renderScale, float autoFactor) {
    // With scale 0.7 and factor 0.5 the result is max(0.4, 0.35) = 0.4. With scale 0.3 it is
    // max(0.3, 0.15), so the factor has no effect.
    return std::max(std::min(renderScale, 0.4f), renderScale * autoFactor);
}

int scaledSize(int outputSize, float scale) {
    return std::max(1, int(std::lround(double(outputSize) * scale)));
}

// The section follower's per-frame steps and the section machine.
#include "analysis/SectionFollower.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRangeSeconds = 45.0f;
// Floor for the span that position() divides by, so a narrow or invalid range never divides by
// less than 0.2.
constexpr float kMinimumSpan = 0.2f;
constexpr float kPieceStartSeconds = 0.4f;
constexpr float kCandidateSeconds = 0.7f;

// An invalid range falls back to the minimum span, so trend scaling stays finite before a piece
// has a range.
float rangeSpan(float low, float high, bool valid) {
    return valid ? std::max(high - low, kMinimumSpan) : kMinimumSpan;
}

}  // namespace

// Seconds the machine must stay in a state before leaving it. The fallback after the switch covers
// values outside the six cases.
float minimumStay(SectionState state) {
    switch (state) {
        case SectionState::Quiet:
            return 3.0f;
        case SectionState::Groove:
            return 2.5f;
        case SectionState::BuildUp:
            return 2.0f;
        case SectionState::Drop:
            return 1.2f;
        case SectionState::Peak:
            return 4.0f;
        case SectionState::Outro:
            return 3.0f;
    }
    return 3.0f;
}

// Targets are tried in priority order: silence gives Quiet, an impact gives Drop, and a Drop
// resolves at once to Peak or Groove by energy. Then come BuildUp and Peak, which are easier to
// stay in than to enter (0.25 against 0.5 build-up). After that come calm, then Outro, which is
// reachable only from Peak or Outro. Groove or Quiet is the remaining choice.
void SectionMachine::step(const SectionValues& v, float dt) {
    time += dt;
    const SectionState s = section;
    SectionState target;
    if (!v.active) {
        target = SectionState::Quiet;
    } else if (v.impactNow > 0.0f) {
        target = SectionState::Drop;
    } else if (s == SectionState::Drop) {
        target = v.relativeEnergy > 0.62f ? SectionState::Peak : SectionState::Groove;
    } else if (v.buildUp > (s == SectionState::BuildUp ? 0.25f : 0.5f)) {
        target = SectionState::BuildUp;
    } else {
        const bool peakCandidate = v.buildUp < 0.35f && (s == SectionState::Peak || v.trend < 0.25f);
        const float energyNeeded = s == SectionState::Peak ? 0.58f : 0.8f;
        const float slowNeeded = s == SectionState::Peak ? 0.45f : 0.6f;
        if (peakCandidate && v.relativeEnergy > energyNeeded && v.posSlow > slowNeeded) {
            target = SectionState::Peak;
        } else if (v.calm > (s == SectionState::Quiet ? 0.45f : 0.8f)) {
            target = SectionState::Quiet;
        } else if ((s == SectionState::Peak && v.outro > 0.3f) || (s == SectionState::Outro && v.outro > 0.12f)) {
            target = SectionState::Outro;
        } else {
            target = v.calm <= 0.68f ? SectionState::Groove : SectionState::Quiet;
        }
    }
    // Staying put clears any pending candidate, so a candidate must hold without a break.
    if (target == s) {
        candidateSet = false;
        candidateTime = 0.0f;
        return;
    }
    // Drop switches at once; going Quiet on silence switches as soon as the minimum stay is over.
    bool change = target == SectionState::Drop || (!v.active && time > minimumStay(s));
    if (!change) {
        // Otherwise the minimum stay must be served (at most 1.5 s when heading into BuildUp),
        // then the same target must hold for kCandidateSeconds. Example: with dt 0.25 the
        // candidate time reads 0.25, 0.5, 0.75, so the switch comes on the third frame.
        float required = minimumStay(s);
        if (target == SectionState::BuildUp) required = std::min(required, 1.5f);
        if (time < required) return;
        if (!candidateSet || candidate != target) {
            candidate = target;
            candidateSet = true;
            candidateTime = 0.0f;
        }
        candidateTime += dt;
        change = candidateTime >= kCandidateSeconds;
    }
    if (change) {
        previous = s;
        section = target;
        time = 0.0f;
        candidateSet = false;
        candidateTime = 0.0f;
    }
}

// Returns 0.5 before a range exists. With low 0.3 and high 0.35, the span is 0.2 and the base is
// min(0.225, 0.3) = 0.225, so x = 0.325 maps to 0.5. A range at least 0.2 wide uses base = low.
float SectionFollower::position(float x) const {
    if (!rangeValid_) return 0.5f;
    const float span = rangeSpan(rangeLow_, rangeHigh_, true);
    const float base = std::min((rangeHigh_ + rangeLow_) / 2.0f - span / 2.0f, rangeLow_);
    return clamp01((x - base) / span);
}

const SectionValues& SectionFollower::update(std::span<const float> onsetInputs, bool drop, bool audible, float dt) {
    // A non-finite dt counts as zero, and gaps are capped at 0.1 s so one long frame cannot jump
    // the followers.
    if (!std::isfinite(dt)) dt = 0.0f;
    dt = std::clamp(dt, 0.0f, 0.1f);
    SectionValues& out = values_;
    // impactNow is nonzero only on the frame an impact fires.
    out.impactNow = 0.0f;

    // Sums over the onset inputs.
    const int n = static_cast<int>(onsetInputs.size());
    float mean = 0.0f, lowMean = 0.0f, centroid = 0.0f, lowFlux = 0.0f, midFlux = 0.0f, highFlux = 0.0f;
    // With fewer than two bands, the means, centroid and flux stay zero, so the follower never
    // becomes active.
    if (n > 1) {
        // Example: n = 96 gives lowEnd = lround(25.5) = 26 and midEnd = lround(64.5) = 65.
        const int lowEnd = static_cast<int>(std::lround(0.265625 * n));
        const int midEnd = static_cast<int>(std::lround(0.671875 * n));
        // Non-finite or negative inputs count as zero.
        auto input = [&](int i) {
            const float u = onsetInputs[i];
            return std::isfinite(u) && u > 0.0f ? u : 0.0f;
        };
        // A new band count seeds the previous inputs with the current ones, so that frame shows no
        // flux instead of a jump from zero; resize allocates unless reserve() came first.
        if (static_cast<int>(previousInputs_.size()) != n) {
            previousInputs_.resize(n);
            for (int i = 0; i < n; ++i) previousInputs_[i] = input(i);
        }
        float sum = 0.0f, lowSum = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float u = input(i);
            sum += u;
            if (i < lowEnd) lowSum += u;
            // Weights run from 0 to 1 across the bands, so centroid / (n · mean) is the weighted
            // mean position.
            centroid += static_cast<float>(i) / static_cast<float>(n - 1) * u;
            // Only rises count as flux; falls are ignored.
            const float rise = std::max(0.0f, u - previousInputs_[i]);
            (i < lowEnd ? lowFlux : i < midEnd ? midFlux : highFlux) += rise;
            previousInputs_[i] = u;
        }
        mean = sum / static_cast<float>(n);
        lowMean = lowSum / static_cast<float>(std::max(lowEnd, 1));
    }
    // At least 1, so the divisions below stay defined when there are no bands.
    const float bandCount = static_cast<float>(std::max(n, 1));

    // Activity, brightness and normalised flux.
    const bool active = audible && mean > 0.025f;
    out.active = active;
    // Brightness holds its value while inactive; mean > 0.025 keeps the division finite.
    if (active) brightness_.follow(clamp01(centroid / (bandCount * mean)), dt);
    slowBrightness_.follow(brightness_.value, dt);
    const float total = (lowFlux + midFlux + highFlux) / bandCount;
    totalFluxAverage_.follow(total, dt);
    // Flux relative to 2.5 times its slow average, with a floor of 0.004. Example: average 0.01,
    // total 0.0125 gives 0.5.
    onsetStrength_.follow(clamp01(total / (std::max(totalFluxAverage_.value, 0.004f) * 2.5f)), dt);
    lowFluxAverage_.follow(lowFlux / bandCount, dt);
    lowOnsets_.follow(clamp01(lowFlux / bandCount / (std::max(lowFluxAverage_.value, 0.002f) * 2.5f)), dt);
    highFluxAverage_.follow(highFlux / bandCount, dt);
    highOnsets_.follow(clamp01(highFlux / bandCount / (std::max(highFluxAverage_.value, 0.002f) * 2.5f)), dt);
    density_.follow(onsetStrength_.value, dt);
    slowDensity_.follow(density_.value, dt);

    // A piece starts after 0.4 s of sound; until then the slow followers snap to the present.
    if (!audible) {
        pieceStarted_ = false;
        audibleTime_ = 0.0f;
    } else if (active && !pieceStarted_) {
        audibleTime_ += dt;
        if (audibleTime_ >= kPieceStartSeconds) {
            pieceStarted_ = true;
            pieceTime_ = 0.0f;
            rangeValid_ = false;
        }
        // While waiting, and on the starting frame, the slow followers snap to the present, so
        // they start from the piece's level and not from silence.
        for (Follower* f : {&levelFast_, &levelMedium_, &levelSlow_, &levelShort_, &levelLong_}) f->value = mean;
        trendFollower_.value = levelMedium_.value;
        slowDensity_.value = density_.value;
        lowFast_.value = lowMean;
        lowSlow_.value = lowMean;
        slowBrightness_.value = brightness_.value;
    }
    pieceTime_ += dt;
    // For the first 4 s, slow brightness and density track the present, so their excess terms in
    // build-up stay zero.
    if (pieceStarted_ && pieceTime_ < 4.0f) {
        slowBrightness_.value = brightness_.value;
        slowDensity_.value = density_.value;
    }

    // Level followers.
    for (Follower* f : {&levelFast_, &levelMedium_, &levelSlow_, &levelShort_, &levelLong_}) f->follow(mean, dt);
    lowFast_.follow(lowMean, dt);
    lowSlow_.follow(lowMean, dt);
    const float bassRise = lowFast_.value - lowSlow_.value;
    const float medium = levelMedium_.value;

    // The piece's level range and the positions in it.
    if (active && pieceStarted_) {
        if (!rangeValid_) {
            rangeLow_ = medium - 0.1f;
            rangeHigh_ = medium + 0.1f;
            rangeValid_ = true;
        }
        const float k = std::exp(-dt / kRangeSeconds);
        rangeHigh_ = medium > rangeHigh_ ? medium : rangeHigh_ + (1.0f - k) * (medium - rangeHigh_);
        rangeLow_ = medium < rangeLow_ ? medium : rangeLow_ + (1.0f - k) / 2.0f * (medium - rangeLow_);
    }
    out.posFast = position(levelFast_.value);
    out.relativeEnergy = position(medium);
    out.posSlow = position(levelSlow_.value);
    const float posShort = position(levelShort_.value);
    const float posLong = position(levelLong_.value);

    // Trend; before the range is valid the minimum span stands in for it.
    trendFollower_.follow(medium, dt);
    // Example: with a span of 0.2 and medium 0.05 above its follower, the target is 0.05 / 0.2 ·
    // 2.2 = 0.55.
    trendValue_.follow((medium - trendFollower_.value) / rangeSpan(rangeLow_, rangeHigh_, rangeValid_) * 2.2f, dt);
    out.trend = std::clamp(trendValue_.value, -1.0f, 1.0f);
    const float fall = std::max(-out.trend, 0.0f);
    const float rise = std::max(out.trend, 0.0f);

    // Build-up.
    cooldown_ = std::max(0.0f, cooldown_ - dt);
    // 0 until 4 s into the piece, 1 from 10 s; at 7 s it is 0.5.
    const float ramp = clamp01((pieceTime_ - 4.0f) / 6.0f);
    float x = 0.0f, bias = 0.0f;
    if (active && cooldown_ == 0.0f) {
        x = (2.0f * std::max(0.0f, density_.value - slowDensity_.value) * (2.2f * rise + 0.5f) +
             0.5f * std::max(0.0f, 6.0f * (brightness_.value - slowBrightness_.value))) *
                ramp +
            2.2f * rise;
    } else if (!active) {
        // Silence adds extra drain.
        bias = 0.5f;
    }
    // Net rate is 0.35·x minus a drain. Example: silent with no fall, the rate is −0.3 · 0.62 =
    // −0.186/s, so a full build-up empties in about 5.4 s.
    buildUp_ = clamp01(buildUp_ + (0.35f * x - 0.3f * (0.9f * fall + 0.12f + bias)) * dt);
    // Near the top of the range with a flat trend, build-up also decays with a 3 s time constant.
    if (out.relativeEnergy > 0.92f && out.trend < 0.05f) buildUp_ *= std::exp(-dt / 3.0f);

    // Breath before the drop.
    const float q = std::max(0.0f, out.relativeEnergy - out.posFast - 0.18f);
    breath_.follow(active || q > 0.0f ? clamp01(6.0f * q * buildUp_) : 0.0f, dt);

    // Impact.
    const float j = std::max((bassRise - 0.12f) * 3.0f + 0.32f, posShort - posLong);
    const bool strong = j > 0.32f && bassRise > 0.05f && lowOnsets_.value > 0.35f;
    // A drop from the dynamics tracker also fires, under the same activity, piece and cooldown
    // gates. impactNow is at least 0.05, so any impact makes the machine target Drop. Example: j
    // 0.5 and build-up 0.5 give 1.25, clamped to 1.
    if (active && pieceStarted_ && cooldown_ == 0.0f && (strong || drop)) {
        const float strength = clamp01(1.2f * std::max(j, 0.0f) + 0.45f + 0.4f * buildUp_);
        impact_ = std::max(impact_, strength);
        out.impactNow = std::max(strength, 0.05f);
        cooldown_ = 6.0f;
        buildUp_ = 0.0f;
    }
    // Impact decays with a 0.55 s time constant.
    impact_ *= std::exp(-dt / 0.55f);

    // Outro and calm.
    outro_.follow(clamp01(std::max(0.0f, out.posSlow - out.relativeEnergy - 0.1f) + fall * (out.posSlow + 0.4f) * 1.6f),
                  dt);
    // Silence pulls calm towards 1. Example: density 0.4 and energy 0.4 give 0.8 · 0.5 = 0.4.
    calm_.follow(active ? clamp01(1.2f - density_.value) * clamp01(1.0f - 1.25f * out.relativeEnergy) : 1.0f, dt);

    out.onsetStrength = onsetStrength_.value;
    out.lowOnsets = lowOnsets_.value;
    out.highOnsets = highOnsets_.value;
    out.buildUp = buildUp_;
    out.breath = breath_.value;
    out.impact = impact_;
    out.outro = outro_.value;
    out.calm = calm_.value;

    // Section machine.
    machine_.step(out, dt);
    out.section = machine_.section;
    out.previousSection = machine_.previous;
    out.sectionTime = machine_.time;
    return out;
}

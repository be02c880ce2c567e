// Song-section follower: onset density, brightness and the level's place in the track's range give
// build-up, breath, impact, calm and outro, and a six-state section machine with minimum stays.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "analysis/AnalysisFrame.h"
#include "analysis/Follower.h"

// The section machine alone: a pure step from the frame's values to the next section.
struct SectionMachine {
    SectionState section = SectionState::Quiet;
    SectionState previous = SectionState::Quiet;
    float time = 0.0f;  // seconds in the current section
    SectionState candidate = SectionState::Quiet;
    bool candidateSet = false;
    float candidateTime = 0.0f;

    void step(const SectionValues& v, float dt);
};

// Minimum stay in a section before the machine leaves it (except into Drop).
float minimumStay(SectionState state);

class SectionFollower {
public:
    // onsetInputs: per band clamp((raw dB + 100) / 70); drop from the dynamics tracker; audible when
    // the loudest band is at least −70 dB. Allocates nothing unless the band count changes.
    const SectionValues& update(std::span<const float> onsetInputs, bool drop, bool audible, float dt);

    const SectionValues& values() const { return values_; }

    // Makes room for a band count so update() need not allocate when it changes to it.
    void reserve(int bands) { previousInputs_.reserve(static_cast<size_t>(std::max(bands, 0))); }

private:
    float position(float x) const;

    SectionValues values_;
    std::vector<float> previousInputs_;
    Follower brightness_{0.15f, 0.3f};
    Follower slowBrightness_{4.0f, 4.0f};
    Follower totalFluxAverage_{6.0f, 6.0f};
    Follower lowFluxAverage_{4.0f, 4.0f};
    Follower highFluxAverage_{4.0f, 4.0f};
    Follower onsetStrength_{0.01f, 0.12f};
    Follower lowOnsets_{0.01f, 0.1f};
    Follower highOnsets_{0.01f, 0.08f};
    Follower density_{1.5f, 2.5f};
    Follower slowDensity_{12.0f, 12.0f};
    Follower levelFast_{0.02f, 0.12f};
    Follower levelMedium_{0.9f, 2.2f};
    Follower levelSlow_{9.0f, 18.0f};
    Follower levelShort_{0.1f, 0.5f};
    Follower levelLong_{2.5f, 3.5f};
    Follower lowFast_{0.1f, 0.5f};
    Follower lowSlow_{2.5f, 3.5f};
    Follower trendFollower_{1.2f, 1.2f};
    Follower trendValue_{0.5f, 0.5f};
    Follower breath_{0.05f, 0.25f};
    Follower outro_{0.8f, 2.5f};
    Follower calm_{1.5f, 1.0f, 1.0f};
    // Level range of the piece.
    float rangeLow_ = 0.0f;
    float rangeHigh_ = 0.0f;
    bool rangeValid_ = false;
    bool pieceStarted_ = false;
    float audibleTime_ = 0.0f;
    float pieceTime_ = 0.0f;
    float buildUp_ = 0.0f;
    float impact_ = 0.0f;
    float cooldown_ = 0.0f;
    SectionMachine machine_;
};

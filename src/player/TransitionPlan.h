// Timing of a cross-faded hand-over when nothing is known about the tracks' edges: the fade ends
// with the outgoing track and lasts the set length, at most 15 s and half the track.
#pragma once

#include <algorithm>

struct TransitionPlan {
    double start = 0;       // seconds into the current track where the hand-over begins
    double fade = 0;        // seconds
    double nextOffset = 0;  // seconds into the successor
};

inline TransitionPlan planPlainCrossfade(double duration, double crossfadeSeconds) {
    TransitionPlan plan;
    const double limit = std::min(15.0, std::max(duration / 2, 0.0));
    plan.fade = std::clamp(crossfadeSeconds, 0.0, limit);
    plan.start = std::max(duration - plan.fade, 0.0);
    return plan;
}

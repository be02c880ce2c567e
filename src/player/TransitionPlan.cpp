// The transition planner: silence skipping, the fade limits and the beat-matched Auto-DJ entry.
#include "player/TransitionPlan.h"

#include <algorithm>
#include <cmath>

TransitionPlan planTransition(const TrackEdge& outEdge, double duration, const TrackEdge& inEdge,
                              double crossfadeSeconds, bool autoDj) {
    TransitionPlan plan;
    double end = duration;
    if (outEdge.valid && outEdge.soundEnd > 0) end = std::min(outEdge.from + outEdge.soundEnd + 0.05, duration);
    const double entry = inEdge.valid ? std::max(inEdge.from + inEdge.soundStart - 0.02, 0.0) : 0.0;
    plan.nextOffset = entry;
    const double limit = std::min(15.0, std::max(end / 2, 0.0));
    plan.fade = std::clamp(crossfadeSeconds, 0.0, limit);
    plan.start = std::max(end - plan.fade, 0.0);

    if (!autoDj || plan.fade <= 0 || !outEdge.valid || !inEdge.valid) return plan;
    if (outEdge.bpm <= 0 || inEdge.bpm <= 0) return plan;
    if (outEdge.confidence < kAutoDjMinConfidence || inEdge.confidence < kAutoDjMinConfidence) return plan;
    if (std::fabs(outEdge.bpm / inEdge.bpm - 1.0) > kAutoDjTempoTolerance) return plan;

    // Whole bars of four beats, at least one, and no longer than half of what plays.
    const double beatOut = 60.0 / outEdge.bpm;
    const double bars = std::round(plan.fade / beatOut / 4.0);
    const double fadeAligned = std::max(bars * 4.0, 4.0) * beatOut;
    if (fadeAligned > end / 2) return plan;
    // The last outgoing beat that leaves room for the whole fade.
    const double gridOut = outEdge.from + outEdge.beat;
    const double k = std::floor((end - fadeAligned - gridOut) / beatOut);
    if (k < 0) return plan;
    plan.start = gridOut + k * beatOut;
    plan.fade = fadeAligned;
    // The successor is entered on the last beat of its grid at or before its first sound, so its
    // leading silence stays skipped (the grid's first beat lies within one period of the stretch's
    // start; counting back from it alone would never skip more than that period).
    const double gridIn = inEdge.from + inEdge.beat;
    const double beatIn = 60.0 / inEdge.bpm;
    const double j = std::floor(std::max(entry - gridIn, 0.0) / beatIn + 1e-9);
    plan.nextOffset = std::max(gridIn + j * beatIn, 0.0);
    plan.beatAligned = true;
    return plan;
}

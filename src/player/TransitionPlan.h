// Timing of a cross-faded hand-over from what the track edges tell: trailing and leading silence
// skipped, the fade limited to 15 s and half the track, and under the Auto-DJ a fade of whole bars
// that starts on an outgoing beat and enters the successor on its own grid.
#pragma once

#include "player/TrackEdge.h"

struct TransitionPlan {
    double start = 0;          // seconds into the current track where the hand-over begins
    double fade = 0;           // seconds
    double nextOffset = 0;     // seconds into the successor
    bool beatAligned = false;  // the Auto-DJ matched the tempi
};

inline constexpr double kAutoDjTempoTolerance = 0.04;
inline constexpr double kAutoDjMinConfidence = 0.3;

// `outEdge` is the current track's last stretch, `inEdge` the successor's first; zeroed edges give
// a plain cross-fade at the end.
TransitionPlan planTransition(const TrackEdge& outEdge, double duration, const TrackEdge& inEdge,
                              double crossfadeSeconds, bool autoDj);

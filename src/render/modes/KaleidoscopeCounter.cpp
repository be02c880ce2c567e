// Mirror count sequence and cross-fade of the cover kaleidoscope.
#include "render/modes/KaleidoscopeCounter.h"

#include <algorithm>

namespace {
constexpr float kMirrorSequence[] = {8, 6, 10, 12, 7, 9, 5};
constexpr int kSequenceLength = int(sizeof kMirrorSequence / sizeof kMirrorSequence[0]);
constexpr int kBeatsPerChange = 15;  // a change after more than this many beats
constexpr float kBlendSeconds = 1.2f;
}  // namespace

void advanceKaleidoscope(KaleidoscopeCounter& counter, float dt, bool beat, bool drop) {
    counter.blend = std::min(1.0f, counter.blend + std::max(dt, 0.0f) / kBlendSeconds);
    if (beat) ++counter.beats;
    if (counter.beats <= kBeatsPerChange && !drop) return;
    counter.beats = 0;
    counter.index = (counter.index + 1) % kSequenceLength;
    counter.mirrorsBefore = counter.mirrorsNow;
    counter.mirrorsNow = kMirrorSequence[counter.index];
    counter.blend = 0;
}

// The cover kaleidoscope's mirror count: it changes after more than fifteen beats, or at once on a
// drop, and cross-fades from the previous count over 1.2 s. Pure logic; the renderer keeps it across
// mode changes and hands it to the shader as `uKaleido`.
#pragma once

struct KaleidoscopeCounter {
    int beats = 0;            // beats counted since the last change
    int index = 0;            // into the mirror sequence
    float mirrorsNow = 8;     // segments now
    float mirrorsBefore = 8;  // segments before the last change
    float blend = 1;          // 0..1 from the old to the new count
};

// One frame: `beat` and `drop` are this frame's analysis flags.
void advanceKaleidoscope(KaleidoscopeCounter& counter, float dt, bool beat, bool drop);

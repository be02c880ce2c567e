// The time machine's transport rules as the callers use them (keyboard, media bar, phone): a step
// back only while enough can be rewound, a step forward only while far enough behind live, else
// a jump to live. The step sizes and thresholds are the callers'. Pure.
#pragma once

enum class RadioStepKind { None, Seek, Live };

struct RadioStep {
    RadioStepKind kind = RadioStepKind::None;
    double seconds = 0;  // signed, for Seek
};

// −seconds while more than `minRewindable` seconds can be rewound.
inline RadioStep planRadioBack(double seconds, double rewindable, double minRewindable) {
    if (rewindable > minRewindable) return {RadioStepKind::Seek, -seconds};
    return {};
}

// +seconds while the delay is above `liveBelow`, otherwise back to live.
inline RadioStep planRadioForward(double seconds, double delay, double liveBelow) {
    if (delay > liveBelow) return {RadioStepKind::Seek, seconds};
    return {RadioStepKind::Live, 0};
}

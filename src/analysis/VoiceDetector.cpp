// The voice detector's per-frame steps and the synthetic voice of the demo.
#include "analysis/VoiceDetector.h"

#include <algorithm>
#include <cmath>

#include "analysis/Follower.h"

namespace {

constexpr float kNoiseRise = 20.0f, kNoiseFall = 0.3f;
constexpr float kRatioRise = 15.0f, kRatioFall = 0.5f;
constexpr float kMusicAudible = 0.001f;  // below this the echo ratio is not measured
constexpr float kEchoMargin = 1.4f;      // head-room over the estimated echo
constexpr float kNoiseMargin = 1.8f;     // head-room over the noise floor
constexpr float kPresentAbove = 0.0002f;
constexpr float kNormaliserDecay = 8.0f;
constexpr float kNormaliserFloor = 0.001f;
constexpr float kLevelRise = 0.03f, kLevelFall = 0.15f;
constexpr float kSlowLevel = 0.12f;
constexpr float kPulseJump = 0.18f;  // level above slow level that marks a syllable
constexpr float kPulseRearm = 0.4f;  // a new syllable counts once the pulse fell below this
constexpr float kPulseDecay = 0.3f;
constexpr float kPresenceRise = 0.12f, kPresenceFall = 1.2f;
constexpr float kPitchTime = 0.2f;

}  // namespace

VoiceRecord VoiceDetector::update(float micRms, float musicRms, std::span<const float> voiceBands, float dt) {
    const float d = std::clamp(dt, 0.0f, 0.25f);

    // On the first call the noise floor starts at the current microphone level instead of creeping
    // up from zero; later calls move it towards the level, with kNoiseRise and kNoiseFall as its
    // two time constants.
    if (!noiseFloorSet_) {
        noiseFloor_ = micRms;
        noiseFloorSet_ = true;
    } else {
        noiseFloor_ = followTowards(noiseFloor_, micRms, kNoiseRise, kNoiseFall, d);
    }

    // The echo ratio is only measured while the music is audible; otherwise it keeps its last
    // value, and dividing by near-silent music would give huge ratios.
    if (musicRms > kMusicAudible) {
        const float r = micRms / musicRms;
        if (!ratioSet_) {
            ratio_ = r;
            ratioSet_ = true;
        } else {
            ratio_ = followTowards(ratio_, r, kRatioRise, kRatioFall, d);
        }
    }

    // Until a ratio was ever measured, no echo is subtracted. Example: ratio 0.5 and music 0.1
    // give an echo of 1.4 · 0.5 · 0.1 = 0.07.
    const float echo = ratioSet_ ? kEchoMargin * ratio_ * musicRms : 0.0f;
    // Only the level above the larger of the noise head-room and the echo counts as voice.
    // Example: mic 0.1, floor 0.01 (margin 0.018) and echo 0.07 leave 0.03.
    const float voice = std::max(0.0f, micRms - std::max(kNoiseMargin * noiseFloor_, echo));
    const bool present = voice > kPresentAbove;

    // The normaliser tracks the recent peak of the voice, decaying with 8 s; its floor keeps the
    // division below from ever dividing by zero.
    normaliser_ = std::max({voice, normaliser_ * std::exp(-d / kNormaliserDecay), kNormaliserFloor});
    const float target = present ? std::min(voice / normaliser_, 1.0f) : 0.0f;

    level_ = followTowards(level_, target, kLevelRise, kLevelFall, d);
    slowLevel_ = followTowards(slowLevel_, level_, kSlowLevel, kSlowLevel, d);

    // After a pulse of 1, decaying with 0.3 s, it drops below the re-arm level of 0.4 after about
    // 0.27 s, so syllables closer together merge.
    if (level_ - slowLevel_ > kPulseJump && pulse_ < kPulseRearm) pulse_ = 1.0f;
    pulse_ *= std::exp(-d / kPulseDecay);

    presence_ = followTowards(presence_, present ? 1.0f : 0.0f, kPresenceRise, kPresenceFall, d);

    // The centroid divides by the band count minus one, so it needs two bands; while nobody speaks
    // the pitch holds its last value.
    if (present && voiceBands.size() >= 2) {
        float sum = 0.0f, weighted = 0.0f;
        for (size_t i = 0; i < voiceBands.size(); ++i) {
            sum += voiceBands[i];
            weighted += static_cast<float>(i) * voiceBands[i];
        }
        if (sum > 0.0001f) {
            // The index-weighted mean is scaled to 0..1: all energy in the last of 32 bands gives
            // 31 / 31 = 1.
            const float centroid = weighted / sum / static_cast<float>(voiceBands.size() - 1);
            pitch_ = followTowards(pitch_, centroid, kPitchTime, kPitchTime, d);
        }
    }

    return {level_, pulse_, pitch_, presence_, voiceBands};
}

// The bands are written into the caller's array, and the record's span points at it, so the array
// must outlive the record.
VoiceRecord syntheticVoice(double seconds, std::array<float, kVoiceBandCount>& bands) {
    const double t = seconds;
    const double first = 0.25 + 0.08 * std::sin(1.3 * t);
    const double second = 0.6 + 0.1 * std::sin(0.9 * t);
    for (int i = 0; i < kVoiceBandCount; ++i) {
        const double x = i / double(kVoiceBandCount - 1);
        const double a = x - first;
        const double b = x - second;
        bands[size_t(i)] = float(std::exp(-60.0 * a * a) + 0.7 * std::exp(-40.0 * b * b));
    }
    VoiceRecord record;
    // Wobbles between 0.45 and 0.9.
    record.level = float(0.45 + 0.45 * (0.5 + 0.5 * std::sin(9.0 * t)));
    // Clipping the sine at zero and raising it to the 8th power leaves short peaks reaching 1,
    // with zero in between.
    record.pulse = float(std::pow(std::max(std::sin(4.5 * t), 0.0), 8.0));
    record.pitch = float(0.5 + 0.2 * std::sin(0.7 * t));
    record.presence = 1.0f;
    record.bands = bands;
    return record;
}

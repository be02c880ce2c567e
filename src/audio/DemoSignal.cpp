// Synthesis of the demo piece: kick, snare, hi-hat, bass, pad, riser and arpeggio, mixed through tanh.
#include "audio/DemoSignal.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Chord notes and bass roots per bar: A minor, A minor, F, G.
constexpr float kChords[4][3] = {
    {220.0f, 261.63f, 329.63f}, {220.0f, 261.63f, 329.63f}, {174.61f, 220.0f, 261.63f}, {196.0f, 246.94f, 293.66f}};
// Each bass root is the chord's lowest note two octaves down, e.g. 220 / 4 = 55.
constexpr float kBassRoots[4] = {55.0f, 55.0f, 43.65f, 49.0f};

double fraction(double x) {
    // Result lies in [0, 1) also for negative x, as floor rounds down.
    return x - std::floor(x);
}

}  // namespace

// Xorshift with shifts 13, 17, 5: a nonzero state never becomes zero, and the fixed seed makes the
// sequence repeat exactly.
float DemoSignal::nextNoise() {
    uint32_t x = noiseState_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noiseState_ = x;
    // Maps 0 … 2^32−1 linearly onto [-1, 1).
    return static_cast<float>(static_cast<double>(x) * (1.0 / 2147483648.0) - 1.0);
}

void DemoSignal::render(std::span<float> mono, std::span<float> left, std::span<float> right) {
    for (size_t i = 0; i < mono.size(); ++i, ++sample_) {
        const double s = static_cast<double>(sample_) / kDemoSampleRate;
        // Two beats per second is 120 BPM; four beats make a bar, so one bar lasts 2 s.
        const double beats = 2.0 * s;
        const double bars = beats / 4.0;
        const int64_t bar = static_cast<int64_t>(std::floor(bars));
        const int chord = static_cast<int>(bar % 4);
        // A 16-bar cycle: bars 0–11 groove, 12–15 break.
        const bool groove = (bar % 16) < 12;
        // Rises from 0 at bar 12 to 1 at bar 16 (bar 14 gives 0.5); negative in the groove, where
        // it is not used.
        const double breakProgress = (bars - 16.0 * std::floor(bars / 16.0) - 12.0) / 4.0;

        const float noise = nextNoise();
        // The difference of successive noise values tilts the noise towards high frequencies, used
        // for hat and riser.
        const float noiseStep = noise - previousNoise_;
        previousNoise_ = noise;

        const int64_t beat = static_cast<int64_t>(std::floor(beats));
        // A beat lasts 0.5 s, so the beat fraction halved is seconds; an eighth lasts 0.25 s,
        // hence the quarter.
        const double sinceBeat = fraction(beats) / 2.0;          // seconds
        const double sinceEighth = fraction(2.0 * beats) / 4.0;  // seconds
        const double sixteenthPhase = fraction(4.0 * beats);     // 0..1
        const int64_t sixteenth = static_cast<int64_t>(std::floor(4.0 * beats));

        // Restarting the phase at each beat starts every kick at sin(0) = 0.
        if (beat != currentBeat_) {
            currentBeat_ = beat;
            kickPhase_ = 0.0;
        }
        double kick = 0.0, snare = 0.0, hat = 0.0, bass = 0.0, riser = 0.0;
        if (groove) {
            kick = 0.9 * std::exp(-7.0 * sinceBeat) * std::sin(kickPhase_);
            const int beatInBar = static_cast<int>(beat % 4);
            // Snare on the second and fourth beat of each bar.
            if (beatInBar == 1 || beatInBar == 3) {
                snare = (0.25 * std::sin(kTwoPi * 185.0 * sinceBeat) + 0.45 * noise) * std::exp(-20.0 * sinceBeat);
            }
            hat = 0.16 * noiseStep * std::exp(-70.0 * sinceEighth);
        } else {
            // Squaring makes the riser swell late: a quarter of the way it is at 1/16 of full
            // level.
            riser = 0.35 * breakProgress * breakProgress * noiseStep;
        }
        // Pitch sweeps from 140 Hz at the beat down towards 45 Hz.
        kickPhase_ += kTwoPi * (45.0 + 95.0 * std::exp(-28.0 * sinceBeat)) / kDemoSampleRate;

        // The bass oscillator runs on in the break so it re-enters without a click.
        bassPhase_ = fraction(bassPhase_ + kBassRoots[chord] / static_cast<double>(kDemoSampleRate));
        // One-pole low-pass with coefficient 0.04 softens the saw wave.
        bassFiltered_ += 0.04f * (static_cast<float>(2.0 * bassPhase_ - 1.0) - bassFiltered_);
        if (groove) bass = bassFiltered_ * 0.55 * std::exp(-10.0 * sinceEighth);

        double pad = 0.0;
        // The 1.002 factor raises each note slightly above its listed frequency.
        for (float note : kChords[chord]) pad += std::sin(kTwoPi * 1.002 * note * s);
        // Slow swell between 0.5 and 1.0 of the level; the break plays the pad 2.2 times louder.
        pad *= 0.045 * (0.75 + 0.25 * std::sin(0.7 * s)) * (groove ? 1.0 : 2.2);

        // Six sixteenths per pattern: steps 0–2 play the chord notes one octave up, steps 3–5 two
        // octaves up.
        const int step = static_cast<int>(sixteenth % 6);
        const double arpHz = kChords[chord][step % 3] * (step < 3 ? 2.0 : 4.0);
        const double triangle = 4.0 * std::fabs(fraction(arpHz * s) - 0.5) - 1.0;
        const double arp = 0.07 * triangle * std::exp(-5.0 * sixteenthPhase);

        const double base = kick + snare + bass + pad + riser;
        // tanh soft-limits the sum to (-1, 1); hat and arp are split unevenly below to place them
        // apart in the stereo field.
        mono[i] = static_cast<float>(std::tanh(0.9 * (base + hat + arp)));
        left[i] = static_cast<float>(std::tanh(0.9 * (base + 0.6 * hat + 1.4 * arp)));
        right[i] = static_cast<float>(std::tanh(0.9 * (base + 1.4 * hat + 0.6 * arp)));
    }
}

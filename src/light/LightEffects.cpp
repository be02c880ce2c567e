// The built-in light effects: virtual LEDs and directions, the nine effects, Auto with its section
// memory and blending, the drop flash and the conversion to gamma-corrected bytes.
#include "light/LightEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace light {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The analysis values the effects read, with every non-finite value already 0.
struct Signal {
    // The bands stay unguarded in the span; band() cleans each value on read.
    std::span<const float> bands;
    float level, bass, highs, beatPulse, bpm, dynamics, highOnsets, buildUp, breath, impactNow;
    bool beat, drop, active;
    SectionState section;

    // No bounds check: callers must keep i below bands.size().
    float band(size_t i) const { return finiteOr0(bands[i]); }
    // A drop or a positive impact both count as a hit, which starts the drop flash and makes Auto
    // jump instead of glide.
    bool hit() const { return drop || impactNow > 0.0f; }
};

// Every scalar passes through finiteOr0 here, so the effects never need their own NaN checks.
Signal readSignal(const AnalysisFrame& a) {
    const SectionValues& s = a.section;
    return {a.bands,
            finiteOr0(a.level),
            finiteOr0(a.bass),
            finiteOr0(a.highs),
            finiteOr0(a.beatPulse),
            finiteOr0(a.bpm),
            finiteOr0(a.dynamics),
            finiteOr0(s.highOnsets),
            finiteOr0(s.buildUp),
            finiteOr0(s.breath),
            finiteOr0(s.impactNow),
            a.beat,
            a.drop,
            s.active,
            s.section};
}

// What every effect of one frame shares.
struct Frame {
    const Signal& signal;
    const PaletteColors& palette;
    const EffectParams& params;
    int count;    // M, the virtual LEDs
    float dt;     // seconds
    float speed;  // clamped tempo
    float decay;  // afterglow factor f
    std::span<Color3> out;

    // Maps the first LED to 0 and the last to 1; with 5 LEDs, k = 2 gives 0.5. With fewer than 2
    // LEDs it gives 0 and so avoids dividing by zero.
    float x(int k) const { return count < 2 ? 0.0f : float(k) / float(count - 1); }
    // Every palette colour an effect uses is saturated here.
    Color3 color(float at) const { return saturateColor(paletteAt(palette, at)); }
};

// Spectrum value at t in 0..1 along the n bands, linearly interpolated.
float bandCurve(const Signal& s, float t) {
    const size_t n = s.bands.size();
    if (n == 0) return 0.0f;
    if (n == 1) return s.band(0);
    // Worked: 5 bands and t = 0.6 give position 2.4, so band 2 plus 0.4 of the step to band 3; t =
    // 1 gives i0 = i1 = 4.
    const float position = std::clamp(t, 0.0f, 1.0f) * float(n - 1);
    const size_t i0 = std::min(size_t(position), n - 1);
    const size_t i1 = std::min(i0 + 1, n - 1);
    const float fraction = position - float(i0);
    return s.band(i0) + (s.band(i1) - s.band(i0)) * fraction;
}

// Places `count` sparkles (the fraction with that probability) at random LEDs: a random palette
// colour moved 30 % towards white and scaled by 0.6..1, kept as the per-channel maximum.
void placeSparkles(EffectState& state, const Frame& f, float count) {
    // With 30 LEDs this caps a frame at 136 sparkles.
    count = std::min(count, 4.0f * float(f.count) + 16.0f);  // bounds the work after a long stall
    int whole = int(count);
    // The fraction becomes a chance: a count of 2.3 places 2 sparkles, plus a third 30 % of the
    // time.
    if (state.random.unit() < count - float(whole)) ++whole;
    for (int i = 0; i < whole; ++i) {
        // The min keeps k below count in case the product rounds up.
        const int k = std::min(int(state.random.unit() * float(f.count)), f.count - 1);
        const Color3 c = towardsWhite(f.color(state.random.unit()), 0.3f) * (0.6f + 0.4f * state.random.unit());
        // The per-channel maximum means overlapping sparkles never add up past the brighter one.
        state.sparkles[size_t(k)] = maxColor(state.sparkles[size_t(k)], c);
    }
}

void decaySparkles(EffectState& state, const Frame& f) {
    for (int k = 0; k < f.count; ++k) state.sparkles[size_t(k)] = state.sparkles[size_t(k)] * f.decay;
}

// =====================================================================================
// The nine effects
// =====================================================================================

void spectrum(EffectState& state, const Frame& f) {
    for (int k = 0; k < f.count; ++k) {
        // The strip only spans 85 % of the spectrum, and the 0.8 power lifts quiet bands.
        const float value = std::pow(std::max(0.0f, bandCurve(f.signal, 0.85f * f.x(k))), 0.8f);
        float& v = state.values[size_t(k)];
        // A peak hold: a higher value takes over at once, and a lower one lets v fall by the
        // afterglow factor.
        v = std::max(v * f.decay, value);
        f.out[size_t(k)] = f.color(f.x(k)) * v;
    }
}

void pulse(EffectState& state, const Frame& f) {
    const float u = std::clamp(0.45f * f.signal.level + 0.12f + 0.6f * f.signal.beatPulse, 0.0f, 1.0f);
    for (int k = 0; k < f.count; ++k) {
        float& v = state.values[size_t(k)];
        v = std::max(v * f.decay, u);
        // One sine period over the strip, shifted by the phase, so the colours travel.
        const float at = 0.5f + 0.5f * std::sin(kTwoPi * (float(k) / float(f.count) + state.phase));
        f.out[size_t(k)] = f.color(at) * v;
    }
}

void wave(EffectState& state, const Frame& f) {
    // Fractional LED steps accumulate: 60 LEDs at dt = 1/60 and speed 1 add 1.6 steps, so 1 now
    // and 0.6 carried over.
    state.waveSteps += float(f.count) * f.dt * 1.6f * f.speed;
    const float whole = std::floor(state.waveSteps);
    state.waveSteps -= whole;
    // Each step moves every cell one outward and empties cell 0; s steps at once are one shift.
    const size_t steps = size_t(std::min(whole, float(f.count)));
    if (steps > 0) {
        auto& w = state.wave;
        // copy_backward because the ranges overlap with the destination to the right.
        std::copy_backward(w.begin(), w.begin() + (f.count - long(steps)), w.begin() + f.count);
        std::fill_n(w.begin(), steps, 0.0f);
    }
    // A beat injects full brightness at the start; otherwise the bass feeds a faint 0.15 × bass.
    state.wave[0] = std::max(state.wave[0], f.signal.beat ? 1.0f : 0.15f * f.signal.bass);
    for (int k = 0; k < f.count; ++k) {
        float& v = state.values[size_t(k)];
        v = std::max(v * f.decay, state.wave[size_t(k)]);
        // The 0.04 floor keeps the strip from going fully dark; k / count never reaches the
        // palette's end.
        f.out[size_t(k)] = f.color(float(k) / float(f.count)) * std::max(v, 0.04f);
    }
}

void levelMeter(EffectState& state, const Frame& f) {
    // Worked: level 0.5 with no beat gives 1.1 × 0.5^0.7 ≈ 0.68.
    const float target =
        std::clamp(1.1f * std::pow(std::max(0.0f, f.signal.level), 0.7f) + 0.15f * f.signal.beatPulse, 0.0f, 1.0f);
    float& level = state.level;
    // Rises at a rate of 30/s and falls at a rate set by trail: trail 0 gives 9.6/s, trail 1 gives
    // about 0.77/s.
    if (target > level)
        level += (target - level) * (1.0f - std::exp(-30.0f * f.dt));
    else
        level = target + (level - target) * std::exp(-16.0f * std::pow(0.08f, f.params.trail) * 0.6f * f.dt);
    // The peak marker jumps up with the level, then falls faster and faster (speed grows 0.8 ×
    // tempo per second), never below the level.
    if (level >= state.peak) {
        state.peak = level;
        state.peakFallSpeed = 0.0f;
    } else {
        state.peakFallSpeed += 0.8f * f.speed * f.dt;
        state.peak = std::max(state.peak - state.peakFallSpeed * f.dt, level);
    }
    // fill 3.4 lights LEDs 0 to 2 fully and LED 3 at 40 %.
    const float fill = level * float(f.count);
    // Centred on an LED: peak 0.5 on 10 LEDs gives 4.5, so LEDs 4 and 5 show the marker at half
    // strength each.
    const float peakAt = state.peak * float(f.count) - 0.5f;
    const Color3 peakColor = towardsWhite(f.color(1.0f), 0.5f);
    for (int k = 0; k < f.count; ++k) {
        Color3 c = f.color(f.x(k)) * (0.97f * std::clamp(fill - float(k), 0.0f, 1.0f) + 0.03f);
        const float distance = std::abs(float(k) - peakAt);
        // The marker is hidden once the peak falls to 0.02 or below.
        if (distance < 1.0f && state.peak > 0.02f) c = maxColor(c, peakColor * (1.0f - distance));
        f.out[size_t(k)] = c;
    }
}

void glitter(EffectState& state, const Frame& f) {
    const Signal& s = f.signal;
    // Sparkles per second, scaled by count / 30 so the density per LED stays the same on any strip
    // length.
    float rate = (40.0f * s.highs + 2.0f + 80.0f * s.highOnsets) * f.speed * float(f.count) / 30.0f;
    // Multiplied by dt below, this places 0.12 × count sparkles on the beat frame, e.g. 7.2 on 60
    // LEDs; the max avoids dividing by zero.
    if (s.beat) rate += 0.12f * float(f.count) / std::max(f.dt, 0.001f);  // a burst on the beat
    // Decay comes first so that new sparkles start at full strength.
    decaySparkles(state, f);
    placeSparkles(state, f, std::max(0.0f, rate * f.dt));
    const Color3 base = f.color(0.5f + 0.5f * std::sin(kTwoPi * state.phase)) * (0.06f * s.level + 0.02f);
    for (int k = 0; k < f.count; ++k) f.out[size_t(k)] = state.sparkles[size_t(k)] + base;
}

void comet(EffectState& state, const Frame& f) {
    const Signal& s = f.signal;
    decaySparkles(state, f);
    // A comet starts only on a beat and only while a slot in the fixed array is free.
    if (s.beat && state.cometCount < int(state.comets.size())) {
        Comet& c = state.comets[size_t(state.cometCount++)];
        c.position = 0.0f;
        // In LEDs per second: 0.8 to 1.4 strip lengths per second, times tempo, times 0.7 plus 0.6
        // × dynamics.
        c.speed = (0.6f * state.random.unit() + 0.8f) * float(f.count) * f.speed * (0.6f * s.dynamics + 0.7f);
        c.hue = state.cometHue;
        c.brightness = 0.5f + 0.5f * std::clamp(1.5f * s.bass, 0.0f, 1.0f);
        // Steps of 0.31 give consecutive comets distinct palette positions.
        state.cometHue = std::fmod(state.cometHue + 0.31f, 1.0f);
    }
    for (int i = 0; i < state.cometCount;) {
        Comet& c = state.comets[size_t(i)];
        c.position += c.speed * f.dt;
        if (!std::isfinite(c.position) || c.position > float(f.count) + 1.0f) {
            // Swap-remove without advancing i, so the moved comet is still processed this frame;
            // order is not kept, and non-finite positions are dropped too.
            c = state.comets[size_t(--state.cometCount)];  // flown out: the last one takes its place
            continue;
        }
        const Color3 color = f.color(c.hue) * c.brightness;
        const float base = std::floor(c.position);
        // The brightness is split between two LEDs: position 3.25 puts 75 % on LED 3 and 25 % on
        // LED 4; the tail comes from the sparkle decay.
        const float fraction = c.position - base;
        const int k = int(base);
        if (k >= 0 && k < f.count)
            state.sparkles[size_t(k)] = maxColor(state.sparkles[size_t(k)], color * (1 - fraction));
        if (k + 1 >= 0 && k + 1 < f.count)
            state.sparkles[size_t(k + 1)] = maxColor(state.sparkles[size_t(k + 1)], color * fraction);
        ++i;
    }
    const Color3 glow = f.color(0.0f) * (0.03f * s.level + 0.015f);
    for (int k = 0; k < f.count; ++k) f.out[size_t(k)] = maxColor(state.sparkles[size_t(k)], glow);
}

Color3 fireGradient(float heat) {
    static constexpr Color3 kStops[5] = {
        {0.0f, 0.0f, 0.0f}, {0.75f, 0.05f, 0.0f}, {1.0f, 0.42f, 0.02f}, {1.0f, 0.78f, 0.22f}, {1.0f, 0.95f, 0.7f}};
    // Worked: heat 0.6 gives at = 2.4, so 40 % from stop 2 to stop 3; heat 1 gives i = 3 with t =
    // 1, the last stop.
    const float at = std::clamp(heat, 0.0f, 1.0f) * 4.0f;
    const int i = std::min(int(at), 3);
    return lerp(kStops[i], kStops[i + 1], at - float(i));
}

void fire(EffectState& state, const Frame& f) {
    const Signal& s = f.signal;
    auto& heat = state.heat;
    // The simulation runs 60 steps per second times tempo, at most 4 per frame, so a stall does
    // not replay many steps.
    state.fireSteps += 60.0f * f.dt * f.speed;
    const float whole = std::floor(state.fireSteps);
    state.fireSteps -= whole;
    const int steps = int(std::min(whole, 4.0f));
    // Louder music cools less (factor 1.3 at silence, 0.7 at full level), and the cooling per cell
    // shrinks on longer strips.
    const float cooling = (1.3f - 0.6f * std::clamp(s.level, 0.0f, 1.0f)) * (2.16f / float(f.count) + 0.008f);
    const float sparkChance = std::min(0.5f * s.bass + 0.3f + 0.4f * s.beatPulse, 0.95f);
    for (int step = 0; step < steps; ++step) {
        for (int k = 0; k < f.count; ++k)
            heat[size_t(k)] = std::max(0.0f, heat[size_t(k)] - state.random.unit() * cooling);
        // Heat rises: going top down, each cell becomes a 2:1 mix of the two cells below before
        // they are overwritten; cells 0 and 1 keep their values.
        for (int k = f.count - 1; k >= 2; --k)
            heat[size_t(k)] = (2.0f * heat[size_t(k - 2)] + heat[size_t(k - 1)]) / 3.0f;
        if (state.random.unit() < sparkChance) {
            // Sparks land only in the lowest three cells, or fewer on shorter strips.
            const int embers = std::min(f.count, 3);
            const int k = std::min(int(state.random.unit() * float(embers)), embers - 1);
            heat[size_t(k)] = std::min(1.0f, heat[size_t(k)] + 0.6f + 0.35f * state.random.unit());
        }
    }
    const float glow = 0.55f + 0.45f * std::clamp(1.4f * s.level, 0.0f, 1.0f);
    for (int k = 0; k < f.count; ++k) f.out[size_t(k)] = fireGradient(heat[size_t(k)]) * glow;
}

void breathe(EffectState& state, const Frame& f) {
    const Signal& s = f.signal;
    // Eight beats per breath, kept between 3 and 10 s: 120 bpm gives 4 s, and with no usable bpm
    // the breath lasts 6 s.
    const float period = s.bpm > 40.0f ? std::clamp(480.0f / s.bpm, 3.0f, 10.0f) : 6.0f;
    state.breathPhase = std::fmod(state.breathPhase + f.dt * f.speed / period, 1.0f);
    // b runs from 0.1 at the bottom of a breath up to 0.1 + 0.5 × (0.45 to 1) at its top.
    const float b = (0.5f - 0.5f * std::cos(kTwoPi * state.breathPhase)) * 0.5f *
                        (0.55f * std::clamp(1.6f * s.level, 0.0f, 1.0f) + 0.45f) +
                    0.1f;
    for (int k = 0; k < f.count; ++k) {
        const float y = std::fmod(0.3f * state.phase + 0.5f * f.x(k), 1.0f);
        // A triangle over y, so the palette runs forth and back with no jump where y wraps.
        const float t = y < 0.5f ? 2.0f * y : 2.0f - 2.0f * y;
        f.out[size_t(k)] = f.color(t) * b;
    }
}

// Auto during a build-up: the strip fills with the tension and glitters more and more.
void fillUp(EffectState& state, const Frame& f) {
    const float h = std::clamp(f.signal.buildUp + 0.5f * f.signal.breath, 0.0f, 1.0f);
    decaySparkles(state, f);
    placeSparkles(state, f, float(f.count) * (60.0f * h + 5.0f) / 30.0f * f.speed * f.dt);
    // Lights 10 % of the strip at no tension, up to all of it at full.
    const float lit = float(f.count) * (0.9f * h + 0.1f);
    for (int k = 0; k < f.count; ++k) {
        const float shimmer = 0.25f * std::sin(40.0f * state.phase * (2.0f * h + 1.0f) + 0.9f * float(k)) + 0.75f;
        const Color3 c = f.color(f.x(k)) * (shimmer * (0.5f * h + 0.25f) * std::clamp(lit - float(k), 0.0f, 1.0f));
        f.out[size_t(k)] = maxColor(c, state.sparkles[size_t(k)]);
    }
}

// The effect (or -1 for the fill-up) Auto plays in the current section.
int autoChoice(EffectState& state, const Signal& s) {
    // Inactive analysis counts as Quiet.
    const SectionState section = s.active ? s.section : SectionState::Quiet;
    // Advanced only when a groove begins, so each groove section plays the next of the three
    // effects and keeps it throughout.
    if (section == SectionState::Groove && state.autoSection != int(SectionState::Groove))
        state.grooveChoice = (state.grooveChoice + 1) % 3;
    state.autoSection = int(section);
    switch (section) {
        case SectionState::Groove: {
            static constexpr LightEffect kGroove[3] = {LightEffect::Spectrum, LightEffect::Comet, LightEffect::Glitter};
            return int(kGroove[state.grooveChoice]);
        }
        case SectionState::BuildUp:
            // -1 makes runEffect call fillUp through LightEffect::Auto.
            return -1;
        case SectionState::Drop:
        case SectionState::Peak:
            return int(LightEffect::Wave);
        case SectionState::Outro:
            return int(LightEffect::Pulse);
        case SectionState::Quiet:
            break;
    }
    return int(LightEffect::Breathe);
}

void runEffect(int effect, EffectState& state, const Frame& f) {
    switch (LightEffect(effect)) {
        case LightEffect::Spectrum:
            spectrum(state, f);
            break;
        case LightEffect::Pulse:
            pulse(state, f);
            break;
        case LightEffect::Wave:
            wave(state, f);
            break;
        case LightEffect::Level:
            levelMeter(state, f);
            break;
        case LightEffect::Glitter:
            glitter(state, f);
            break;
        case LightEffect::Comet:
            comet(state, f);
            break;
        case LightEffect::Fire:
            fire(state, f);
            break;
        case LightEffect::Breathe:
            breathe(state, f);
            break;
        // Auto maps to fillUp here, so runEffect never re-enters autoEffect.
        case LightEffect::Auto:
            fillUp(state, f);
            break;  // Auto's own piece: the build-up fill
    }
}

// Auto: the section's effect into a fresh buffer, then a jump on a hit or a glide otherwise.
// Returns the floor colour while the pulse after a hit lasts (black otherwise).
Color3 autoEffect(EffectState& state, Frame f) {
    const int choice = autoChoice(state, f.signal);
    state.autoEffect = choice < 0 ? int(LightEffect::Auto) : choice;
    f.out = std::span(state.fresh).first(size_t(f.count));
    runEffect(state.autoEffect, state, f);
    if (f.signal.hit()) {
        state.autoPulse = 1.0f;
        // On a hit the new picture replaces the shown one at once.
        std::copy_n(state.fresh.begin(), f.count, state.colors.begin());
    } else {
        state.autoPulse *= std::exp(-5.0f * f.dt);
        // A glide rate of 2.5/s moves about 4 % per frame at 60 fps.
        const float glide = 1.0f - std::exp(-2.5f * f.dt);
        for (int k = 0; k < f.count; ++k)
            state.colors[size_t(k)] = lerp(state.colors[size_t(k)], state.fresh[size_t(k)], glide);
    }
    // The floor fades at 5/s and is dropped below 0.01.
    return state.autoPulse > 0.01f ? f.color(0.5f) * state.autoPulse : Color3{};
}

void resizeBuffers(EffectState& state, int ledCount, int direction, int count) {
    // The virtual count depends only on ledCount and direction, so these two decide a resize;
    // vector resize keeps the entries that remain.
    if (state.ledCount == ledCount && state.direction == direction) return;
    state.ledCount = ledCount;
    state.direction = direction;
    const size_t m = size_t(count);
    state.colors.resize(m);
    state.fresh.resize(m);
    state.values.resize(m);
    state.wave.resize(m);
    state.sparkles.resize(m);
    state.heat.resize(m);
}

}  // namespace

int virtualLedCount(int ledCount, int direction) {
    if (ledCount <= 0) return 0;
    // Mirrored directions share one virtual LED per pair: 7 LEDs give 4, 6 give 3.
    return direction == 2 || direction == 3 ? (ledCount + 1) / 2 : ledCount;
}

int virtualIndex(int index, int ledCount, int direction) {
    int k = index;
    switch (direction) {
        case 1:
            k = ledCount - 1 - index;
            break;
        case 2:
            // From the centre outwards: with 7 LEDs, index 0 gives 3 and index 3 gives 0; with 6
            // LEDs, indexes 2 and 3 both give 0.
            k = int(std::abs(float(index) - float(ledCount - 1) / 2.0f));
            break;
        case 3:
            // From both ends inwards: with 7 LEDs, indexes 0 and 6 give 0 and index 3 gives 3.
            k = std::min(index, ledCount - 1 - index);
            break;
        default:
            break;
    }
    // The clamp keeps out-of-range indexes on a valid virtual LED.
    return std::clamp(k, 0, std::max(0, virtualLedCount(ledCount, direction) - 1));
}

float afterglowFactor(float trail, float dt) {
    // Per-frame factor: at 60 fps, trail 0 gives exp(−16/60) ≈ 0.77, and trail 1 gives about 0.98.
    return std::exp(-16.0f * std::pow(0.08f, clamp01(trail)) * dt);
}

void renderEffects(EffectState& state, const AnalysisFrame& analysis, const PaletteColors& palette, int ledCount,
                   const EffectParams& params, float dt, std::vector<uint8_t>& rgb) {
    ledCount = std::max(0, ledCount);
    // The output is sized first, so zero LEDs give an empty rgb.
    rgb.resize(size_t(ledCount) * 3);
    if (ledCount == 0) return;
    const int direction = std::clamp(params.direction, 0, 3);
    const int count = virtualLedCount(ledCount, direction);
    // This must come before the Frame below, which holds a span over state.colors.
    resizeBuffers(state, ledCount, direction, count);

    dt = std::clamp(finiteOr0(dt), 0.0f, 1.0f);  // a longer stall counts as one second
    const Signal signal = readSignal(analysis);
    const float speed = std::clamp(finiteOr0(params.speed), 0.1f, 4.0f);
    const Frame frame{
        signal, palette, params, count, dt, speed, afterglowFactor(params.trail, dt), std::span(state.colors)};

    // Wrapping at a whole number keeps sin(2π·phase) and fmod(0.3·phase, 1) free of jumps while
    // bounding the value.
    state.phase = std::fmod(state.phase + (0.25f * signal.level + 0.05f) * dt * speed, 1000.0f);
    if (!std::isfinite(state.phase)) state.phase = 0.0f;  // huge but finite inputs can still overflow
    // The flash starts at 1 and decays at 7/s: after 0.3 s it is about 0.12.
    if (signal.hit() && params.dropFlash) state.flash = 1.0f;
    state.flash *= std::exp(-7.0f * dt);

    const int effect = std::clamp(params.effect, 0, kEffectCount - 1);
    Color3 floor{};
    if (effect == int(LightEffect::Auto)) {
        floor = autoEffect(state, frame);
    } else {
        // Recorded as the effect now playing, as Auto records its own choice.
        state.autoEffect = effect;
        runEffect(effect, state, frame);
    }

    const float brightness = clamp01(params.brightness);
    const bool flashing = state.flash > 0.01f;
    for (int i = 0; i < ledCount; ++i) {
        // Each physical LED reads its virtual cell, never dimmer than Auto's floor.
        Color3 c = maxColor(state.colors[size_t(virtualIndex(i, ledCount, direction))], floor);
        if (flashing) c = towardsWhite(c, state.flash);
        // Brightness scales the colour before gamma, inside writeColorBytes.
        writeColorBytes(c, brightness, &rgb[size_t(i) * 3]);
    }
}

}  // namespace light

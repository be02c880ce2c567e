// The frame block, field by field, and the accumulators behind it.
#include "render/FrameUniforms.h"

#include <algorithm>
#include <cmath>

#include "analysis/AnalysisFrame.h"
#include "render/ModeRegistry.h"
#include "settings/Settings.h"

namespace {

constexpr int kLightOrganMode = 37;

// Linear interpolation at a fractional index, clamped to the ends. Position 2.3 gives bands[2] +
// 0.3 × (bands[3] − bands[2]), and an empty span gives 0.
float sampleBands(std::span<const float> bands, float position) {
    if (bands.empty()) return 0;
    const int last = int(bands.size()) - 1;
    const int lower = std::clamp(int(std::floor(position)), 0, last);
    const int upper = std::min(lower + 1, last);
    const float f = std::clamp(position - float(lower), 0.0f, 1.0f);
    return bands[size_t(lower)] + (bands[size_t(upper)] - bands[size_t(lower)]) * f;
}

Vec4 colorVec(const Color3& c, float w) {
    return {c.r, c.g, c.b, w};
}

Color3 mixColor(const Vec4& a, const Vec4& b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

float smoothUnit(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

}  // namespace

// Without drift, t is clamped and blends A→B over 0..0.5 and B→C over 0.5..1, so t = 0.75 lies
// halfway from B to C.
Color3 paletteColor(const FrameBlock& block, float t) {
    if (block.uColorC.w < 0.5f) {
        t = std::clamp(t, 0.0f, 1.0f);
        return t < 0.5f ? mixColor(block.uColorA, block.uColorB, t * 2)
                        : mixColor(block.uColorB, block.uColorC, t * 2 - 1);
    }
    // With drift the position moves 0.02 per second and wraps through A→B→C→A in thirds. At t =
    // 0.5 and 10 s it gives 0.6995 and u ≈ 2.10, just past C toward A.
    const float drifted = 0.999f * t + 0.02f * block.uTime.x;
    const float u = (drifted - std::floor(drifted)) * 3;
    if (u < 1) return mixColor(block.uColorA, block.uColorB, smoothUnit(0, 1, u));
    if (u < 2) return mixColor(block.uColorB, block.uColorC, smoothUnit(1, 2, u));
    return mixColor(block.uColorC, block.uColorA, smoothUnit(2, 3, u));
}

HistoryRows advanceHistory(HistoryRing& ring, float dt) {
    // A negative or non-finite dt adds nothing, so the ring never moves backwards.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    ring.accumulator += kHistoryRowsPerSecond * dt;
    if (ring.accumulator < 1) return {};
    // Accumulator 0.6 plus 2.5 owed rows gives 3.1: three rows are written, 0.1 carries over,
    // newest moves by 3, and first = newest − 2.
    const float whole = std::floor(ring.accumulator);
    ring.accumulator -= whole;
    // After a stall the same row is owed many times; one full ring of it is all that can show.
    const int count = whole >= float(kHistoryRows) ? kHistoryRows : int(whole);
    // newest moves by the whole owed count modulo the ring, even when fewer rows are written.
    const int advance = int(std::fmod(whole, float(kHistoryRows)));
    ring.newest = (ring.newest + advance) % kHistoryRows;
    // Adding 2 × kHistoryRows keeps the left operand of % non-negative.
    return {(ring.newest - count + 1 + 2 * kHistoryRows) % kHistoryRows, count};
}

void buildHistoryRow(std::span<const float> mono, std::span<const float> left, std::span<const float> right,
                     std::span<float, kHistoryColumns * 4> row) {
    // Stereo bands of another length fall back to mono, so the three channels line up.
    if (left.size() != mono.size()) left = mono;
    if (right.size() != mono.size()) right = mono;
    // Column 0 reads band 0 and the last column reads the last band. With no bands span is 0 and
    // every sample is 0.
    const float span = float(std::max<size_t>(mono.size(), 1) - 1);
    for (int c = 0; c < kHistoryColumns; ++c) {
        const float position = float(c) / float(kHistoryColumns - 1) * span;
        float* texel = row.data() + c * 4;
        texel[0] = sampleBands(mono, position);
        texel[1] = sampleBands(left, position);
        texel[2] = sampleBands(right, position);
        texel[3] = 0;
    }
}

bool stereoPairValid(const FrameInput& input) {
    if (!input.analysis || !input.left || !input.right) return false;
    const size_t bands = input.analysis->bands.size();
    // 512 equals kWaveformTexels, the length the stereo waveform upload indexes.
    return input.left->bands.size() == bands && input.right->bands.size() == bands &&
           input.left->waveform.size() == 512 && input.right->waveform.size() == 512;
}

bool modeHasOwnBackground(int mode) {
    static constexpr int kModes[] = {3,  11, 14, 15, 19, 20, 21, 28, 29, 30, 34,
                                     35, 36, 37, 38, 41, 42, 44, 45, 46, 49, 50};
    return std::find(std::begin(kModes), std::end(kModes), mode) != std::end(kModes);
}

int starFlightCount(const FrameInput& input, int mode) {
    const Settings& s = *input.settings;
    // Modes whose drawing is not built yet show the star flight alone.
    const bool allowed = findMode(mode).starFlight || !isModeBuilt(mode);
    if (!s.particles || !allowed) return 0;
    // Density 0.5 gives 700 particles; the density is clamped to 0..1 first.
    return int(std::clamp(s.particle_density, 0.0f, 1.0f) * 1400.0f);
}

void advanceFrameState(FrameState& state, const FrameInput& input, int mode) {
    const AnalysisFrame& a = *input.analysis;
    const Settings& s = *input.settings;
    const float dt = std::max(input.dt, 0.0f);
    // Journey and rotation are integrated, so speed can follow level and beat without positions
    // jumping.
    state.journey += (0.25f + 2.2f * a.level + 1.5f * a.beatPulse) * dt;
    state.rotation += (0.06f + 0.35f * a.level + 0.3f * a.beatPulse) * dt;
    // The voice phase moves only while the voice is present; presence 0 freezes it.
    if (input.voice)
        state.voicePhase += (0.6f + 2.4f * input.voice->level + 1.5f * input.voice->pulse) * input.voice->presence * dt;
    // A drop sets the flash to 1, after which it decays by e^(−dt/0.6), reaching about 0.37 after
    // 0.6 s.
    state.dropFlash = a.drop ? 1.0f : state.dropFlash * std::exp(-dt / 0.6f);

    // Any change of handle, including to none, restarts the fade. It then rises to 1 over 1.2 s
    // and is 0 without a cover.
    if (input.coverTexture != state.coverTexture) {
        state.coverTexture = input.coverTexture;
        state.coverFade = 0;
    }
    state.coverFade = input.coverTexture ? std::min(1.0f, state.coverFade + dt / 1.2f) : 0.0f;

    PaletteChoice choice;
    choice.themeIndex = s.palette;
    choice.custom = {Color3{s.custom_color_1[0], s.custom_color_1[1], s.custom_color_1[2]},
                     Color3{s.custom_color_2[0], s.custom_color_2[1], s.custom_color_2[2]},
                     Color3{s.custom_color_3[0], s.custom_color_3[1], s.custom_color_3[2]}};
    choice.coverColors = s.cover_colors;
    choice.coverPresent = input.coverTexture != 0;
    choice.cover = input.coverPalette;
    choice.mode = mode;
    // The last argument is true only on the first call, before paletteSet is recorded.
    stepPalette(state.palette.colors, paletteTarget(choice), dt, !state.paletteSet);
    state.paletteSet = true;
    state.palette.drift = s.color_cycle;
}

FrameBlock buildFrameBlock(const FrameState& state, const FrameInput& input, int mode, int sceneWidth, int sceneHeight,
                           const HistoryRing& history) {
    const AnalysisFrame& a = *input.analysis;
    const Settings& s = *input.settings;
    const SectionValues& section = a.section;
    // Sizes clamp to at least 1, so the reciprocals never divide by zero.
    const float w = float(std::max(sceneWidth, 1)), h = float(std::max(sceneHeight, 1));
    FrameBlock b;
    b.uResolution = {w, h, 1.0f / w, 1.0f / h};
    b.uTime = {float(input.time), state.journey, a.beatPulse, a.level};
    b.uEnergy = {a.bass, a.mids, a.highs, s.glow};
    b.uColorA = colorVec(state.palette.colors[0], 0);
    b.uColorB = colorVec(state.palette.colors[1], 0);
    b.uColorC = colorVec(state.palette.colors[2], state.palette.drift ? 1.0f : 0.0f);
    b.uCounts = {int32_t(a.bands.size()), int32_t(a.waveform.size()), s.mirror_bars ? 1 : 0,
                 starFlightCount(input, mode)};
    // x is the accumulator's fraction toward the next history row.
    b.uExtra = {history.accumulator, float(history.newest), float(kHistoryRows), state.rotation};
    b.uView = {input.view.yaw, input.view.pitch, input.view.zoom, 0};
    b.uFx = {state.dropFlash, a.dynamics, 0, 0};
    // Without the microphone layer, the values match FrameVoice's defaults: pitch 0.5, the rest 0.
    if (input.voice)
        b.uVoice = {input.voice->level, input.voice->pulse, input.voice->pitch, input.voice->presence};
    else
        b.uVoice = {0, 0, 0.5f, 0};
    b.uVoiceColor = colorVec(voiceColor(state.palette.colors), state.voicePhase);
    if (stereoPairValid(input)) {
        const AnalysisFrame& l = *input.left;
        const AnalysisFrame& r = *input.right;
        b.uStereo = {0.55f * l.bass + 0.45f * l.mids + 0.25f * l.highs,
                     0.55f * r.bass + 0.45f * r.mids + 0.25f * r.highs, 0, 0};
    } else {
        // Without a valid stereo pair, the needles come from mono, with bass on the left and highs
        // on the right.
        b.uStereo = {1.1f * a.bass, 1.3f * a.highs, 0, 0};
    }
    b.uDyn = {section.buildUp, section.calm, section.impact, section.outro};
    b.uDyn2 = {section.breath, section.relativeEnergy, section.highOnsets, section.impactNow};
    const float l = state.coverFade;
    // Visibility is the smoothstep of the fade, and a non-positive aspect becomes 1. The backdrop
    // strength 0.22 goes only to modes without their own background, and the own-cover flag only
    // to the light organ mode.
    b.uCoverInfo = {input.coverTexture ? l * l * (3 - 2 * l) : 0.0f, input.coverAspect > 0 ? input.coverAspect : 1.0f,
                    s.cover_backdrop && !modeHasOwnBackground(mode) ? 0.22f : 0.0f,
                    s.cover_backdrop && mode == kLightOrganMode ? 1.0f : 0.0f};
    return b;
}

// The simulation block and drawing table of each particle mode.
#include "render/modes/ParticleModeParams.h"

#include <algorithm>
#include <cmath>

#include "render/modes/AttractorSchedule.h"
#include "render/modes/ParticleCounts.h"

namespace {

float beatKick(const ParticleMusic& m, float factor, float bassOffset) {
    // The offset gives a kick even in silence of the bass: factor 0.9, offset 0.3 and bass 0.5
    // give 0.72 on a beat frame, 0 on every other frame.
    return m.beat ? factor * (m.bass + bassOffset) : 0.0f;
}

// The scheduler decides the bursts; only the first burstCount slots of uBurst and uBurstRange are
// written, the rest keep the zeros of the block's value initialisation.
void fillFireworks(SimBlock& block, ParticleModeState& state, const ParticleStep& step) {
    FireworksInput input;
    input.dt = step.dt;
    input.beat = step.music.beat;
    input.silent = step.music.silent;
    input.bass = step.music.bass;
    input.aspect = step.aspect;
    input.count = step.count;
    const FireworksFrame frame = scheduleFireworks(state.fireworks, input);
    block.uSimParams = {0.2f, 0, 0, 0};
    block.uSimCounts.y = frame.burstCount;
    for (int b = 0; b < frame.burstCount; ++b) {
        const FireworksBurst& burst = frame.bursts[size_t(b)];
        block.uBurst[size_t(b)] = {burst.x, burst.y, burst.strength, burst.hue};
        // The range gives the first particle and the number of particles the burst takes over,
        // plus the burst kind as an integer.
        block.uBurstRange[size_t(b)] = {burst.first, burst.count, int32_t(burst.kind), 0};
    }
}

}  // namespace

SimBlock advanceParticleMode(ParticleModeState& state, const ParticleStep& step) {
    // Resetting before the clock advances means the restart frame itself already runs with fresh
    // schedules.
    if (step.restart) {
        state.attractorBurst.reset(0);
        state.flame.timer = 0;
        state.fireworks.ring = 0;
        state.fireworks.timer = 0;  // the sky starts dark: no burst in the restart frame
    }
    // NaN, infinite or negative steps count as 0 and a 0.2 s hitch counts as 0.05 s, so
    // simulationTime can fall behind the wall clock but never jumps.
    const float dt = std::isfinite(step.dt) ? std::clamp(step.dt, 0.0f, kMaxSimulationStep) : 0.0f;
    state.simulationTime += dt;
    // Counting before seeding makes the first frame use particleSeed(1).
    state.frameCounter += 1;
    const ParticleMusic& m = step.music;
    const float t = state.simulationTime;

    SimBlock block{};
    block.uSim = {dt, t, 0, 0};
    // x is the particle count, y a per-mode value (burst count or attractor index), z the restart
    // flag the shaders see and w the frame's seed.
    block.uSimCounts = {step.count, 0, step.restart ? 1 : 0, particleSeed(state.frameCounter)};
    switch (step.mode) {
        case 7:
            block.uSim.z = beatKick(m, 0.9f, 0.3f);
            block.uSimParams = {0.028f + 0.07f * m.level + 0.03f * m.bass, 0.04f + 0.22f * m.mids, 0, 0};
            break;
        case 8:
            fillFireworks(block, state, step);
            break;
        case 9:
            // Exponential smoothing with rate 1.5 per second, independent of frame rate: at dt =
            // 1/60 the bass moves about 2.5 % of the way towards its new value.
            state.smoothedBass += (m.bass - state.smoothedBass) * (1 - std::exp(-1.5f * dt));
            advanceAttractorBurst(state.attractorBurst, dt, m.beat, m.bass);
            // The attractor is chosen from the clamped simulation time alone, so it does not
            // depend on the music.
            block.uSimCounts.y = attractorAt(t);
            block.uSimParams = {0.55f + 1.3f * m.level + 0.6f * m.pulse, 0, 0, state.smoothedBass};
            break;
        case 10:
            state.pulsarAngle += (0.04f + 0.25f * m.level) * dt;
            block.uSim.z = beatKick(m, 0.75f, 0.35f);
            block.uSimParams = {0.2f + 0.025f * m.bass, 0.17f, state.pulsarAngle, 0};
            break;
        case 16: {
            const int symmetry = advanceFlameSymmetry(state.flame, dt, m.beat);
            state.flameAngle += (0.03f + 0.15f * m.level) * dt;
            block.uSimParams = {float(symmetry), state.flameAngle, 1 + 0.05f * m.pulse, 0};
            const std::array<Vec4, 8> maps = flameMaps(t, {m.bass, m.mids, m.highs, m.level});
            // The flame mode has no bursts, so its eight maps travel in the uBurst array instead.
            std::copy(maps.begin(), maps.end(), block.uBurst.begin());
            break;
        }
        case 22:
            block.uSim.z = beatKick(m, 1.2f, 0.3f);
            // Three sines with unrelated rates and phases let the swarm's parameters drift without
            // an obvious repeat.
            block.uSimParams = {0.9f * std::sin(0.31f * t), 0.45f * std::sin(0.47f * t + 1),
                                0.7f * std::sin(0.23f * t + 2), 0.8f + 1.4f * m.level};
            break;
        case 23:
            block.uSimParams = {0.5f + 1.5f * m.level + 1.5f * m.pulse, 1 + 0.25f * m.bass, 0, 0};
            break;
        case 24:
            block.uSimParams = {0.8f + 1.8f * m.bass, 2 + 3 * m.mids, m.beat ? 1.0f : 0.0f, 0};
            break;
        case 25:
            // On a beat, 0.025 / dt is added so the kick summed over one frame is about 0.025 at
            // any frame rate (1.5 at dt = 1/60); the 0.001 floor caps it at 25 when dt is 0.
            block.uSimParams = {0.015f + 0.12f * m.level + (m.beat ? 0.025f / std::max(dt, 0.001f) : 0.0f),
                                0.8f + 0.8f * m.level, 0, 0};
            break;
        default:
            break;
    }
    return block;
}

ParticleDrawParams particleDrawParams(int mode, const ParticleModeState& state) {
    // A fixed table per mode; only mode 9 reads the state, for its burst spring, and unknown modes
    // get the default of 2D, no streak and intensity 1.
    switch (mode) {
        case 7:
            return {0, 0.10f, 0.5f, 0, 0};
        case 8:
            return {0, 0.08f, 1.3f, 0, 0};
        case 9:
            return {1, 0.09f, 0.7f, state.attractorBurst.value, state.attractorBurst.velocity};
        case 10:
            return {0, 0.035f, 0.3f, 0, 0};
        case 16:
            return {0, 0, 0.32f, 0, 0};
        case 22:
            return {1, 0.06f, 0.9f, 0, 0};
        case 23:
            return {1, 0.05f, 0.8f, 0, 0};
        case 24:
            return {1, 0.04f, 0.6f, 0, 0};
        case 25:
            return {0, 0.12f, 1.0f, 0, 0};
        default:
            return {};
    }
}

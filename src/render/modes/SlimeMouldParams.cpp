// Agent count, trail size and the slime mould's per-frame values.
#include "render/modes/SlimeMouldParams.h"

#include <algorithm>
#include <cmath>

#include "render/modes/ParticleCounts.h"

namespace {
constexpr float kAversion = 0.7f;        // share of the other species' scent an agent avoids
constexpr float kReorientShare = 0.35f;  // agents given a random heading while the drop flash is high
constexpr float kDiffuseShare = 0.3f;    // mix towards the 3 × 3 mean per frame
constexpr float kDisplayScale = 0.025f;  // scent to tone
}  // namespace

// Example: density 0.6 gives 250,000 + 464,400 = 714,400 agents, and density 1 gives 1,024,000.
// The upper clamp applies only above a density of about 1.03, and the 1,000 floor only below about
// -0.32. A NaN or infinite density counts as 0, which gives 250,000.
int slimeAgentCount(float density) {
    if (!std::isfinite(density)) density = 0;
    const double count = 250000.0 + 774000.0 * double(density);
    return int(std::clamp(std::round(count), 1000.0, double(kMaxSlimeAgents)));
}

// A 16:9 output gives round(540 × 1.778) = 960 texels. An aspect that is zero, negative or not
// finite gives the 16 minimum.
int trailWidth(float aspect) {
    if (!std::isfinite(aspect) || aspect <= 0) return 16;
    return std::max(16, int(std::lround(double(kTrailRows) * double(aspect))));
}

SlimeFrame advanceSlimeMould(SlimeMouldState& state, const SlimeStep& step) {
    // dt is held within 0..0.05 s, and NaN counts as 0. The frame counter still advances on a zero
    // step, so each frame gets a new particle seed.
    const float dt = std::isfinite(step.dt) ? std::clamp(step.dt, 0.0f, kMaxSlimeStep) : 0.0f;
    const SlimeMusic& m = step.music;
    state.time += dt;
    state.frameCounter += 1;

    SlimeFrame frame;
    SimBlock& block = frame.block;
    block.uSim = {dt, state.time, 0.08f + (m.beat ? 0.6f * m.bass : 0.0f), 0};
    block.uSimCounts = {step.agents, 0, step.restart ? 1 : 0, particleSeed(state.frameCounter)};
    // The per-step move is capped at 4 texels. Example: level 0.5, no pulse and dt 1/60 give (0.7
    // + 0.75) × 1 = 1.45 texels.
    const float stepTexels = std::min(4.0f, (0.7f + 1.5f * m.level + 1.2f * m.pulse) * 60.0f * dt);
    block.uSimParams = {0.38f + 0.35f * m.highs, 0.45f + 0.35f * m.mids, 7 + 8 * m.bass, stepTexels};
    block.uSimParams2 = {float(step.trailWidth), float(kTrailRows), kAversion,
                         m.dropFlash > 0.95f ? kReorientShare : 0.0f};

    const double cells = double(step.trailWidth) * kTrailRows;
    // The scent is divided by the number of agents per trail cell. Example: 714,400 agents on 960
    // × 540 = 518,400 cells is 1.38 per cell, so at dt 1/60 each agent deposits about 0.73. The
    // 0.1 floor caps the deposit at 600 × dt.
    frame.deposit = float(60.0 * dt / std::max(0.1, double(step.agents) / cells));
    // The decay time constant runs from 0.15 s at full level to 0.3 s in silence. Example: dt 1/60
    // at level 0 keeps exp(-0.056), about 0.946, of the trail.
    const float decay = std::exp(-dt / (0.15f + 0.15f * (1 - m.level)));
    frame.diffuse = {1.0f / float(step.trailWidth), 1.0f / kTrailRows, decay, kDiffuseShare};

    // A beat raises the flash to at least 0.4 + 0.6 × bass. The max keeps a brighter flash that is
    // still fading by exp(-4 dt).
    state.flash = std::max(m.beat ? 0.4f + 0.6f * m.bass : 0.0f, state.flash * std::exp(-4 * dt));
    frame.display = {kDisplayScale, state.flash + m.dropFlash, 0, 0};
    return frame;
}

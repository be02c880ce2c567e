// Loudness meter: the K-weighting designed for any rate (a high shelf and a high-pass by the
// bilinear transform) and the gated mean over 400-ms blocks.
#include "player/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

#include "player/Decoder.h"

namespace {

// This is the constant −0.691 offset of the standard's loudness formula. z must be positive:
// callers test z > 0 first, because log10 of zero is −∞.
double blockLufs(double z) {
    return 10.0 * std::log10(z) - 0.691;
}

}  // namespace

LoudnessMeter::LoudnessMeter(uint32_t sampleRate, uint32_t channels) : channels_(channels) {
    // This rounds to the nearest frame: 44100 Hz gives 4410 and 22050 Hz gives 2205. A zero rate
    // still gives 1, so add always advances.
    stepFrames_ = std::max<uint32_t>((sampleRate + 5) / 10, 1);
    // Rates below 8000 are designed as if at 8000, which keeps the tangent's argument well below
    // π/2.
    const double fs = std::max<double>(sampleRate, 8000.0);
    {
        // Head-related high shelf of the K-weighting.
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(M_PI * f0 / fs), vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416), a0 = 1.0 + k / q + k * k;
        filter_[0] = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                      2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        // The revised low-frequency high-pass.
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(M_PI * f0 / fs), a0 = 1.0 + k / q + k * k;
        filter_[1] = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    // A channel at or past kMaxChannels keeps weight 0, and add skips every channel of weight 0.
    if (channels == 1) {
        weight_[0] = 2.0;
    } else {
        const std::vector<Speaker> map = standardChannelMap(channels);
        for (uint32_t c = 0; c < std::min(channels, kMaxChannels); ++c) {
            switch (map[c]) {
                case Speaker::Lfe:
                    weight_[c] = 0.0;
                    break;
                case Speaker::BackLeft:
                case Speaker::BackRight:
                case Speaker::BackCenter:
                case Speaker::SideLeft:
                case Speaker::SideRight:
                    weight_[c] = 1.41;
                    break;
                default:
                    weight_[c] = 1.0;
            }
        }
    }
}

void LoudnessMeter::add(const float* frames, uint64_t frameCount) {
    const uint32_t measured = std::min(channels_, kMaxChannels);
    while (frameCount > 0) {
        // Chunks end exactly at step boundaries. With 4410-frame steps, 4000 already filled and
        // 1000 new frames, the first chunk is 410 frames and completes the step, and the next
        // starts a step with 590.
        const uint32_t n = uint32_t(std::min<uint64_t>(frameCount, stepFrames_ - stepFill_));
        for (uint32_t c = 0; c < measured; ++c) {
            if (weight_[c] == 0.0) continue;
            const Section& s0 = filter_[0];
            const Section& s1 = filter_[1];
            // Each channel runs the two sections in series in transposed direct form II, carrying
            // its state between calls in memory_.
            double z1 = memory_[c][0], z2 = memory_[c][1], w1 = memory_[c][2], w2 = memory_[c][3];
            double energy = 0;
            const float* p = frames + c;
            // The stride is the full channel count, so interleaved channels past the eighth are
            // stepped over.
            for (uint32_t i = 0; i < n; ++i, p += channels_) {
                const double x = std::isfinite(*p) ? double(*p) : 0.0;
                const double y = s0.b0 * x + z1;
                z1 = s0.b1 * x - s0.a1 * y + z2;
                z2 = s0.b2 * x - s0.a2 * y;
                const double v = s1.b0 * y + w1;
                w1 = s1.b1 * y - s1.a1 * v + w2;
                w2 = s1.b2 * y - s1.a2 * v;
                energy += v * v;
            }
            // States that turn non-finite or fall below 1e-20 are reset to zero, so one bad value
            // or a denormal tail cannot persist in later chunks.
            auto clean = [](double z) { return std::isfinite(z) && std::fabs(z) >= 1e-20 ? z : 0.0; };
            memory_[c] = {clean(z1), clean(z2), clean(w1), clean(w2)};
            stepEnergy_[c] += energy;
        }
        // Frames left in an unfinished step at the end of the input are never counted in a block.
        frames += uint64_t(n) * channels_;
        frameCount -= n;
        stepFill_ += n;
        if (stepFill_ == stepFrames_) completeStep();
    }
}

void LoudnessMeter::completeStep() {
    double z = 0;
    // Each step's value is the weighted sum of per-channel mean squares over the step's frames.
    for (uint32_t c = 0; c < kMaxChannels; ++c) z += weight_[c] * stepEnergy_[c] / stepFrames_;
    stepEnergy_.fill(0.0);
    stepFill_ = 0;
    // lastSteps_ is a ring of four. The fourth step yields the first block, and from then on each
    // step yields one more, overlapping the previous block by 300 ms. Input shorter than 400 ms
    // yields no block, and integratedLufs then returns −70.
    lastSteps_[steps_ % 4] = z;
    ++steps_;
    // Once four steps are complete, every step completes a 400-ms block of the last four.
    if (steps_ >= 4) blocks_.push_back((lastSteps_[0] + lastSteps_[1] + lastSteps_[2] + lastSteps_[3]) / 4.0);
}

double LoudnessMeter::integratedLufs() const {
    double sum = 0;
    size_t count = 0;
    for (double z : blocks_)
        if (z > 0 && blockLufs(z) > kLoudnessFloorLufs) sum += z, ++count;
    if (count == 0) return kLoudnessFloorLufs;
    // The relative gate is 10 LU below the mean energy of the blocks above −70, not below their
    // mean LUFS. With blocks at −20 and −40 LUFS, the gate lands near −33, which drops the −40
    // block, and the result is −20.
    const double relative = blockLufs(sum / double(count)) - 10.0;
    double gated = 0;
    size_t gatedCount = 0;
    for (double z : blocks_)
        if (z > 0 && blockLufs(z) > kLoudnessFloorLufs && blockLufs(z) > relative) gated += z, ++gatedCount;
    if (gatedCount == 0) return kLoudnessFloorLufs;
    return std::max(blockLufs(gated / double(gatedCount)), kLoudnessFloorLufs);
}

float loudnessGainDb(double lufs) {
    // Examples: −10 LUFS gives −8 dB, and the −70 floor gives +52, clamped to +20.
    return float(std::clamp(kLoudnessTargetLufs - lufs, -30.0, 20.0));
}

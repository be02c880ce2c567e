// Kick-range beat detection with a tempo estimate from the median of recent beat intervals.
#pragma once

#include <array>
#include <span>
#include <vector>

struct BeatResult {
    bool beat = false;
    float pulse = 0.0f;  // 1 on a beat, decaying
    float bpm = 0.0f;    // 0 = no tempo
};

class BeatTracker {
public:
    // Sizes the per-band memory; band centres in Hz decide which bands count as the kick range.
    void configure(std::span<const float> bandCentresHz);

    // values: the band values of this analysis (0..1); dt in seconds. Allocates nothing.
    BeatResult update(std::span<const float> values, double dt);

    double secondsSinceBeat() const { return sinceBeat_; }

private:
    std::vector<float> previous_;
    std::vector<unsigned char> inKickRange_;
    float fluxMean_ = 0.0f;
    float fluxVariance_ = 0.0f;
    double sinceBeat_ = 10.0;  // summed frame times; compared at microsecond resolution
    float pulse_ = 0.0f;
    std::array<float, 12> intervals_{};
    int intervalWrite_ = 0;
    int intervalCount_ = 0;
    float tempo_ = 0.0f;
};

// Loudness dynamics (fast against slow level) and the drop: the first beat after a quiet stretch.
#pragma once

#include <span>

struct DynamicsResult {
    float dynamics = 0.5f;  // 0 in a breakdown, 1 at full force
    bool drop = false;
};

class DynamicsTracker {
public:
    // samples: this analysis's input; beat and secondsSinceBeat from the beat tracker. Allocates nothing.
    DynamicsResult update(std::span<const float> samples, bool beat, float secondsSinceBeat, float dt);

private:
    float fastDb_ = -60.0f;
    float slowDb_ = -60.0f;
    float quietSeconds_ = 0.0f;
    float sinceDrop_ = 100.0f;
};

// The rain pond (mode 49), CPU side: a ring of 22 drops fed by the beats, by impacts and by a
// drizzle that a build-up turns into a downpour, and the orbiting camera over the night pond.
#pragma once

#include <array>

#include "render/modes/Lcg32.h"
#include "render/modes/SceneFrame.h"

inline constexpr int kPondDrops = 22;

struct PondDrop {
    float x = 0, z = 0;  // on the pond
    float start = 0;     // frame time (seconds) when it fell
    float strength = 0;  // 0 = free
};

// The drops that ring the water this frame, packed for the shader: x, z, age (s) and the strength
// already faded by age, so the shader loops over the live ones only and skips the per-drop fade.
struct PondWaves {
    std::array<float, 4 * kPondDrops> drops{};
    int count = 0;
};
inline constexpr float kPondDropLife = 4.2f;  // s a drop's rings last

// The live drops at frame time `now` (the shader's time): strength above 0, fallen, not expired.
PondWaves livePondWaves(const std::array<PondDrop, kPondDrops>& drops, float now);

// The four uniform vectors of the pond shader besides the drops.
struct PondCamera {
    float camera[4];  // eye, 1 / tan 25°
    float look[4];    // towards the pond centre at water level, wave height
    float coverFrame[4];
};

class RainPond {
public:
    // Entering the mode: all drops, the write index and the drizzle cleared. Orbit and random carry on.
    void restart();
    void frame(const SceneFrame& input);

    const std::array<PondDrop, kPondDrops>& drops() const { return drops_; }
    int writeIndex() const { return writeIndex_; }
    float drizzle() const { return drizzle_; }
    PondCamera camera(const SceneFrame& input) const;

private:
    void addDrop(float x, float z, float time, float strength);

    std::array<PondDrop, kPondDrops> drops_{};
    int writeIndex_ = 0;
    float drizzle_ = 0;
    float orbit_ = 0;
    Lcg32 random_{0x5eedu};
};

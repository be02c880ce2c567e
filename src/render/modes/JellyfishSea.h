// The jellyfish sea (mode 29), CPU side: eight animals that pulse on their own beats, wander inside
// a soft boundary and drag Verlet chains (tentacles and mouth arms); the sea's flash, snow wave,
// light and camera. The GPU only draws what this leaves in `strandTexels()` and the bell values.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/modes/Lcg32.h"
#include "render/modes/SceneFrame.h"
#include "render/modes/SceneMath.h"

// The chain layout, shared with the strand shader's mapping from segment to point.
namespace jellyfish {
inline constexpr int kAnimals = 8;
inline constexpr int kTentacles = 10;
inline constexpr int kTentaclePoints = 30;
inline constexpr int kArms = 4;
inline constexpr int kArmPoints = 18;
inline constexpr int kChains = kTentacles + kArms;
inline constexpr int kPointsPerAnimal = kTentacles * kTentaclePoints + kArms * kArmPoints;                // 372
inline constexpr int kSegmentsPerAnimal = kTentacles * (kTentaclePoints - 1) + kArms * (kArmPoints - 1);  // 358
inline constexpr int kPoints = kAnimals * kPointsPerAnimal;                                               // 2,976
inline constexpr int kSegments = kAnimals * kSegmentsPerAnimal;                                           // 2,864
inline constexpr int kTexelsPerPoint = 2;
inline constexpr float kMinPulseGap = 0.448f;  // seconds between two pulses of one animal
}  // namespace jellyfish

// Pulse curve: a quick contraction over 0.28 s, then a slow relaxation.
float jellyfishPulse(float phase);

struct Jellyfish {
    V3 position, velocity;
    V3 heading{0, 1, 0};
    V3 outward{0, 1, 0};  // the last direction away from the sea's centre
    float size = 1;
    float phase = 0;  // seconds since the last contraction
    float timer = 1;  // own pulse timer while no beats are tracked
    int divisor = 1;
    float wander = 0;  // random phase 0..100
    float spark = 2;   // position of the spark along the strands; past 1.2 it is spent
    float glow = 0;
    float spin = 0;      // a slow turn of its own about the bell's axis
    float spinRate = 0;  // radians per second, sign alternating between animals
    float random = 0;    // for the bell's breathing
};

class JellyfishSea {
public:
    JellyfishSea();

    // Places the animals and hangs their chains straight down; the random state carries on.
    void reset();
    void frame(const SceneFrame& input);

    const std::array<Jellyfish, jellyfish::kAnimals>& animals() const { return animals_; }
    // For tests: puts one animal somewhere with a velocity and heading.
    void placeAnimal(int index, V3 position, V3 velocity, V3 heading);
    bool pulsed(int index) const { return (pulsedMask_ >> index) & 1u; }

    V3 point(int index) const { return points_[size_t(index)]; }
    // Index of point i of chain c (tentacles first, then arms) of animal a.
    static int pointIndex(int animal, int chain, int i);
    static int chainLength(int chain) {
        return chain < jellyfish::kTentacles ? jellyfish::kTentaclePoints : jellyfish::kArmPoints;
    }
    float restLength(int animal, int chain) const { return rest_[size_t(animal * jellyfish::kChains + chain)]; }

    // Two RGBA texels per point: (position, spark) and (brightness, animal index, 0, 0).
    const std::vector<float>& strandTexels() const { return texels_; }
    Quat bellOrientation(int index) const;

    float buildUp() const { return buildUp_; }
    float flash() const { return flash_; }
    float waveStrength() const { return waveStrength_; }
    float waveRadius() const { return waveRadius_; }
    float light() const { return light_; }
    float time() const { return time_; }
    V3 eye() const { return eye_; }
    const CameraBasis& basis() const { return basis_; }
    const Mat4& viewProjection() const { return viewProjection_; }
    static constexpr float kHalfFieldOfView = 25.0f;  // degrees

private:
    V3 anchor(const Jellyfish& j, int chain) const;
    void swim(Jellyfish& j, float dt);
    void moveChains(int index, float dt);

    std::array<Jellyfish, jellyfish::kAnimals> animals_{};
    std::vector<V3> points_, previous_;
    std::vector<float> rest_;
    std::vector<float> texels_;
    std::array<float, jellyfish::kTentaclePoints> tentacleFade_{};
    std::array<float, jellyfish::kArmPoints> armFade_{};
    uint32_t pulsedMask_ = 0;
    long beatCounter_ = 0;
    float buildUp_ = 0, outro_ = 0, flash_ = 0;
    float waveStrength_ = 0, waveRadius_ = 0, light_ = 1;
    V3 centroid_;
    float orbit_ = 0, time_ = 0;
    Lcg32 random_{0x6d656475u};
    V3 eye_;
    CameraBasis basis_;
    Mat4 viewProjection_{};
};

// The fluid modes' music-driven forcing as pure logic: grid sizes, the clamped step, and per frame
// the list of splats into velocity and dye, the cymatics rings and the sparks to spawn. No GL.
#pragma once

#include <array>
#include <cstdint>

#include "render/Palette.h"
#include "render/modes/Lcg32.h"

inline constexpr int kFluidModeFluid = 30;
inline constexpr int kFluidModeCymatics = 35;
inline constexpr int kFluidModeInk = 38;
inline constexpr int kFluidVelocityRows = 192;
inline constexpr int kCymaticsRings = 4;
inline constexpr int kFluidSparkCapacity = 65536;
inline constexpr int kMaxFluidSplats = 48;
inline constexpr float kFluidMaxStep = 1.0f / 30;

struct FluidGridSizes {
    int velocityWidth = 16, velocityHeight = kFluidVelocityRows;
    int dyeWidth = 16, dyeHeight = 64;
    friend bool operator==(const FluidGridSizes&, const FluidGridSizes&) = default;
};

// Velocity grid: 192 rows; dye: the scene's rows within 64..720; widths from `aspect` (the output's).
FluidGridSizes fluidGridSizes(float aspect, int sceneHeight);

// The step the fluid advances by: dt limited to 0..1/30 s.
float fluidStep(float dt);

// The palette's A → B → C for t in 0..1 (without the colour drift).
Color3 fluidPaletteAt(const PaletteColors& palette, float t);

enum class FluidField { Velocity, Dye };

// value × exp(−|d|² / radius) added at `x`, `y` (0..1 of the grid); velocity in velocity-grid
// texels per second.
struct FluidSplat {
    FluidField field = FluidField::Velocity;
    float x = 0, y = 0;
    float value[3] = {0, 0, 0};
    float radius = 0;
};

struct CymaticsRing {
    float radius = 0;    // picture heights
    float strength = 0;  // 0..1
};

// Sparks to start this frame at consecutive ring indices from `first` (wrapping).
struct SparkSpawn {
    int first = 0, count = 0;
    float strength = 0;  // kick sparks' outward speed
};

struct FluidMusic {
    float level = 0, bass = 0, mids = 0, highs = 0;
    bool beat = false;
};

struct FluidForcingInput {
    int mode = kFluidModeFluid;
    float dt = 0;      // s since the last frame, unclamped
    float aspect = 1;  // grid width / height
    bool restart = false;
    FluidMusic music;
    PaletteColors palette{};
};

// What one frame does besides the fixed passes.
struct FluidFramePlan {
    float dt = 0;  // the clamped step
    std::array<FluidSplat, kMaxFluidSplats> splats{};
    int splatCount = 0;
    float vorticity = 0;  // confinement strength
    float velocityDissipation = 0, dyeDissipation = 0;
    std::array<CymaticsRing, kCymaticsRings> rings{};
    SparkSpawn trebleSparks, kickSparks;  // cymatics only
    // The ring indices that may hold a living spark after this frame's spawns (all after a restart).
    SparkSpawn liveSparks;
};

// State carried from frame to frame by the forcing.
struct FluidForcingState {
    float time = 0;  // sum of clamped steps
    Lcg32 random{0x2f1du};
    std::array<CymaticsRing, kCymaticsRings> rings{};
    int nextRing = 0;
    float shearTimer = 0;  // cymatics shear flicks
    float flickTimer = 0;  // ink drops' treble flicks
    float sparkCarry = 0;  // fractional sparks owed
    int sparkRing = 0;     // next spark index
    // Sparks started since the restart, and that total at the start of each of the last 2.4 s in
    // tenths of a second (tenth, total): what may still live.
    int64_t sparksStarted = 0;
    std::array<std::array<int64_t, 2>, 24> startedByTenth{};
};

// Sparks live at most this long (the kick's 1 + 1.2 u s).
inline constexpr float kSparkMaxLife = 2.2f;

// Advances the forcing by one frame of `input.mode`. A restart clears rings, timers and sparks; time
// and the random sequence carry on.
FluidFramePlan planFluidFrame(FluidForcingState& state, const FluidForcingInput& input);

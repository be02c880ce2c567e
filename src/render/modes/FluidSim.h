// The grid fluid behind Fluid, Kymatik and Tintentropfen: velocity, pressure, curl and divergence at
// 192 rows, dye at the scene's rows, advanced every frame by advection, vorticity confinement and a
// Jacobi pressure projection, forced by the music and shown by the mode's display; Kymatik adds
// sparks carried by the flow (a particle system of its own). GL thread only.
#pragma once

#include <array>
#include <string>

#include "render/GlObjects.h"
#include "render/PassTimer.h"
#include "render/modes/FluidForcing.h"
#include "render/modes/ParticleSystem.h"

struct AnalysisFrame;

inline constexpr int kFluidJacobiIterations = 22;

struct FluidFrameInput {
    int mode = kFluidModeFluid;
    const AnalysisFrame* analysis = nullptr;  // required
    float dt = 0;                             // s since the previous frame
    float aspect = 1;                         // the output's width / height: grid widths follow it
    PaletteColors palette{};
};

// GPU milliseconds of the fluid's passes in a recent frame; -1 until the first result.
struct FluidPassMs {
    float forcing = -1, vorticity = -1, divergence = -1, pressure = -1;
    float projection = -1, advection = -1, display = -1, sparks = -1;
};

// A ping-pong pair of render targets with the index of the current one.
struct FluidPair {
    std::array<RenderTarget, 2> targets;
    int current = 0;
    const RenderTarget& now() const { return targets[size_t(current)]; }
    const RenderTarget& other() const { return targets[size_t(1 - current)]; }
    void swap() { current = 1 - current; }
};

class FluidSim {
public:
    // Builds the programs and the sparks' particle system; empty on success, else the reason.
    std::string init(bool computeAvailable);

    // The next frame starts from clear water (the renderer calls this on a mode change).
    void markRestart() { restartPending_ = true; }

    // Forcing, the simulation passes and the display into `scene` at its size (plus the sparks for
    // Kymatik). Expects the frame block at binding 0 and an empty vertex array bound; leaves the
    // scene framebuffer bound, blending off and no vertex array bound.
    void frame(const FluidFrameInput& input, const RenderTarget& scene);

    // For tests and measurements.
    const FluidGridSizes& sizes() const { return sizes_; }
    const RenderTarget& velocity() const { return velocity_.now(); }
    // The velocity right after the last projection (before it was advected).
    const RenderTarget& projectedVelocity() const { return velocity_.other(); }
    const RenderTarget& pressure() const { return pressure_.now(); }
    // The divergence the last projection removed.
    const RenderTarget& divergence() const { return divergence_; }
    const RenderTarget& dye() const { return dye_.now(); }
    const FluidForcingState& forcing() const { return forcing_; }
    ParticleSystem& sparks() { return sparks_; }
    FluidPassMs lastPassMs() const;

private:
    void ensureTargets(const FluidGridSizes& sizes);
    void clearFields();
    void applySplats(const FluidFramePlan& plan);
    void step(const FluidFramePlan& plan);
    void display(int mode, const FluidFramePlan& plan, const RenderTarget& scene);
    void drawSparks(const FluidFramePlan& plan, bool restart);

    ShaderProgram advect_, curl_, vorticity_, divergenceProgram_, pressureProgram_, gradient_, splat_, display_,
        cymatics_;
    ParticleSystem sparks_;

    FluidGridSizes sizes_;
    bool created_ = false;
    FluidPair velocity_, pressure_, dye_;
    RenderTarget curlTarget_, divergence_;

    FluidForcingState forcing_;
    bool restartPending_ = true;
    uint32_t sparkFrames_ = 0;  // simulated spark frames, for the random seed
    PassTimer simulationTimer_, outputTimer_;
};

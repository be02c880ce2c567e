// The particle system shared by the particle modes: one GPU buffer of up to 2^20 particles that a
// simulation shader per mode advances every frame (a compute shader, or on OpenGL 4.1 a
// transform-feedback vertex shader over two ping-pong buffers) and that is drawn as motion-blurred
// light strokes. The CPU never touches particle data. GL thread only.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "render/GlObjects.h"
#include "render/ModeRegistry.h"
#include "render/PassTimer.h"
#include "render/modes/ParticleModeParams.h"

struct AnalysisFrame;

struct ParticleFrameInput {
    int mode = 7;
    const AnalysisFrame* analysis = nullptr;  // required
    float dt = 0;                             // s since the previous frame
    float density = 0.6f;                     // setting `particle_density`
    float aspect = 1;                         // scene width / height
};

// GPU milliseconds of the particle stage of a recent frame; -1 until the first result.
struct ParticleStageMs {
    float simulation = -1;
    float draw = -1;
};

class ParticleSystem {
public:
    ParticleSystem() = default;
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Builds the simulation and drawing programs and allocates the buffers; empty on success, else
    // the reason (already logged). The capacity follows the driver's buffer limits.
    std::string init(bool computeAvailable);

    // Instead of init: a system of its own for one simulation (e.g. the cymatics sparks) with
    // `capacity` particles, its own SimBlock buffer and the one program `simulation`; it runs
    // through frameOwn. Empty on success, else the reason (already logged).
    std::string initOwn(bool computeAvailable, int capacity, std::string_view simulation);
    // One step of the own simulation with `block` (the count in its uSimCounts.x, at most the
    // capacity), then its strokes with `strokes`. Same expectations as frame. On the compute path
    // only `invocations` run (the shader maps them onto the particles that need a step); transform
    // feedback always passes every particle through.
    void frameOwn(const SimBlock& block, const ParticleDrawParams& strokes, int invocations);

    // The next frame of a particle mode starts afresh (the renderer calls this on a mode change).
    void markModeChange() { restartPending_ = true; }

    // Simulates one step of `input.mode` and draws it into the bound framebuffer. Expects the
    // frame block at binding 0, the analysis textures bound and additive blending on; leaves no
    // vertex array bound.
    void frame(const ParticleFrameInput& input);

    int capacity() const { return capacity_; }
    int count() const { return lastCount_; }
    bool restartedLastFrame() const { return lastRestart_; }
    bool usesCompute() const { return compute_; }
    const ParticleModeState& modeState() const { return state_; }
    ParticleStageMs lastStageMs() const;

    // For measurements: wait for the GPU around each stage and time it on the wall clock. A software
    // rasteriser (Mesa llvmpipe) evaluates timestamp queries only when its rasteriser threads reach
    // them, so the drawing's vertex work lands in the simulation's interval and a compute dispatch
    // in neither; the stall this costs makes it unfit for normal frames.
    void setWallClockStages(bool on) { wallClockStages_ = on; }

    // For tests and measurements: a fixed particle count instead of the density's (0 = off).
    void setCountOverride(int count) { countOverride_ = count; }
    // The current particles, 12 floats each (pos, vel, colour), read back from the GPU.
    std::vector<float> readParticles() const { return readParticles(lastCount_); }
    std::vector<float> readParticles(int count) const;

    // ---- An own system for a simulation outside the particle modes (the slime mould's agents) ----
    // Only the buffers and the SimBlock, for up to `capacity` particles (less when the driver
    // limits it); empty on success, else the reason (already logged).
    std::string initBuffers(bool computeAvailable, int capacity);
    // Uploads `block` to binding 1 and advances `count` particles with `program` (a simulation
    // built by buildSimulation for this system's path).
    void simulateWith(const ShaderProgram& program, const SimBlock& block, int count);
    // The buffer holding the newest particles, 48 bytes each, e.g. as vertex data.
    GLuint currentBuffer() const { return buffers_[size_t(current_)]; }

private:
    std::string allocate(bool computeAvailable, int wantedCapacity);
    void uploadBlock(const SimBlock& block);
    void simulate(const ShaderProgram& program, int count, int invocations);
    void draw(const ParticleDrawParams& params, int count);
    // Runs the two stages between the timer's marks (or timed on the wall clock).
    void runStages(const std::function<void()>& simulation, const std::function<void()>& drawing);

    bool compute_ = false;
    bool initialised_ = false;
    int capacity_ = 0;

    // Compute path: buffer 0 only. Transform feedback: buffers 0 and 1 alternate; `current_` holds
    // the newest particles.
    std::array<GLuint, 2> buffers_{};
    std::array<GLuint, 2> bufferViews_{};  // RGBA32F texture-buffer views (transform feedback)
    std::array<GLuint, 2> drawArrays_{};   // per-instance attributes
    std::array<GLuint, 2> simArrays_{};    // per-vertex attributes (transform feedback)
    int current_ = 0;
    GLuint simBlockBuffer_ = 0;

    std::array<ShaderProgram, kModeCount> simulations_;  // by mode id
    ShaderProgram ownSimulation_;                        // a system of its own (initOwn)
    ShaderProgram draw_;

    ParticleModeState state_;
    int lastMode_ = -1;
    int lastCount_ = 0;
    bool restartPending_ = true;
    bool lastRestart_ = false;
    int countOverride_ = 0;
    PassTimer timer_;  // marks: start, after the simulation, after the drawing
    bool wallClockStages_ = false;
    ParticleStageMs wallStageMs_;
};

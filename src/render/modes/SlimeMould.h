// The slime mould (mode 41): up to a million agents in their own particle system sense, turn, move
// and deposit the scent of their species into a wrapping trail map that diffuses and decays; the
// trail is shown as glowing veins. GL thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "render/GlObjects.h"
#include "render/PassTimer.h"
#include "render/modes/ParticleSystem.h"
#include "render/modes/SlimeMouldParams.h"

struct AnalysisFrame;

struct SlimeMouldInput {
    const AnalysisFrame* analysis = nullptr;  // required
    float dt = 0;                             // s since the previous frame
    float density = 0.6f;                     // setting `particle_density`
    float dropFlash = 0;                      // the frame block's drop flash
    float outputAspect = 1;                   // output width / height: the trail's width follows it
};

// GPU milliseconds of the passes of a recent frame; -1 until the first result.
struct SlimeMouldStageMs {
    float simulation = -1, deposit = -1, diffuse = -1, display = -1;
};

class SlimeMould {
public:
    SlimeMould() = default;
    ~SlimeMould();
    SlimeMould(const SlimeMould&) = delete;
    SlimeMould& operator=(const SlimeMould&) = delete;

    // Builds the programs; the agents' buffers follow on first use. Empty on success, else the
    // reason (already logged).
    std::string init(bool computeAvailable);

    // The next frame starts afresh (the renderer calls this on a mode change).
    void markRestart() { restartPending_ = true; }

    // Simulates one step and draws the trail into `scene`, leaving the scene framebuffer bound with
    // its viewport, blending off and the caller's vertex array (an empty one) bound. Expects the
    // frame block at binding 0.
    void frame(const SlimeMouldInput& input, const RenderTarget& scene);

    // For tests and measurements.
    const RenderTarget& trail() const { return trail_[size_t(current_)]; }
    int agentCount() const { return lastCount_; }
    bool restartedLastFrame() const { return lastRestart_; }
    std::vector<float> readAgents() const { return agents_.readParticles(lastCount_); }
    std::vector<float> readAgents(int count) const { return agents_.readParticles(count); }
    void setCountOverride(int count) { countOverride_ = count; }
    SlimeMouldStageMs lastStageMs() const;

private:
    // Re-creates the trail pair when the width changes; true when it did.
    bool ensureTrail(int width);
    void deposit(float amount, const SimBlock& block);
    void depositPoints(float amount);
    void depositAtomic(float amount, const SimBlock& block);
    void diffuse(const Vec4& values);
    void display(const Vec4& values, const RenderTarget& scene);

    bool compute_ = false;
    ShaderProgram simulation_, deposit_, diffuse_, display_;
    // Compute path: the deposit sums into an integer image that one pass adds to the trail.
    ShaderProgram depositCompute_, resolve_;
    Texture depositSums_;    // R32UI, width × 1080 (species 1 above species 0)
    ParticleSystem agents_;  // allocated on first use
    bool agentsReady_ = false;
    GLuint depositArray_ = 0;  // attribute 0 = an agent's place, heading and species, per vertex

    std::array<RenderTarget, 2> trail_;  // RG16F, repeat wrapping; r = species A, g = species B
    int current_ = 0;
    SlimeMouldState state_;
    bool restartPending_ = true;
    bool lastRestart_ = false;
    int lastCount_ = 0;
    int countOverride_ = 0;
    PassTimer timer_;  // marks: start, after simulation, deposit, diffusion and display
};

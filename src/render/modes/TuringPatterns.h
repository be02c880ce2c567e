// The Turing patterns (mode 42): a Gray-Scott reaction-diffusion field on a wrapping pair of float
// targets, seeded and steered by the music, shown as a wet, lit surface. GL thread only.
#pragma once

#include <array>
#include <string>

#include "render/GlObjects.h"
#include "render/PassTimer.h"
#include "render/modes/TuringSchedule.h"

struct AnalysisFrame;

struct TuringInput {
    const AnalysisFrame* analysis = nullptr;  // required
    float dt = 0;                             // s since the previous frame
    float outputAspect = 1;                   // output width / height: the field's width follows it
};

// GPU milliseconds of the simulation steps and the display of a recent frame; -1 until known.
struct TuringStageMs {
    float steps = -1, display = -1;
};

class TuringPatterns {
public:
    // Builds the step and display programs; empty on success, else the reason (already logged).
    std::string init();

    // The next frame starts afresh (the renderer calls this on a mode change).
    void markRestart() { restartPending_ = true; }

    // Advances the field and draws it into `scene`, leaving the scene framebuffer bound with its
    // viewport and blending off. Expects the frame block at binding 0 and an empty vertex array.
    void frame(const TuringInput& input, const RenderTarget& scene);

    // For tests and measurements.
    const RenderTarget& field() const { return field_[size_t(current_)]; }
    const TuringState& state() const { return state_; }
    bool restartedLastFrame() const { return lastRestart_; }
    int stepsLastFrame() const { return lastSteps_; }
    TuringStageMs lastStageMs() const;

private:
    bool ensureField(int width);
    void step();  // one simulation step from the current target into the other

    ShaderProgram step_, display_;
    std::array<RenderTarget, 2> field_;  // RG32F, repeat wrapping; r = A, g = B
    int current_ = 0;
    TuringState state_;
    bool restartPending_ = true;
    bool lastRestart_ = false;
    int lastSteps_ = 0;
    PassTimer timer_;  // marks: start, after the steps, after the display (the rest unused)
};

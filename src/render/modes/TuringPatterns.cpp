// The Turing patterns' passes: reset and seeds, the frame's simulation steps, the lit display.
#include "render/modes/TuringPatterns.h"

#include <optional>

#include "analysis/AnalysisFrame.h"
#include "render/PostProcess.h"
#include "render/ShaderBuild.h"

namespace {

// The fields are bound on texture unit 3 for both the step and display programs.
constexpr int kFieldUnit = 3;
constexpr GLenum kFieldFormat = GL_RG32F;

// Linear sampling with repeat wrapping makes the field a torus.
RenderTarget createField(int width) {
    RenderTarget target = createRenderTarget(kFieldFormat, width, kTuringRows);
    setTextureSampling(target.texture, GL_LINEAR, GL_REPEAT);
    return target;
}

// Substance A everywhere, no B: the field rests until seeded.
void clearField(const RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    // A = 1 and B = 0 everywhere; alpha is 1.
    const GLfloat rest[4] = {1, 0, 0, 1};
    glClearBufferfv(GL_COLOR, 0, rest);
}

}  // namespace

// The step program is built before the display program. The first failure returns and leaves the
// later program unbuilt.
std::string TuringPatterns::init() {
    std::optional<ShaderProgram> step = buildProgram("shaders/fullscreen.vert", "shaders/turing_step.frag");
    if (!step) return "Programm shaders/turing_step.frag konnte nicht gebaut werden";
    step_ = std::move(*step);
    std::optional<ShaderProgram> display = buildProgram("shaders/fullscreen.vert", "shaders/turing_display.frag");
    if (!display) return "Programm shaders/turing_display.frag konnte nicht gebaut werden";
    display_ = std::move(*display);
    return {};
}

bool TuringPatterns::ensureField(int width) {
    // Only the width varies, because the height is always kTuringRows. A new width rebuilds both
    // targets and makes current_ 0 again. The true result forces a restart, and that clears the
    // new targets.
    if (field_[0].framebuffer && field_[0].width == width) return false;
    field_[0] = createField(width);
    field_[1] = createField(width);
    current_ = 0;
    return true;
}

void TuringPatterns::frame(const TuringInput& input, const RenderTarget& scene) {
    // When step_ tests false or there is no analysis, nothing happens: the state does not advance
    // and the scene is left untouched.
    if (!step_ || !input.analysis) return;
    const int width = turingWidth(input.outputAspect);
    const bool resized = ensureField(width);
    const AnalysisFrame& a = *input.analysis;
    const bool restart = restartPending_ || resized;
    const TuringFrame frame = advanceTuring(state_, input.dt, restart, {a.level, a.bass, a.beat, a.drop});
    // The pending restart is consumed only once advanceTuring has seen it.
    restartPending_ = false;
    lastRestart_ = restart;
    lastSteps_ = frame.steps;
    // Both targets are cleared, so whichever one the first step reads holds only the rest state;
    // the seeds then come in through the step uniform.
    if (frame.reset) {
        clearField(field_[0]);
        clearField(field_[1]);
    }

    // The steps replace the field texels, so blending must be off.
    glDisable(GL_BLEND);
    timer_.collect();
    timer_.mark(0);
    // Constant for the whole frame; the seeds go only into the first step.
    const GrayScott& gs = state_.current;
    // Location 0 carries the texel size and the eased feed and kill from state_.current. These
    // stay the same across the frame's steps.
    glProgramUniform4f(step_.id(), uniformLocation(step_, 0), 1.0f / float(width), 1.0f / kTuringRows, gs.feed,
                       gs.kill);
    // The array is zero-filled, so unused seed slots and every w component are 0.
    std::array<float, 4 * kMaxTuringSeeds> seeds{};
    for (int i = 0; i < frame.seedCount; ++i) {
        const TuringSeed& s = frame.seeds[size_t(i)];
        seeds[size_t(4 * i)] = s.x;
        seeds[size_t(4 * i + 1)] = s.y;
        seeds[size_t(4 * i + 2)] = s.radius;
    }
    // The whole array through its first element's location.
    glProgramUniform4fv(step_.id(), uniformLocation(step_, 2), kMaxTuringSeeds, seeds.data());
    glUseProgram(step_.id());
    // The steps render at the field's size, not the scene's.
    glViewport(0, 0, width, kTuringRows);
    for (int n = 0; n < frame.steps; ++n) {
        // Location 1 passes the seed count only to step 0, so each seed is added once. The last
        // value is the field's aspect, for example 960 / 540.
        glProgramUniform4f(step_.id(), uniformLocation(step_, 1), 1.0f, state_.time,
                           n == 0 ? float(frame.seedCount) : 0.0f, float(width) / kTuringRows);
        // Each step swaps current_. After the loop current_ names the newest field; level 0.5 at
        // dt 1/60 gives 17 steps.
        step();
    }
    timer_.mark(1);

    // The scene framebuffer and viewport are restored before the display, as frame() promises to
    // leave them.
    glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
    glViewport(0, 0, scene.width, scene.height);
    bindTextureUnit(kFieldUnit, field_[size_t(current_)].texture);
    // The display gets the field's texel size and the beat pulse kept in state_.
    glProgramUniform4f(display_.id(), uniformLocation(display_, 0), 1.0f / float(width), 1.0f / kTuringRows,
                       state_.pulse, 0);
    glUseProgram(display_.id());
    drawFullScreenTriangle();
    bindTextureUnit(kFieldUnit, GLuint(0));
    timer_.mark(2);
    // Marks 3 and 4 follow at once, so those intervals contain no work.
    timer_.mark(3);
    timer_.mark(4);
}

void TuringPatterns::step() {
    // Each step reads the current target and writes the other one.
    const RenderTarget& target = field_[size_t(1 - current_)];
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    bindTextureUnit(kFieldUnit, field_[size_t(current_)].texture);
    drawFullScreenTriangle();
    current_ = 1 - current_;
}

TuringStageMs TuringPatterns::lastStageMs() const {
    const PassTimes& t = timer_.last();
    // The timer's mode and afterglow times are reported as the steps and display times.
    return {t.mode, t.afterglow};
}

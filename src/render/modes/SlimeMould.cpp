// The slime mould's passes: simulate the agents, deposit their scent, diffuse and decay the trail,
// show it.
#include "render/modes/SlimeMould.h"

#include <algorithm>
#include <optional>

#include "analysis/AnalysisFrame.h"
#include "render/PostProcess.h"
#include "render/ShaderBuild.h"
#include "render/modes/ParticleCounts.h"

namespace {

constexpr int kTrailUnit = 3;
constexpr GLenum kTrailFormat = GL_RG16F;
constexpr int kDepositUnit = 4;
// With amount 0.5, each agent adds 2048 to its texel's integer sum. The resolve pass multiplies by
// 1/4096, so scent finer than 1/4096 is lost.
constexpr float kFixedPoint = 4096;  // steps per unit of scent in the compute path's integer sums

// Repeat wrapping lets sampling and diffusion wrap across the trail's edges. The height is always
// kTrailRows; only the width varies.
RenderTarget createTrail(int width) {
    RenderTarget target = createRenderTarget(kTrailFormat, width, kTrailRows);
    setTextureSampling(target.texture, GL_LINEAR, GL_REPEAT);
    return target;
}

// This leaves the cleared target's framebuffer bound.
void clearTarget(const RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    const GLfloat zero[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, zero);
}

void setVec4(const ShaderProgram& program, int location, const Vec4& v) {
    glProgramUniform4f(program.id(), uniformLocation(program, location), v.x, v.y, v.z, v.w);
}

}  // namespace

SlimeMould::~SlimeMould() {
    if (depositArray_) glDeleteVertexArrays(1, &depositArray_);
}

// The compute flag selects how the simulation is built. Only the compute path also builds the
// atomic deposit and resolve programs. The deposit vertex array is created last, so any earlier
// failure leaves it 0.
std::string SlimeMould::init(bool computeAvailable) {
    compute_ = computeAvailable;
    std::optional<ShaderProgram> simulation = buildSimulation("shaders/physarum_sim.comp", compute_);
    if (!simulation) return "Programm shaders/physarum_sim.comp konnte nicht gebaut werden";
    simulation_ = std::move(*simulation);
    struct Entry {
        ShaderProgram* program;
        const char* vertex;
        const char* fragment;
    };
    const Entry entries[] = {{&deposit_, "shaders/physarum_deposit.vert", "shaders/physarum_deposit.frag"},
                             {&diffuse_, "shaders/fullscreen.vert", "shaders/physarum_diffuse.frag"},
                             {&display_, "shaders/fullscreen.vert", "shaders/physarum_display.frag"}};
    for (const Entry& entry : entries) {
        std::optional<ShaderProgram> program = buildProgram(entry.vertex, entry.fragment);
        if (!program) return std::string("Programm ") + entry.fragment + " konnte nicht gebaut werden";
        *entry.program = std::move(*program);
    }
    if (compute_) {
        std::optional<ShaderProgram> sums = buildSimulation("shaders/physarum_deposit.comp", true);
        if (!sums) return "Programm shaders/physarum_deposit.comp konnte nicht gebaut werden";
        depositCompute_ = std::move(*sums);
        std::optional<ShaderProgram> resolve = buildProgram("shaders/fullscreen.vert", "shaders/physarum_resolve.frag");
        if (!resolve) return "Programm shaders/physarum_resolve.frag konnte nicht gebaut werden";
        resolve_ = std::move(*resolve);
    }
    glGenVertexArrays(1, &depositArray_);
    return {};
}

// Returns true whenever the targets are recreated. Frame turns that into a restart, which clears
// both targets. Only the width is compared, because the height is fixed.
bool SlimeMould::ensureTrail(int width) {
    if (trail_[0].framebuffer && trail_[0].width == width) return false;
    // Fresh float memory may hold anything: both targets start at 0.
    trail_[0] = createTrail(width);
    trail_[1] = createTrail(width);
    current_ = 0;
    if (compute_) {
        // Integer storage of its own: an image for atomics needs immutable R32UI levels.
        depositSums_ = Texture(GL_TEXTURE_2D);
        // The texture is bound on the scratch unit only while its storage is allocated, then
        // unbound.
        glActiveTexture(kScratchTextureUnit);
        glBindTexture(GL_TEXTURE_2D, depositSums_.id());
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32UI, width, 2 * kTrailRows);
        glBindTexture(GL_TEXTURE_2D, 0);
        setTextureSampling(depositSums_, GL_NEAREST, GL_CLAMP_TO_EDGE);
        const GLuint zero = 0;
        // The sums start at 0 here. Each atomic deposit clears them again after use, so they are
        // zero between frames.
        glClearTexImage(depositSums_.id(), 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    }
    return true;
}

void SlimeMould::frame(const SlimeMouldInput& input, const RenderTarget& scene) {
    // Nothing is drawn without a simulation program or an analysis frame.
    if (!simulation_ || !input.analysis) return;
    // The full-screen passes need the caller's (empty) vertex array back after the agents' arrays.
    GLint callerArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &callerArray);
    // The agent buffers are created on the first frame. If that fails, the caller's vertex array
    // is restored and creation is tried again next frame.
    if (!agentsReady_) {
        const bool ready = agents_.initBuffers(compute_, kMaxSlimeAgents).empty();
        glBindVertexArray(GLuint(callerArray));
        if (!ready) return;
        agentsReady_ = true;
    }
    const int width = trailWidth(input.outputAspect);
    // An override above 0 wins over the density. Either value is capped at the buffers' capacity.
    const int wanted = countOverride_ > 0 ? countOverride_ : slimeAgentCount(input.density);
    const int count = std::min(wanted, agents_.capacity());
    const bool resized = ensureTrail(width);

    // A new size or count, the first use or a mode change clears the trail and re-seeds the agents.
    const AnalysisFrame& a = *input.analysis;
    SlimeStep step;
    step.dt = input.dt;
    step.agents = count;
    step.trailWidth = width;
    step.restart = restartPending_ || resized || count != lastCount_;
    step.music = {a.level, a.bass, a.mids, a.highs, a.beatPulse, a.beat, input.dropFlash};
    const SlimeFrame values = advanceSlimeMould(state_, step);
    // The trails are cleared after the step has seen the restart flag and before the simulation
    // samples the trail.
    if (step.restart) {
        clearTarget(trail_[0]);
        clearTarget(trail_[1]);
    }
    restartPending_ = false;
    lastRestart_ = step.restart;
    lastCount_ = count;

    glDisable(GL_BLEND);
    timer_.collect();
    timer_.mark(0);
    bindTextureUnit(kTrailUnit, trail_[size_t(current_)].texture);
    agents_.simulateWith(simulation_, values.block, count);
    // The caller's vertex array is restored after each agent pass, which may bind the agents' own
    // arrays.
    glBindVertexArray(GLuint(callerArray));
    timer_.mark(1);
    // lastCount_ was just set to this frame's count, so the deposit covers exactly the simulated
    // agents.
    deposit(values.deposit, values.block);
    glBindVertexArray(GLuint(callerArray));
    timer_.mark(2);
    diffuse(values.diffuse);
    timer_.mark(3);
    display(values.display, scene);
    timer_.mark(4);
    bindTextureUnit(kTrailUnit, GLuint(0));
}

void SlimeMould::deposit(float amount, const SimBlock& block) {
    if (compute_)
        depositAtomic(amount, block);
    else
        depositPoints(amount);
}

void SlimeMould::depositAtomic(float amount, const SimBlock& block) {
    // Sum every agent's scent per texel, then add the sums to the trail and clear them.
    glProgramUniform1f(depositCompute_.id(), uniformLocation(depositCompute_, 0), amount * kFixedPoint);
    // The sums are bound as a read-write image, and the same agent dispatch runs the deposit
    // program with this frame's block.
    glBindImageTexture(kDepositUnit, depositSums_.id(), 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    agents_.simulateWith(depositCompute_, block, lastCount_);
    // This barrier makes the atomic image writes visible to the texture fetches of the resolve
    // pass below.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    glBindImageTexture(kDepositUnit, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);

    const RenderTarget& target = trail_[size_t(current_)];
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // The trail is unbound from its unit while it is the render target.
    bindTextureUnit(kTrailUnit, GLuint(0));
    bindTextureUnit(kDepositUnit, depositSums_);
    glProgramUniform1f(resolve_.id(), uniformLocation(resolve_, 0), 1.0f / kFixedPoint);
    glUseProgram(resolve_.id());
    drawFullScreenTriangle();
    glDisable(GL_BLEND);
    bindTextureUnit(kDepositUnit, GLuint(0));
    const GLuint zero = 0;
    glClearTexImage(depositSums_.id(), 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
}

// One point is drawn per agent. Attribute 0 reads the first four floats of each particle record at
// a stride of kParticleBytes, and the points add into the current trail.
void SlimeMould::depositPoints(float amount) {
    const RenderTarget& target = trail_[size_t(current_)];
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glProgramUniform2f(deposit_.id(), uniformLocation(deposit_, 0), 1.0f / float(target.width),
                       1.0f / float(target.height));
    glProgramUniform1f(deposit_.id(), uniformLocation(deposit_, 1), amount);
    glUseProgram(deposit_.id());
    // The trail is sampled by the simulation and written here: unbound while it is a target.
    bindTextureUnit(kTrailUnit, GLuint(0));
    glBindVertexArray(depositArray_);
    glBindBuffer(GL_ARRAY_BUFFER, agents_.currentBuffer());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, kParticleBytes, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDrawArrays(GL_POINTS, 0, lastCount_);
    // This leaves vertex array 0 bound; frame restores the caller's array afterwards.
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

// Reads the current trail and writes the other target, then flips the index. From current 0, it
// reads trail 0, writes trail 1, and current becomes 1.
void SlimeMould::diffuse(const Vec4& values) {
    const RenderTarget& source = trail_[size_t(current_)];
    const RenderTarget& target = trail_[size_t(1 - current_)];
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    bindTextureUnit(kTrailUnit, source.texture);
    setVec4(diffuse_, 0, values);
    glUseProgram(diffuse_.id());
    drawFullScreenTriangle();
    current_ = 1 - current_;
}

// Blending is off here (frame and both deposit paths leave it off), so the freshly diffused trail
// is written over the scene rather than added to it.
void SlimeMould::display(const Vec4& values, const RenderTarget& scene) {
    glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
    glViewport(0, 0, scene.width, scene.height);
    bindTextureUnit(kTrailUnit, trail_[size_t(current_)].texture);
    setVec4(display_, 0, values);
    glUseProgram(display_.id());
    drawFullScreenTriangle();
}

// The marks 0 to 4 in frame bracket simulation, deposit, diffuse and display in that order. This
// returns the timer's four last readings in the timer's own field order.
SlimeMouldStageMs SlimeMould::lastStageMs() const {
    const PassTimes& t = timer_.last();
    return {t.mode, t.afterglow, t.bloom, t.composite};
}

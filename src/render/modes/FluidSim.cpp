// The fluid's targets, its passes in order, the displays and the cymatics sparks.
#include "render/modes/FluidSim.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/AnalysisFrame.h"
#include "render/PostProcess.h"
#include "render/ShaderBuild.h"

namespace {

// Texture units shared by the passes; frame unbinds all three at its end.
constexpr int kVelocityUnit = 3, kSourceUnit = 4, kDivergenceUnit = 5;
// A radius of 0.0012 reaches sqrt(0.0216) ≈ 0.147 of the grid height.
constexpr float kSplatReach = 18;  // exp(−18): splats add nothing beyond sqrt(18 radius)

// Every pass binds through here, so the viewport always matches the target it draws into.
void useTarget(const RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
}

// Leaves the target's framebuffer bound and the viewport unchanged.
void clearTarget(const RenderTarget& target) {
    const GLfloat zero[4] = {0, 0, 0, 0};
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glClearBufferfv(GL_COLOR, 0, zero);
}

FluidPair createPair(GLenum format, int width, int height) {
    FluidPair pair;
    for (RenderTarget& target : pair.targets) target = createRenderTarget(format, width, height);
    return pair;
}

FluidMusic musicOf(const AnalysisFrame& a) {
    FluidMusic m;
    m.level = a.level;
    m.bass = a.bass;
    m.mids = a.mids;
    m.highs = a.highs;
    m.beat = a.beat;
    return m;
}

}  // namespace

// =====================================================================================
// Start-up and targets
// =====================================================================================

std::string FluidSim::init(bool computeAvailable) {
    // Pairs each program member with its fragment shader; all share the full-screen vertex shader.
    struct Entry {
        ShaderProgram* program;
        const char* fragment;
    };
    const Entry entries[] = {{&advect_, "shaders/fluid_advect.frag"},
                             {&curl_, "shaders/fluid_curl.frag"},
                             {&vorticity_, "shaders/fluid_vorticity.frag"},
                             {&divergenceProgram_, "shaders/fluid_divergence.frag"},
                             {&pressureProgram_, "shaders/fluid_pressure.frag"},
                             {&gradient_, "shaders/fluid_gradient.frag"},
                             {&splat_, "shaders/fluid_splat.frag"},
                             {&display_, "shaders/fluid_display.frag"},
                             {&cymatics_, "shaders/fluid_cymatics.frag"}};
    for (const Entry& entry : entries) {
        std::optional<ShaderProgram> program = buildProgram("shaders/fullscreen.vert", entry.fragment);
        // The first failure returns at once, leaving later programs and the sparks untouched.
        if (!program) return std::string("Programm ") + entry.fragment + " konnte nicht gebaut werden";
        *entry.program = std::move(*program);
    }
    // The particle system's result becomes init's result.
    return sparks_.initOwn(computeAvailable, kFluidSparkCapacity, "shaders/fluid_sparks.comp");
}

void FluidSim::ensureTargets(const FluidGridSizes& sizes) {
    if (created_ && sizes == sizes_) return;
    // Fresh targets start at 0 (createRenderTarget clears them): never undefined memory that
    // advection would spread.
    if (!created_ || sizes.velocityWidth != sizes_.velocityWidth || sizes.velocityHeight != sizes_.velocityHeight) {
        velocity_ = createPair(GL_RG16F, sizes.velocityWidth, sizes.velocityHeight);
        pressure_ = createPair(GL_R16F, sizes.velocityWidth, sizes.velocityHeight);
        curlTarget_ = createRenderTarget(GL_R16F, sizes.velocityWidth, sizes.velocityHeight);
        divergence_ = createRenderTarget(GL_R16F, sizes.velocityWidth, sizes.velocityHeight);
    }
    if (!created_ || sizes.dyeWidth != sizes_.dyeWidth || sizes.dyeHeight != sizes_.dyeHeight) {
        // The dye is resampled into its new size, so a resolution step keeps the picture.
        FluidPair dye = createPair(GL_RGBA16F, sizes.dyeWidth, sizes.dyeHeight);
        if (created_) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, dye_.now().framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dye.now().framebuffer);
            // Only the current dye target is resampled; the new pair's other target is written by
            // dye advection before anything reads it.
            glBlitFramebuffer(0, 0, dye_.now().width, dye_.now().height, 0, 0, dye.now().width, dye.now().height,
                              GL_COLOR_BUFFER_BIT, GL_LINEAR);
            // Binding 0 resets both the read and the draw framebuffer.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        dye_ = std::move(dye);
    }
    sizes_ = sizes;
    created_ = true;
}

// Zeroes all eight targets, including both halves of each pair.
void FluidSim::clearFields() {
    for (FluidPair* pair : {&velocity_, &pressure_, &dye_})
        for (const RenderTarget& target : pair->targets) clearTarget(target);
    clearTarget(curlTarget_);
    clearTarget(divergence_);
}

// =====================================================================================
// The frame
// =====================================================================================

void FluidSim::frame(const FluidFrameInput& input, const RenderTarget& scene) {
    // Without an analysis, or when splat_ tests false, the frame draws nothing.
    if (!input.analysis || !splat_) return;
    ensureTargets(fluidGridSizes(input.aspect, scene.height));

    const bool restart = restartPending_;
    restartPending_ = false;
    FluidForcingInput forcing;
    forcing.mode = input.mode;
    forcing.dt = input.dt;
    // Uses the grid's rounded ratio rather than input.aspect: 341/192 ≈ 1.776.
    forcing.aspect = float(sizes_.velocityWidth) / float(sizes_.velocityHeight);
    forcing.restart = restart;
    forcing.music = musicOf(*input.analysis);
    forcing.palette = input.palette;
    const FluidFramePlan plan = planFluidFrame(forcing_, forcing);

    // Last frame's timings are collected before this frame's marks are set.
    simulationTimer_.collect();
    outputTimer_.collect();
    simulationTimer_.mark(0);
    glDisable(GL_BLEND);
    // Clearing before the splats lets a restart frame's forcing land in clear water.
    if (restart) clearFields();
    applySplats(plan);
    simulationTimer_.mark(1);
    step(plan);
    display(input.mode, plan, scene);
    outputTimer_.mark(3);
    if (input.mode == kFluidModeCymatics) drawSparks(plan, restart);
    outputTimer_.mark(4);

    // Unbinding keeps later passes from sampling the fluid textures.
    for (int unit : {kVelocityUnit, kSourceUnit, kDivergenceUnit}) bindTextureUnit(unit, GLuint(0));
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    useTarget(scene);
}

void FluidSim::applySplats(const FluidFramePlan& plan) {
    glEnable(GL_BLEND);
    // Additive blending adds each splat's shader output onto the field already there.
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(splat_.id());
    const GLuint id = splat_.id();
    // The velocity splats go into the velocity grid first, then the dye splats into the dye grid;
    // each pass skips the other field's entries.
    for (FluidField field : {FluidField::Velocity, FluidField::Dye}) {
        const RenderTarget& target = field == FluidField::Velocity ? velocity_.now() : dye_.now();
        useTarget(target);
        const float aspect = float(target.width) / float(target.height);
        glProgramUniform1f(id, uniformLocation(splat_, 3), aspect);
        for (int i = 0; i < plan.splatCount; ++i) {
            const FluidSplat& s = plan.splats[size_t(i)];
            if (s.field != field || s.radius <= 0) continue;
            // Only the texels the splat reaches are drawn.
            const float reachY = std::sqrt(kSplatReach * s.radius), reachX = reachY / aspect;
            const int x0 = std::max(0, int(std::floor((s.x - reachX) * float(target.width))));
            const int x1 = std::min(target.width, int(std::ceil((s.x + reachX) * float(target.width))));
            const int y0 = std::max(0, int(std::floor((s.y - reachY) * float(target.height))));
            const int y1 = std::min(target.height, int(std::ceil((s.y + reachY) * float(target.height))));
            // A splat wholly outside the grid gives an empty box and is skipped.
            if (x1 <= x0 || y1 <= y0) continue;
            glScissor(x0, y0, x1 - x0, y1 - y0);
            glProgramUniform2f(id, uniformLocation(splat_, 0), s.x, s.y);
            glProgramUniform3f(id, uniformLocation(splat_, 1), s.value[0], s.value[1], s.value[2]);
            glProgramUniform1f(id, uniformLocation(splat_, 2), s.radius);
            drawFullScreenTriangle();
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

void FluidSim::step(const FluidFramePlan& plan) {
    // Curl, then vorticity confinement into the other velocity target.
    useTarget(curlTarget_);
    bindTextureUnit(kVelocityUnit, velocity_.now().texture);
    glUseProgram(curl_.id());
    drawFullScreenTriangle();

    // Reads the velocity still bound at unit 3 and the curl at unit 4; the swap makes the confined
    // velocity current.
    useTarget(velocity_.other());
    bindTextureUnit(kSourceUnit, curlTarget_.texture);
    glProgramUniform1f(vorticity_.id(), uniformLocation(vorticity_, 0), plan.vorticity);
    glProgramUniform1f(vorticity_.id(), uniformLocation(vorticity_, 1), plan.dt);
    glUseProgram(vorticity_.id());
    drawFullScreenTriangle();
    velocity_.swap();
    simulationTimer_.mark(2);

    // Divergence, and the pressure that removes it (warm-started from the last frame).
    useTarget(divergence_);
    bindTextureUnit(kVelocityUnit, velocity_.now().texture);
    glUseProgram(divergenceProgram_.id());
    drawFullScreenTriangle();
    simulationTimer_.mark(3);

    // The divergence stays bound for all iterations. Each iteration reads the current pressure and
    // writes the other. The 22 swaps are an even number, so the pressure ends on the same target
    // every frame.
    bindTextureUnit(kDivergenceUnit, divergence_.texture);
    glUseProgram(pressureProgram_.id());
    for (int i = 0; i < kFluidJacobiIterations; ++i) {
        useTarget(pressure_.other());
        bindTextureUnit(kSourceUnit, pressure_.now().texture);
        drawFullScreenTriangle();
        pressure_.swap();
    }
    simulationTimer_.mark(4);
    outputTimer_.mark(0);

    // Projection.
    useTarget(velocity_.other());
    bindTextureUnit(kVelocityUnit, velocity_.now().texture);
    bindTextureUnit(kSourceUnit, pressure_.now().texture);
    glUseProgram(gradient_.id());
    drawFullScreenTriangle();
    velocity_.swap();
    outputTimer_.mark(1);

    // Velocity through itself, then the dye through the velocity.
    const GLuint advect = advect_.id();
    glUseProgram(advect);
    // Slot 0 is dt, slot 2 the velocity grid's texel size and slot 1 the dissipation, which is
    // reset for each field.
    glProgramUniform1f(advect, uniformLocation(advect_, 0), plan.dt);
    glProgramUniform2f(advect, uniformLocation(advect_, 2), 1.0f / float(sizes_.velocityWidth),
                       1.0f / float(sizes_.velocityHeight));
    glProgramUniform1f(advect, uniformLocation(advect_, 1), plan.velocityDissipation);
    useTarget(velocity_.other());
    bindTextureUnit(kVelocityUnit, velocity_.now().texture);
    // The velocity is advected by itself, so the same texture sits on both units.
    bindTextureUnit(kSourceUnit, velocity_.now().texture);
    drawFullScreenTriangle();
    // After this swap, the other target still holds the projected velocity that
    // projectedVelocity() returns.
    velocity_.swap();

    glProgramUniform1f(advect, uniformLocation(advect_, 1), plan.dyeDissipation);
    useTarget(dye_.other());
    // The dye moves with the freshly advected velocity.
    bindTextureUnit(kVelocityUnit, velocity_.now().texture);
    bindTextureUnit(kSourceUnit, dye_.now().texture);
    drawFullScreenTriangle();
    dye_.swap();
    outputTimer_.mark(2);
}

void FluidSim::display(int mode, const FluidFramePlan& plan, const RenderTarget& scene) {
    useTarget(scene);
    glEnable(GL_BLEND);
    // Additive blending adds the display to what the scene already holds.
    glBlendFunc(GL_ONE, GL_ONE);
    bindTextureUnit(kSourceUnit, dye_.now().texture);
    const ShaderProgram& program = mode == kFluidModeCymatics ? cymatics_ : display_;
    glProgramUniform2f(program.id(), uniformLocation(program, 0), 1.0f / float(sizes_.dyeWidth),
                       1.0f / float(sizes_.dyeHeight));
    if (mode == kFluidModeCymatics) {
        // The array is written whole through its first location.
        std::array<float, 2 * kCymaticsRings> rings{};
        for (size_t i = 0; i < size_t(kCymaticsRings); ++i) {
            rings[2 * i] = plan.rings[i].radius;
            rings[2 * i + 1] = plan.rings[i].strength;
        }
        glProgramUniform2fv(program.id(), uniformLocation(program, 1), kCymaticsRings, rings.data());
    }
    glUseProgram(program.id());
    drawFullScreenTriangle();
}

void FluidSim::drawSparks(const FluidFramePlan& plan, bool restart) {
    SimBlock block{};
    block.uSim = {plan.dt, forcing_.time, 0, 0};
    ++sparkFrames_;
    // A multiplicative hash of the frame counter, wrapping in 32 bits; the right shift keeps it
    // positive as an int32.
    const uint32_t seed = (sparkFrames_ * 2654435761u) >> 1;
    block.uSimCounts = {kFluidSparkCapacity, 0, restart ? 1 : 0, int32_t(seed)};
    block.uSimParams = {0, 1.0f / float(kFluidVelocityRows), plan.kickSparks.strength, 0};
    block.uBurstRange[0] = {plan.trebleSparks.first, plan.trebleSparks.count, 0, 0};
    // The kick range differs from the treble range by the 1 in its third field.
    block.uBurstRange[1] = {plan.kickSparks.first, plan.kickSparks.count, 1, 0};
    // Compute steps only the part of the ring that may be alive; transform feedback copies all.
    const SparkSpawn live = sparks_.usesCompute() ? plan.liveSparks : SparkSpawn{0, kFluidSparkCapacity, 0};
    block.uBurstRange[2] = {live.first, live.count, 0, 0};
    bindTextureUnit(kVelocityUnit, velocity_.now().texture);
    ParticleDrawParams strokes;
    strokes.streak = 0.05f;
    strokes.intensity = 1;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    sparks_.frameOwn(block, strokes, live.count);
}

FluidPassMs FluidSim::lastPassMs() const {
    const PassTimes& a = simulationTimer_.last();
    const PassTimes& b = outputTimer_.last();
    // Back-to-back timestamps (no sparks outside Kymatik) can come out a few microseconds apart
    // the wrong way round; -1 still means "no result yet".
    const auto ms = [](float v) { return v == -1 ? v : std::max(v, 0.0f); };
    // The simulation timer's four intervals (splats, vorticity, divergence, pressure) and the
    // output timer's four (projection, advection, display, sparks) fill the fields in order.
    return {ms(a.mode), ms(a.afterglow), ms(a.bloom), ms(a.composite),
            ms(b.mode), ms(b.afterglow), ms(b.bloom), ms(b.composite)};
}

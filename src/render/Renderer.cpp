// Renderer start-up and the frame order: timer, resolution, textures, block, mode, afterglow,
// bloom, composite.
#include "render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "analysis/AnalysisFrame.h"
#include "platform/Log.h"
#include "render/ShaderBuild.h"
#include "settings/Settings.h"

namespace {
// The scene target uses the packed float format, while the post-process targets use RGBA16F.
constexpr GLenum kSceneFormat = GL_R11F_G11F_B10F;
// At 60 frames per second each frame adds (1/60)/0.45 ≈ 0.037 to the fade, so a new mode reaches
// full brightness after about 27 frames.
constexpr float kModeFadeSeconds = 0.45f;
constexpr int kKaleidoscopeMode = 46;
constexpr int kMandelbulbMode = 12;
constexpr int kSingularityMode = 20;
constexpr int kSlimeMouldMode = 41;
constexpr int kTuringMode = 42;
}  // namespace

// Only the two GL names created at the end of init are deleted here; a zero name means init never
// got that far.
Renderer::~Renderer() {
    if (emptyVertexArray_) glDeleteVertexArrays(1, &emptyVertexArray_);
    if (frameBuffer_) glDeleteBuffers(1, &frameBuffer_);
}

// =====================================================================================
// Start-up
// =====================================================================================

std::string Renderer::init(bool computeAvailable) {
    // Subsystems are initialised in order and the first non-empty error is returned; initialised_
    // is only set at the very end, so after any failure renderFrame returns at once.
    computeAvailable_ = computeAvailable;
    if (std::string error = spectrum_.init(); !error.empty()) return error;
    if (std::string error = scenes_.init(); !error.empty()) return error;
    if (std::string error = geometryA_.init(); !error.empty()) return error;
    std::optional<ShaderProgram> stars = buildProgram("shaders/particles.vert", "shaders/particles.frag");
    if (!stars) return "Programm shaders/particles.frag konnte nicht gebaut werden";
    starFlight_ = std::move(*stars);
    if (std::string error = post_.init(); !error.empty()) return error;
    if (std::string error = mandelbulb_.init(); !error.empty()) return error;
    if (std::string error = singularity_.init(); !error.empty()) return error;
    if (std::string error = particles_.init(computeAvailable); !error.empty()) return error;
    if (std::string error = ribbons_.init(); !error.empty()) return error;
    if (std::string error = slimeMould_.init(computeAvailable); !error.empty()) return error;
    if (std::string error = turing_.init(); !error.empty()) return error;
    if (std::string error = fluid_.init(computeAvailable); !error.empty()) return error;

    // Full-screen modes whose drawing exists get their program; the others show the star flight.
    for (const ModeInfo& mode : modeTable()) {
        // Modes without a fragment shader or not yet built keep a default program, which
        // drawMode's default branch treats as "star flight only".
        if (!mode.fragmentShader || !isModeBuilt(mode.id)) continue;
        std::optional<ShaderProgram> program = buildProgram("shaders/fullscreen.vert", mode.fragmentShader);
        if (!program) return std::string("Programm ") + mode.fragmentShader + " konnte nicht gebaut werden";
        modePrograms_[size_t(mode.id)] = std::move(*program);
    }

    glGenVertexArrays(1, &emptyVertexArray_);
    // The uniform buffer is only allocated here; its contents are written with glBufferSubData in
    // every frame before any draw.
    glGenBuffers(1, &frameBuffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, frameBuffer_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    textures_.create();
    initialised_ = true;
    return {};
}

void Renderer::resizeScene(int width, int height) {
    // Rebuilds the scene colour target and a matching depth texture, then hands the post-process
    // chain the scene's sizes, which also invalidates the afterglow history.
    scene_ = createRenderTarget(kSceneFormat, width, height);
    sceneDepth_ = Texture(GL_TEXTURE_2D);
    allocateTexture(sceneDepth_, GL_DEPTH_COMPONENT24, scene_.width, scene_.height);
    setTextureSampling(sceneDepth_, GL_NEAREST, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, sceneDepth_.id(), 0);
    // An incomplete framebuffer is only logged; initialisation and rendering carry on.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        logError("Szenen-Framebuffer mit Tiefenpuffer unvollständig");
    post_.resize(scene_.width, scene_.height);
}

// =====================================================================================
// The frame
// =====================================================================================

void Renderer::prepareFrameState(const FrameInput& input, int mode, int sceneWidth, int sceneHeight) {
    // The state is advanced before the block is built from it, so the block reflects this frame's
    // palette and accumulators.
    advanceFrameState(state_, input, mode);
    block_ = buildFrameBlock(state_, input, mode, sceneWidth, sceneHeight, history_);
}

void Renderer::renderFrame(const FrameInput& input, int outputWidth, int outputHeight) {
    // Nothing is drawn, timed or uploaded when init has not succeeded, a size is below 1 or the
    // analysis or settings pointer is missing.
    if (!initialised_ || outputWidth < 1 || outputHeight < 1 || !input.analysis || !input.settings) return;
    const Settings& settings = *input.settings;
    // An out-of-range mode setting is clamped to the first or last mode instead of indexing past
    // the program table.
    const int mode = std::clamp(settings.mode, 0, kModeCount - 1);
    const float dt = std::max(input.dt, 0.0f);
    outputAspect_ = float(outputWidth) / float(outputHeight);

    // The GPU time of an earlier frame is ready by now; this frame's measurement starts.
    gpuTimer_.collect();
    gpuTimer_.begin();
    passTimer_.collect();
    passTimer_.mark(0);

    // The automatic resolution scales the scene to keep the frame within its budget.
    AutoResolutionInput resolution;
    resolution.enabled = settings.auto_resolution;
    resolution.budgetMs = budgetMs_;
    resolution.mode = mode;
    resolution.dt = dt;
    // The GPU time fed to the resolution control comes from an earlier frame, since this frame's
    // measurement has only just begun.
    resolution.gpuMs = gpuTimer_.lastMs();
    std::string logText;
    resolutionFactor_ = autoResolution_.update(resolution, &logText);
    if (!logText.empty()) logInfo("{}", logText);
    const float scale = effectiveRenderScale(settings.render_scale, resolutionFactor_);
    const int sceneWidth = scaledSize(outputWidth, scale);
    const int sceneHeight = scaledSize(outputHeight, scale);
    // The scene (and with it the post-process targets and afterglow history) is rebuilt only when
    // the scaled size changes, e.g. on a step of the automatic resolution.
    if (!scene_.framebuffer || scene_.width != sceneWidth || scene_.height != sceneHeight)
        resizeScene(sceneWidth, sceneHeight);

    // Spectrum, waveform and history textures of this frame.
    textures_.upload(input, history_);

    // A new mode fades in from black.
    const bool entering = mode != previousMode_;
    if (entering) {
        // previousMode_ is −1 only on the very first frame, so the first mode shows at full
        // brightness; every later change restarts the fade at 0. The stateful families are told to
        // restart on every change, including the first.
        if (previousMode_ >= 0) modeFade_ = 0;
        previousMode_ = mode;
        scenes_.markRestart();
        particles_.markModeChange();
        slimeMould_.markRestart();
        turing_.markRestart();
        fluid_.markRestart();
    }
    modeFade_ = std::min(1.0f, modeFade_ + dt / kModeFadeSeconds);

    // The per-frame uniform block, shared by every program through binding 0.
    prepareFrameState(input, mode, sceneWidth, sceneHeight);
    // The kaleidoscope counter advances on every frame whatever the mode.
    advanceKaleidoscope(kaleidoscope_, dt, input.analysis->beat, input.analysis->drop);
    glBindBuffer(GL_UNIFORM_BUFFER, frameBuffer_);
    // The block is uploaded after prepareFrameState and bound to binding 0 before any program
    // runs, so every pass of this frame sees the same values.
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(FrameBlock), &block_);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, frameBuffer_);

    // Textures, a known GL state and the cleared scene target.
    textures_.bind(input.coverTexture);
    // The empty vertex array lets full-screen and instanced passes draw without attributes; it is
    // set before the mode draws because those passes rely on it.
    glBindVertexArray(emptyVertexArray_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.framebuffer);
    glViewport(0, 0, scene_.width, scene_.height);
    const GLfloat zero[4] = {0, 0, 0, 0};
    // The scene is cleared to zero because everything after it is blended additively onto it.
    glClearBufferfv(GL_COLOR, 0, zero);

    // The star flight, then the mode, both drawn additively.
    glEnable(GL_BLEND);
    // Additive blending (ONE, ONE) lets the star flight and the mode add their light onto each
    // other.
    glBlendFunc(GL_ONE, GL_ONE);
    if (block_.uCounts.w > 0) {
        glUseProgram(starFlight_.id());
        // Draws uCounts.w instances of six vertices each, two triangles per instance.
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, block_.uCounts.w);
    }
    drawMode(mode, input, entering);
    glDisable(GL_BLEND);
    passTimer_.mark(1);

    // Afterglow: the last picture fades under the new one.
    const float amount = findMode(mode).afterglow * settings.trails;
    const RenderTarget& picture = post_.applyAfterglow(scene_, amount, dt);
    passTimer_.mark(2);

    // Bloom from the bright parts.
    if (settings.bloom) post_.bloom(picture);
    passTimer_.mark(3);

    // Composite into the output framebuffer.
    CompositeParams params;
    params.bloomStrength = settings.bloom_strength;
    params.fade = modeFade_;
    params.beatFx = settings.beat_effects ? 1.0f : 0.0f;
    params.brightness = input.brightness;
    post_.composite(picture, settings.bloom, params, block_, textures_.black(), outputFramebuffer_, outputWidth,
                    outputHeight);
    // Unbinds the program after the composite; the final mark then closes the composite stage.
    glUseProgram(0);
    passTimer_.mark(4);

    // End of the GPU measurement.
    gpuTimer_.end();
}

void Renderer::drawMode(int mode, const FrameInput& input, bool entering) {
    switch (mode) {
        case 0:
        case 2:
        case 39: {
            SpectrumDrawInput draw;
            draw.analysis = input.analysis;
            draw.mirrored = input.settings->mirror_bars;
            draw.dt = input.dt;
            spectrum_.draw(mode, draw);
            break;
        }
        case 4:
        case 29:
        case 48:
        case 49:
        case 51: {
            SceneFrame frame;
            frame.analysis = input.analysis;
            frame.view = input.view;
            frame.time = input.time;
            frame.dt = input.dt;
            // Scene modes use the scene's own aspect, unlike the simulation grids below, which use
            // outputAspect_.
            frame.aspect = float(scene_.width) / float(scene_.height);
            frame.height = float(scene_.height);
            scenes_.draw(mode, frame);
            break;
        }
        case kMandelbulbMode: {
            MandelbulbInput bulb;
            bulb.analysis = input.analysis;
            bulb.dt = input.dt;
            bulb.time = input.time;
            bulb.viewYaw = input.view.yaw;
            bulb.viewPitch = input.view.pitch;
            bulb.zoom = input.view.zoom;
            mandelbulb_.draw(bulb, entering, input.analysis->highs, scene_);
            break;
        }
        case kSingularityMode: {
            SingularityDrawInput draw;
            draw.scene.analysis = input.analysis;
            draw.scene.dt = input.dt;
            draw.scene.time = input.time;
            draw.scene.viewYaw = input.view.yaw;
            draw.scene.viewPitch = input.view.pitch;
            draw.scene.zoom = input.view.zoom;
            draw.highs = input.analysis->highs;
            draw.mids = input.analysis->mids;
            singularity_.draw(draw, entering, scene_);
            break;
        }
        case 7:
        case 8:
        case 9:
        case 10:
        case 16:
        case 22:
        case 23:
        case 24:
        case 25: {
            ParticleFrameInput particles;
            particles.mode = mode;
            particles.analysis = input.analysis;
            // dt is clamped to non-negative for the particle, ribbon, slime, Turing and fluid
            // families; the spectrum, scene, Mandelbulb and singularity inputs receive it
            // unclamped.
            particles.dt = std::max(input.dt, 0.0f);
            particles.density = input.settings->particle_density;
            particles.aspect = float(scene_.width) / float(std::max(scene_.height, 1));
            particles_.frame(particles);
            // The empty vertex array is bound again after the particle frame so later passes draw
            // with it whatever that call left bound; the fluid branch does the same.
            glBindVertexArray(emptyVertexArray_);
            break;
        }
        case 26:
        case 27:
        case 32: {
            RibbonDrawInput ribbons;
            ribbons.density = input.settings->particle_density;
            ribbons.level = input.analysis->level;
            ribbons.pulse = input.analysis->beatPulse;
            ribbons.dt = std::max(input.dt, 0.0f);
            ribbons_.draw(mode, ribbons);
            break;
        }
        case kSlimeMouldMode: {
            SlimeMouldInput slime;
            slime.analysis = input.analysis;
            slime.dt = std::max(input.dt, 0.0f);
            slime.density = input.settings->particle_density;
            // The same flash value (uFx.x) that the composite uses for its flash terms.
            slime.dropFlash = block_.uFx.x;
            slime.outputAspect = outputAspect_;
            slimeMould_.frame(slime, scene_);
            break;
        }
        case kTuringMode: {
            TuringInput turing;
            turing.analysis = input.analysis;
            turing.dt = std::max(input.dt, 0.0f);
            turing.outputAspect = outputAspect_;
            turing_.frame(turing, scene_);
            break;
        }
        case 3:
        case 5:
        case 47:
            geometryA_.draw(mode, input.settings->particle_density);
            break;
        case 30:
        case 35:
        case 38: {
            FluidFrameInput fluid;
            fluid.mode = mode;
            fluid.analysis = input.analysis;
            fluid.dt = std::max(input.dt, 0.0f);
            fluid.aspect = outputAspect_;
            // The palette advanced by prepareFrameState earlier in this frame.
            fluid.palette = state_.palette.colors;
            fluid_.frame(fluid, scene_);
            glBindVertexArray(emptyVertexArray_);
            break;
        }
        default: {
            // Full-screen modes: one triangle with the mode's own program. Modes without a built
            // program show the star flight alone.
            const ShaderProgram& program = modePrograms_[size_t(mode)];
            // Without a built program nothing is drawn here and only the star flight remains in
            // the scene.
            if (!program) break;
            glUseProgram(program.id());
            // Only the kaleidoscope takes an extra uniform: x is 1 when a cover texture is given,
            // followed by the mirror counts now and before and the blend between them.
            if (mode == kKaleidoscopeMode)
                glProgramUniform4f(program.id(), uniformLocation(program, 0), input.coverTexture ? 1.0f : 0.0f,
                                   kaleidoscope_.mirrorsNow, kaleidoscope_.mirrorsBefore, kaleidoscope_.blend);
            drawFullScreenTriangle();
            break;
        }
    }
}

// Visual engine: turns one FrameInput per frame into the finished picture. The current mode draws
// into an HDR scene target at the render scale; afterglow, bloom and the composite follow at the
// output size. Knows modes only through the mode registry and a switch on the mode id. GL thread only.
#pragma once

#include <array>
#include <string>

#include "render/AmbilightReadback.h"
#include "render/AnalysisTextures.h"
#include "render/AutoResolution.h"
#include "render/FrameBlock.h"
#include "render/FrameInput.h"
#include "render/FrameUniforms.h"
#include "render/GlObjects.h"
#include "render/GpuTimer.h"
#include "render/ModeRegistry.h"
#include "render/PassTimer.h"
#include "render/PostProcess.h"
#include "render/modes/FluidSim.h"
#include "render/modes/GeometryModesA.h"
#include "render/modes/KaleidoscopeCounter.h"
#include "render/modes/MandelbulbPass.h"
#include "render/modes/ParticleSystem.h"
#include "render/modes/RibbonModes.h"
#include "render/modes/SceneModes.h"
#include "render/modes/SingularityPass.h"
#include "render/modes/SlimeMould.h"
#include "render/modes/SpectrumModes.h"
#include "render/modes/TuringPatterns.h"

class Renderer {
public:
    Renderer() = default;
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds every program and resource; empty on success, else the reason (already logged).
    // `computeAvailable`: the context is OpenGL 4.3 or newer.
    std::string init(bool computeAvailable);

    // One frame into the output framebuffer; nothing happens when a size is below 1.
    void renderFrame(const FrameInput& input, int outputWidth, int outputHeight);

    // Milliseconds per frame the automatic resolution aims at; 0 switches it off.
    void setFrameBudgetMs(float ms) { budgetMs_ = ms; }
    // 0 = the window; the video export sets its own framebuffer for the duration of an export.
    void setOutputFramebuffer(GLuint framebuffer) { outputFramebuffer_ = framebuffer; }

    float lastGpuMs() const { return gpuTimer_.lastMs(); }
    // The GPU time of each stage of a recent frame (mode, afterglow, bloom, composite).
    const PassTimes& lastPassMs() const { return passTimer_.last(); }
    const Palette& palette() const { return state_.palette; }
    AmbilightReadback& ambilight() { return ambilight_; }

    // For measurements and tests.
    const FrameBlock& frameBlock() const { return block_; }
    const RenderTarget& sceneTarget() const { return scene_; }
    const PostProcess& postProcess() const { return post_; }
    float resolutionFactor() const { return resolutionFactor_; }
    const KaleidoscopeCounter& kaleidoscope() const { return kaleidoscope_; }
    const MandelbulbPass& mandelbulb() const { return mandelbulb_; }
    const SingularityPass& singularity() const { return singularity_; }
    ParticleSystem& particles() { return particles_; }
    const RibbonModes& ribbons() const { return ribbons_; }
    SlimeMould& slimeMould() { return slimeMould_; }
    TuringPatterns& turing() { return turing_; }
    FluidSim& fluid() { return fluid_; }
    bool computeAvailable() const { return computeAvailable_; }

    // The CPU part of a frame (block, accumulators, palette) without any GL call.
    void prepareFrameState(const FrameInput& input, int mode, int sceneWidth, int sceneHeight);

private:
    void resizeScene(int width, int height);
    // `entering`: the first frame of this mode after a change; families with state start afresh.
    void drawMode(int mode, const FrameInput& input, bool entering);

    bool computeAvailable_ = false;
    bool initialised_ = false;
    GLuint outputFramebuffer_ = 0;
    float budgetMs_ = 0;

    GLuint emptyVertexArray_ = 0;
    GLuint frameBuffer_ = 0;  // the FrameBlock uniform buffer
    FrameBlock block_;
    FrameState state_;
    HistoryRing history_;
    AnalysisTextures textures_;

    RenderTarget scene_;
    Texture sceneDepth_;
    PostProcess post_;
    ShaderProgram starFlight_;
    std::array<ShaderProgram, kModeCount> modePrograms_;  // full-screen modes by id
    SpectrumModes spectrum_;
    SceneModes scenes_;                 // tunnel, terrain, rain pond, light bloom, jellyfish sea
    GeometryModesA geometryA_;          // horizon, galaxy, sunflower
    KaleidoscopeCounter kaleidoscope_;  // kept across mode changes
    MandelbulbPass mandelbulb_;
    SingularityPass singularity_;
    ParticleSystem particles_;
    RibbonModes ribbons_;  // Hopf fibration, light ribbons, Bézier curves
    SlimeMould slimeMould_;
    TuringPatterns turing_;
    FluidSim fluid_;  // Fluid, Kymatik, Tintentropfen

    GpuTimer gpuTimer_;
    PassTimer passTimer_;
    AutoResolution autoResolution_;
    float resolutionFactor_ = 1;
    AmbilightReadback ambilight_;

    int previousMode_ = -1;
    float modeFade_ = 1;
    // Simulation grids take their widths from the output's aspect: the scaled scene's rounding
    // would change them (and restart the simulation) on a step of the automatic resolution.
    float outputAspect_ = 1;
};

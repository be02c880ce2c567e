// One renderer for a whole gl test suite (building every program takes seconds on the software
// rasteriser) and the demo-signal frame loop the mode tests drive it with.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DemoFeed.h"
#include "GlReadback.h"
#include "ModeTestSupport.h"
#include "platform/PngFile.h"
#include "render/Renderer.h"
#include "settings/Settings.h"

// A test base whose suite shares `renderer_`; `initError_` is empty when it started.
template <class Base>
class SharedRendererSuite : public Base {
protected:
    static void SetUpTestSuite() {
        renderer_ = std::make_unique<Renderer>();
        initError_ = renderer_->init(contextHasCompute());
    }
    static void TearDownTestSuite() { renderer_.reset(); }
    static inline std::unique_ptr<Renderer> renderer_;
    static inline std::string initError_;
};

// Runs `frames` demo frames of 1/fps seconds into `output`; returns the picture of the last one.
inline std::vector<uint8_t> runDemoFrames(Renderer& renderer, DemoFeed& feed, FrameInput& input,
                                          const RenderTarget& output, int frames, double& time, int fps) {
    for (int i = 0; i < frames; ++i) {
        input.time = time;
        time += 1.0 / fps;
        feed.step(input);
        renderer.renderFrame(input, output.width, output.height);
    }
    return readRgba8(output);
}

// Two seconds of the demo signal at 320 x 180 in `mode`, then a third of a second more: the picture
// is not black, changes between the two moments and comes from a finite scene; a few frames at an
// odd size and at 1 x 1 keep the scene finite. The later picture goes to the review folder as
// `file`.png.
inline void expectLivelyFinitePicture(Renderer& renderer, int mode, const char* file, float density = 0.6f) {
    constexpr int kFps = 30, kWidth = 320, kHeight = 180;
    Settings settings;
    settings.mode = mode;
    settings.cover_colors = false;
    settings.particle_density = density;
    DemoFeed feed(kFps);
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / kFps;
    double time = 0;

    RenderTarget output = createRenderTarget(GL_RGBA8, kWidth, kHeight);
    renderer.setOutputFramebuffer(output.framebuffer);
    runDemoFrames(renderer, feed, input, output, 2 * kFps, time, kFps);
    const std::vector<uint8_t> first = readRgba8(output);
    const std::vector<uint8_t> later = runDemoFrames(renderer, feed, input, output, kFps / 3, time, kFps);
    EXPECT_EQ(writePngFile(reviewDir() / (std::string(file) + pathSuffix() + ".png"), kWidth, kHeight,
                           flipRows(later, kWidth, kHeight)),
              "");
    EXPECT_GT(meanLuma(later), 4.0) << file;
    EXPECT_GT(meanDifference(first, later), 0.5) << file;
    const SceneStats stats = sceneStats(renderer.sceneTarget());
    EXPECT_TRUE(stats.finite) << file;
    EXPECT_GT(stats.brightest, 0.2f) << file;

    for (const auto& [w, h] : {std::pair{321, 181}, std::pair{1, 1}}) {
        RenderTarget small = createRenderTarget(GL_RGBA8, w, h);
        renderer.setOutputFramebuffer(small.framebuffer);
        runDemoFrames(renderer, feed, input, small, 3, time, kFps);
        EXPECT_TRUE(sceneStats(renderer.sceneTarget()).finite) << file << " at " << w << "x" << h;
    }
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// One renderer for a whole gl test suite (building every program takes seconds on the software
// rasteriser) and the demo-signal frame loop the mode tests drive it with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DemoFeed.h"
#include "ModeTestSupport.h"
#include "render/Renderer.h"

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

// The ambilight on a real picture: a mode draws the demo signal into the window of an OpenGL
// context (Mesa llvmpipe under Xvfb), the edge read-back captures it, and the frame layout around
// the picture lights its LEDs.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/MusicAnalysis.h"
#include "audio/AudioSource.h"
#include "audio/DemoSignal.h"
#include "light/Ambilight.h"
#include "render/GlContext.h"
#include "render/Renderer.h"
#include "settings/Settings.h"

namespace {

// Each frame feeds 1/60 s of demo samples and uses the same step as dt.
constexpr int kFps = 60;

TEST(AmbilightGl, ARealModesEdgeLightsTheLeds) {
    GlContext context;
    ASSERT_TRUE(context.ok()) << "no OpenGL context (is DISPLAY set?)";
    Renderer renderer;
    // init returns an empty string on success, whether or not compute is available.
    ASSERT_EQ(renderer.init(context.computeAvailable()), "");
    Settings settings;
    settings.mode = 0;
    settings.cover_colors = false;

    AudioSource source;
    DemoSignal demo;
    MusicAnalysis analysis;
    AnalysisSettings analysisSettings;
    // One frame's worth of samples is kDemoSampleRate / kFps; left and right are copies of the
    // same size.
    std::vector<float> mono(kDemoSampleRate / kFps), left = mono, right = mono;

    AmbilightReadback& edges = renderer.ambilight();
    light::AmbilightLayout layout;
    // 10 + 10 + 15 + 15 = 50 LEDs, the count passed at 687, giving 150 RGB bytes.
    layout.shape = int(light::AmbilightShape::Frame);
    layout.sideLeft = layout.sideRight = 10;
    layout.sideTop = layout.sideBottom = 15;
    light::AmbilightState state;
    std::vector<uint8_t> rgb;
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / kFps;
    // 120 frames make two seconds of demo signal for the analysis and smoothing to build up.
    for (int frame = 0; frame < 2 * kFps; ++frame) {
        // Samples go in chunks of at most kMaxWriteFrames, and the last chunk takes whatever
        // remains.
        for (size_t at = 0; at < mono.size(); at += kMaxWriteFrames) {
            const size_t n = std::min<size_t>(kMaxWriteFrames, mono.size() - at);
            demo.render(std::span(mono).subspan(at, n), std::span(left).subspan(at, n),
                        std::span(right).subspan(at, n));
            writeFrames(source, std::span(mono).subspan(at, n), std::span(left).subspan(at, n),
                        std::span(right).subspan(at, n), true);
        }
        input.time = double(frame) / kFps;
        input.analysis = &analysis.run(source, analysisSettings, input.dt);
        renderer.renderFrame(input, 64, 64);  // into the window, as the program draws
        edges.capture(64, 64);
        const light::EdgeImage image{edges.imageWidth(), edges.imageHeight(), edges.image()};
        light::renderAmbilight(state, image, *input.analysis, 50, layout, 1.0f, 0.0f, input.dt, rgb);
    }
    ASSERT_FALSE(edges.image().empty());
    // A 64-pixel-wide window yields an edge image 32 pixels wide.
    EXPECT_EQ(edges.imageWidth(), 32);
    ASSERT_EQ(rgb.size(), 150u);
    int lit = 0;
    // An LED counts as lit when any channel exceeds 8, and at least half must be lit.
    for (size_t i = 0; i < rgb.size(); i += 3) lit += std::max({rgb[i], rgb[i + 1], rgb[i + 2]}) > 8;
    EXPECT_GE(lit, 25) << "of 50 LEDs";
    edges.release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

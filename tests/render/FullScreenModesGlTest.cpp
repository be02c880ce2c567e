// The full-screen modes on a real context, one renderer per family: each draws the demo signal
// visibly, changes between two moments and keeps its scene finite, also at an odd size with a centre
// pixel and at 1 × 1. Review pictures go to <build>/review/render/.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DemoFeed.h"
#include "GlReadback.h"
#include "ModeTestSupport.h"
#include "SharedRenderer.h"
#include "platform/PngFile.h"
#include "render/Renderer.h"
#include "settings/Settings.h"

namespace {

// Sets both the demo feed's rate and each frame's dt.
constexpr int kFps = 30;

// A mode number and the file-name stem of its review picture.
struct ModeCase {
    int mode;
    const char* file;
};

// Shares one renderer across the cases; initError_ and renderer_ come from SharedRendererSuite.
class FullScreenModes : public SharedRendererSuite<::testing::TestWithParam<ModeCase>> {};

TEST_P(FullScreenModes, DrawTheDemoSignalVisiblyAndFinitely) {
    const ModeCase& c = GetParam();
    ASSERT_EQ(initError_, "");
    Renderer& renderer = *renderer_;
    Settings settings;
    settings.mode = c.mode;
    settings.cover_colors = false;
    DemoFeed feed(kFps);
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / kFps;
    double time = 0;

    RenderTarget output = createRenderTarget(GL_RGBA8, 320, 180);
    renderer.setOutputFramebuffer(output.framebuffer);
    // Two seconds of warm-up at 320 × 180, then a third of a second later, so that the two
    // read-backs can be compared.
    runDemoFrames(renderer, feed, input, output, 2 * kFps, time, kFps);
    const std::vector<uint8_t> first = readRgba8(output);
    const std::vector<uint8_t> later = runDemoFrames(renderer, feed, input, output, kFps / 3, time, kFps);
    // writePngFile reports success as an empty string, and flipRows turns GL's bottom-up rows into
    // top-down ones for the file.
    EXPECT_EQ(
        writePngFile(reviewDir() / (std::string(c.file) + pathSuffix() + ".png"), 320, 180, flipRows(later, 320, 180)),
        "");
    // A mean luma above 8 counts as visible, and a mean difference above 1 between the two moments
    // counts as changing.
    EXPECT_GT(meanLuma(later), 8.0) << c.file;
    EXPECT_GT(meanDifference(first, later), 1.0) << c.file;
    // Checked on the HDR scene target rather than the RGBA8 output, so non-finite values are not
    // hidden by clamping.
    const SceneStats stats = sceneStats(renderer.sceneTarget());
    EXPECT_TRUE(stats.finite) << c.file;
    EXPECT_GT(stats.brightest, 0.2f) << c.file;

    // An odd size puts a pixel on the centre; 1 × 1 is the smallest scene.
    for (const auto& [w, h] : {std::pair{321, 181}, std::pair{1, 1}}) {
        RenderTarget small = createRenderTarget(GL_RGBA8, w, h);
        renderer.setOutputFramebuffer(small.framebuffer);
        runDemoFrames(renderer, feed, input, small, 3, time, kFps);
        EXPECT_TRUE(sceneStats(renderer.sceneTarget()).finite) << c.file << " at " << w << "x" << h;
    }
    // Detaches this test's target so that later tests on the shared renderer draw elsewhere.
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each case becomes its own test, so one failing mode does not hide the others.
INSTANTIATE_TEST_SUITE_P(NatureAndAbstract, FullScreenModes,
                         ::testing::Values(ModeCase{6, "mode06-nebula"}, ModeCase{17, "mode17-plasma"},
                                           ModeCase{19, "mode19-aurora"}, ModeCase{21, "mode21-water"},
                                           ModeCase{36, "mode36-planetarium"}, ModeCase{40, "mode40-ferrofluid"},
                                           ModeCase{45, "mode45-cloud-flight"}, ModeCase{50, "mode50-campfire"},
                                           ModeCase{46, "mode46-kaleidoscope"}));
INSTANTIATE_TEST_SUITE_P(Retro, FullScreenModes,
                         ::testing::Values(ModeCase{18, "mode18-jarvis"}, ModeCase{28, "mode28-hifi"},
                                           ModeCase{37, "mode37-light-organ"}, ModeCase{43, "mode43-plasmaball"},
                                           ModeCase{44, "mode44-lavalamp"}));

}  // namespace

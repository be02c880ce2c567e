// The ribbon modes on a real context: the programs build cleanly with their uniforms at the table's
// locations; Hopf fibration, light ribbons and Bézier curves draw the demo signal visibly, change
// between two moments and keep the scene finite; the curves are mirrored; the Hopf phase turns only
// while its mode runs. Review pictures go to <build>/review/render/.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoFeed.h"
#include "GlReadback.h"
#include "ModeTestSupport.h"
#include "SharedRenderer.h"
#include "platform/PngFile.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"
#include "settings/Settings.h"

namespace {

// Each frame's dt is 1/kFps, so 2 * kFps frames are two seconds of demo signal and kFps / 3 frames
// are a third of a second.
constexpr int kFps = 30;
constexpr int kWidth = 320, kHeight = 180;

// The buffer is at least one byte, so an empty log still leaves glGetShaderInfoLog room for its
// terminator. The string is then cut at the first NUL so no trailing zeros reach the comparison.
std::string infoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(std::max(1, length)), '\0');
    glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    log.resize(std::char_traits<char>::length(log.c_str()));
    return log;
}

// Takes the log by value so it can lowercase it in place and match "error" in any case. The cast
// to unsigned char keeps tolower defined for bytes above 127.
bool mentionsError(std::string log) {
    for (char& c : log) c = char(std::tolower(static_cast<unsigned char>(c)));
    return log.find("error") != std::string::npos;
}

TEST(RibbonPrograms, BuildWithoutErrorsAndKeepTheirUniformLocations) {
    struct ProgramCase {
        const char* vertex;
        int uniforms;
    };
    // The single fragment stage is compiled once and linked with each of the three vertex stages
    // in turn.
    std::optional<CompiledStage> fragment = compileShader(ShaderStage::Fragment, "shaders/ribbon.frag");
    ASSERT_TRUE(fragment);
    EXPECT_FALSE(mentionsError(infoLog(fragment->id()))) << infoLog(fragment->id());
    for (const ProgramCase& c : {ProgramCase{"shaders/hopf.vert", 3}, ProgramCase{"shaders/ribbons.vert", 2},
                                 ProgramCase{"shaders/bezier.vert", 3}}) {
        std::optional<CompiledStage> vertex = compileShader(ShaderStage::Vertex, c.vertex);
        ASSERT_TRUE(vertex) << c.vertex;
        EXPECT_FALSE(mentionsError(infoLog(vertex->id()))) << c.vertex << ": " << infoLog(vertex->id());
        std::optional<ShaderProgram> program = linkProgram({&*vertex, &*fragment}, c.vertex, false);
        ASSERT_TRUE(program) << c.vertex;
        // Every uniform of the table is used by the shader and reachable through its location.
        for (int k = 0; k < c.uniforms; ++k) EXPECT_NE(uniformLocation(*program, k), -1) << c.vertex << " " << k;
        // Asking one index past the mode's count must give −1. This pins the table length: 3 for
        // Hopf and Bézier, 2 for the light ribbons.
        EXPECT_EQ(uniformLocation(*program, c.uniforms), -1) << c.vertex;
    }
    // Checked once after all compiles and links, so a GL error left by any of them still fails the
    // test.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

struct RibbonCase {
    int mode;
    const char* file;
};

// Runs each mode of the parameter list on the suite's shared renderer. Every test first requires
// initError_ to be empty before it touches renderer_.
class RibbonModes : public SharedRendererSuite<::testing::TestWithParam<RibbonCase>> {};

// Left-right asymmetry of the scene: 0 for a picture mirrored about its centre column.
double asymmetry(const std::vector<float>& hdr, int width, int height) {
    // Compares only the three colour channels of the RGBA floats, each pixel against the pixel at
    // width − 1 − x in the same row. The sum of differences is divided by the total brightness, so
    // a uniformly brighter scene gives the same figure. The floor of 1e-9 keeps a black scene at 0
    // instead of dividing by zero.
    double difference = 0, sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const float a = hdr[size_t((y * width + x) * 4 + c)];
                const float b = hdr[size_t((y * width + (width - 1 - x)) * 4 + c)];
                difference += std::abs(a - b);
                sum += a;
            }
    return difference / std::max(sum, 1e-9);
}

TEST_P(RibbonModes, DrawTheDemoSignalVisiblyAndFinitely) {
    const RibbonCase& c = GetParam();
    ASSERT_EQ(initError_, "");
    Renderer& renderer = *renderer_;
    Settings settings;
    settings.mode = c.mode;
    // Cover colours and particles are off, so only the ribbon mode itself shapes the scene.
    settings.cover_colors = false;
    settings.particles = false;
    DemoFeed feed(kFps);
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / kFps;
    double time = 0;

    RenderTarget output = createRenderTarget(GL_RGBA8, kWidth, kHeight);
    renderer.setOutputFramebuffer(output.framebuffer);
    // Two seconds of warm-up come before the first picture, so the comparison is not made over the
    // mode's opening frames.
    runDemoFrames(renderer, feed, input, output, 2 * kFps, time, kFps);
    const std::vector<uint8_t> first = readRgba8(output);
    // A third of a second later, 10 frames at 30 fps, the picture must differ from the first one
    // by more than 0.5 on average.
    const std::vector<uint8_t> later = runDemoFrames(renderer, feed, input, output, kFps / 3, time, kFps);
    EXPECT_EQ(writePngFile(reviewDir() / (std::string(c.file) + pathSuffix() + ".png"), kWidth, kHeight,
                           flipRows(later, kWidth, kHeight)),
              "");
    EXPECT_GT(meanLuma(later), 4.0) << c.file;
    EXPECT_GT(meanDifference(first, later), 0.5) << c.file;
    const std::vector<float> scene = readFloat(renderer.sceneTarget());
    const SceneStats stats = sceneStats(renderer.sceneTarget());
    EXPECT_TRUE(stats.finite) << c.file;
    EXPECT_GT(stats.brightest, 0.2f) << c.file;
    // Every Bézier curve is drawn twice, mirrored left-right; the other modes are not symmetric.
    const double mirrored = asymmetry(scene, renderer.sceneTarget().width, renderer.sceneTarget().height);
    // Mode 32 is the Bézier case in the instantiation below; only it is expected near 0.
    if (c.mode == 32)
        EXPECT_LT(mirrored, 0.15) << c.file;
    else
        EXPECT_GT(mirrored, 0.3) << c.file;

    // An odd size one pixel larger each way and the smallest possible output, three frames each.
    // Only the finiteness of the scene is checked at these sizes.
    for (const auto& [w, h] : {std::pair{321, 181}, std::pair{1, 1}}) {
        RenderTarget small = createRenderTarget(GL_RGBA8, w, h);
        renderer.setOutputFramebuffer(small.framebuffer);
        runDemoFrames(renderer, feed, input, small, 3, time, kFps);
        EXPECT_TRUE(sceneStats(renderer.sceneTarget()).finite) << c.file << " at " << w << "x" << h;
    }
    // Framebuffer 0 points the renderer back at the default framebuffer before the local render
    // targets go out of scope.
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each mode number is paired with the file name its review picture is written under.
INSTANTIATE_TEST_SUITE_P(Ribbons, RibbonModes,
                         ::testing::Values(RibbonCase{26, "mode26-hopf"}, RibbonCase{27, "mode27-light-ribbons"},
                                           RibbonCase{32, "mode32-bezier"}));

TEST(RibbonPhase, TurnsOnlyWhileTheHopfFibrationRuns) {
    // Uses a renderer of its own rather than the shared one, so the phase is checked from its
    // starting value of 0.
    Renderer renderer;
    ASSERT_EQ(renderer.init(contextHasCompute()), "");
    Settings settings;
    settings.particles = false;
    DemoFeed feed(kFps);
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / kFps;
    double time = 0;
    RenderTarget output = createRenderTarget(GL_RGBA8, 64, 36);
    renderer.setOutputFramebuffer(output.framebuffer);
    // The feed and time keep advancing across calls, so each call continues the same signal under
    // the newly chosen mode.
    const auto run = [&](int mode, int frames) {
        settings.mode = mode;
        runDemoFrames(renderer, feed, input, output, frames, time, kFps);
        return renderer.ribbons().hopfPhase();
    };
    // Slowest and fastest step: (0.05 .. 0.75) per second.
    const float minStep = 0.05f / kFps, maxStep = 0.75f / kFps;

    // Ten light-ribbon frames must leave the phase at exactly its initial 0.
    EXPECT_EQ(run(27, 10), 0.0f);
    const float afterHopf = run(26, 10);
    EXPECT_GE(afterHopf, 10 * minStep * 0.999f);
    EXPECT_LE(afterHopf, 10 * maxStep * 1.001f);
    // Bézier frames and then light-ribbon frames must leave the phase bit-for-bit where the Hopf
    // frames left it.
    EXPECT_EQ(run(32, 10), afterHopf);
    EXPECT_EQ(run(27, 5), afterHopf);
    // Coming back continues from where it stood.
    const float again = run(26, 5);
    EXPECT_GE(again, afterHopf + 5 * minStep * 0.999f);
    EXPECT_LE(again, afterHopf + 5 * maxStep * 1.001f);
    // A frame without time holds it.
    input.dt = 0;
    // Exact equality: with dt 0 the two Hopf frames add nothing at all.
    EXPECT_EQ(run(26, 2), again);
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

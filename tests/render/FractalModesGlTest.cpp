// The fractal modes and the singularity on a real context: each draws the demo signal visibly,
// changes between two moments and keeps its scene finite (also at an odd size); the bulb renders at
// 60 % into its own target; the CPU estimate matches the shader's on a table of points; the
// singularity's shadow stays dark inside its bright photon ring. Review pictures go to
// <build>/review/render/.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DemoFeed.h"
#include "GlReadback.h"
#include "ModeTestSupport.h"
#include "SharedRenderer.h"
#include "analysis/AnalysisFrame.h"
#include "platform/PngFile.h"
#include "render/Assets.h"
#include "render/PostProcess.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"
#include "render/modes/MandelbulbEstimate.h"
#include "settings/Settings.h"

namespace {

constexpr int kFps = 30;

struct ModeCase {
    int mode;
    const char* file;
};

// One renderer for the whole suite, fed with the demo signal.
class FractalModes : public SharedRendererSuite<::testing::TestWithParam<ModeCase>> {};

struct DemoRun {
    Settings settings;
    DemoFeed feed{kFps};
    FrameInput input;
    double time = 0;

    explicit DemoRun(int mode) {
        settings.mode = mode;
        settings.cover_colors = false;
        input.settings = &settings;
        input.dt = 1.0f / kFps;
    }
    // Binds the given output on every call, so one run can move between targets (the odd size
    // below) while its time and feed carry on. input.time is taken before time advances, so the
    // first frame renders at 0 and 60 frames leave time at about 2.0. Only the last frame's pixels
    // are read back, after all `count` renders.
    std::vector<uint8_t> frames(Renderer& renderer, const RenderTarget& output, int count) {
        renderer.setOutputFramebuffer(output.framebuffer);
        for (int i = 0; i < count; ++i) {
            input.time = time;
            time += 1.0 / kFps;
            feed.step(input);
            renderer.renderFrame(input, output.width, output.height);
        }
        return readRgba8(output);
    }
};

// Both pictures come from one continuous run of the same mode, so `later` is ten frames after
// `first`. Their difference therefore measures motion within the mode, not a restart.
TEST_P(FractalModes, DrawTheDemoSignalVisiblyAndFinitely) {
    const ModeCase& c = GetParam();
    ASSERT_EQ(initError_, "");
    Renderer& renderer = *renderer_;
    DemoRun run(c.mode);
    RenderTarget output = createRenderTarget(GL_RGBA8, 320, 180);
    // 2 * kFps is 60 frames, two seconds of demo signal; the next call adds kFps / 3, ten frames.
    const std::vector<uint8_t> first = run.frames(renderer, output, 2 * kFps);
    const std::vector<uint8_t> later = run.frames(renderer, output, kFps / 3);
    EXPECT_EQ(
        writePngFile(reviewDir() / (std::string(c.file) + pathSuffix() + ".png"), 320, 180, flipRows(later, 320, 180)),
        "");
    EXPECT_GT(meanLuma(later), 8.0) << c.file;
    EXPECT_GT(meanDifference(first, later), 1.0) << c.file;
    const SceneStats stats = sceneStats(renderer.sceneTarget());
    EXPECT_TRUE(stats.finite) << c.file;
    EXPECT_GT(stats.brightest, 0.2f) << c.file;

    // An odd size puts a pixel on the centre of the picture.
    RenderTarget odd = createRenderTarget(GL_RGBA8, 321, 181);
    // Only the scene's finiteness is checked at the odd size; the run's clock and feed simply
    // continue from the 320x180 frames.
    run.frames(renderer, odd, 3);
    EXPECT_TRUE(sceneStats(renderer.sceneTarget()).finite) << c.file << " at 321x181";
    // The renderer outlives this test, so its output is reset to framebuffer 0 before `output` and
    // `odd` go out of scope.
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each case pairs a mode number with the stem of its review picture; pathSuffix() is appended to
// the stem before ".png".
INSTANTIATE_TEST_SUITE_P(Fractals, FractalModes,
                         ::testing::Values(ModeCase{12, "mode12-mandelbulb"}, ModeCase{13, "mode13-julia4d"},
                                           ModeCase{14, "mode14-menger-flight"},
                                           ModeCase{34, "mode34-mandelbox-flight"}, ModeCase{15, "mode15-apollonian"},
                                           ModeCase{20, "mode20-singularity"}));

class FractalDetails : public SharedRendererSuite<::testing::Test> {};

TEST_F(FractalDetails, EveryNewProgramBuilds) {
    const std::pair<const char*, const char*> programs[] = {
        {"shaders/fullscreen.vert", "shaders/julia4d.frag"},
        {"shaders/fullscreen.vert", "shaders/menger_flight.frag"},
        {"shaders/fullscreen.vert", "shaders/mandelbox_flight.frag"},
        {"shaders/fullscreen.vert", "shaders/apollonian.frag"},
        {"shaders/fullscreen.vert", "shaders/mandelbulb.frag"},
        {"shaders/fullscreen.vert", "shaders/singularity_sky.frag"},
        {"shaders/fullscreen.vert", "shaders/singularity_lens.frag"},
        {"shaders/fullscreen.vert", "shaders/singularity_particles.frag"},
        {"shaders/singularity_points.vert", "shaders/singularity_points.frag"},
        {"shaders/singularity_sheet.vert", "shaders/singularity_sheet.frag"}};
    // The fragment path is streamed into the failure message, so a failing build names the shader.
    for (const auto& [vertex, fragment] : programs) EXPECT_TRUE(buildProgram(vertex, fragment)) << fragment;
}

// The bulb's target is 60 % of the output, rounded: 1280x720 gives 768x432, and 321x181 gives
// 192.6 and 108.6, which become 193x109. The scene itself keeps the output width.
TEST_F(FractalDetails, TheBulbRendersAtSixtyPercentOfTheScene) {
    ASSERT_EQ(initError_, "");
    DemoRun run(12);
    run.settings.auto_resolution = false;
    for (const auto& [w, h, bw, bh] : {std::array{1280, 720, 768, 432}, std::array{321, 181, 193, 109}}) {
        RenderTarget output = createRenderTarget(GL_RGBA8, w, h);
        const std::vector<uint8_t> picture = run.frames(*renderer_, output, 2);
        EXPECT_EQ(renderer_->mandelbulb().target().width, bw);
        EXPECT_EQ(renderer_->mandelbulb().target().height, bh);
        EXPECT_EQ(renderer_->sceneTarget().width, w);
        EXPECT_GT(meanLuma(picture), 4.0) << w << "x" << h << ": the blit fills the scene";
    }
    renderer_->setOutputFramebuffer(0);
}

// The shader's estimate evaluated for a table of points, one pixel each, read back as floats.
TEST_F(FractalDetails, TheCpuEstimateMatchesTheShaders) {
    // The picture's main is renamed so that bulbDistance and its helpers compile unchanged beside
    // a new main that evaluates one point per pixel. "void main()" is 11 characters, so exactly
    // that signature is replaced.
    std::string body(assetText("shaders/mandelbulb.frag"));
    const size_t main = body.find("void main()");
    ASSERT_NE(main, std::string::npos);
    body.replace(main, 11, "void pictureMain()");
    body += R"(
layout(location = 8) uniform vec4 uPoints[48];
void main() {
    vec4 trap;
    fragColor = vec4(bulbDistance(uPoints[int(gl_FragCoord.x)].xyz, 7, trap), 0.0, 0.0, 1.0);
}
)";
    std::optional<CompiledStage> vertex = compileShader(ShaderStage::Vertex, "shaders/fullscreen.vert");
    std::optional<CompiledStage> fragment = compileShaderSource(ShaderStage::Fragment, "estimate strip", body);
    ASSERT_TRUE(vertex && fragment);
    std::optional<ShaderProgram> program = linkProgram({&*vertex, &*fragment}, "estimate strip", false);
    ASSERT_TRUE(program);

    // kPoints must match both the uPoints[48] array in the appended source and the strip's width.
    constexpr int kPoints = 48;
    std::vector<Vec3> points;
    for (int i = 0; i < kPoints; ++i) {
        // Directions on a golden spiral at radii from inside the bulb to well outside it; the first
        // ones on the axis and at the origin, where acos and the radius need their guards.
        const float z = 1 - 2 * (float(i) + 0.5f) / kPoints;
        // The circle's radius at height z on the unit sphere; the max keeps sqrt from a slightly
        // negative argument when z*z rounds above 1.
        const float ring = std::sqrt(std::max(0.0f, 1 - z * z));
        const float a = 2.39996f * float(i);
        // fmod gives a value in [0, 1), so radii span 0.4 to 2.6. For example, i = 3 gives 1.11,
        // then 0.11, then a radius of 0.642.
        const float radius = 0.4f + 2.2f * std::fmod(0.37f * float(i), 1.0f);
        points.push_back(Vec3{ring * std::cos(a), ring * std::sin(a), z} * radius);
    }
    points[0] = {0, 0, 1.5f};
    points[1] = {0, 0, -2.5f};
    points[2] = {0, 0, 0};
    std::vector<float> packed;
    // Each point is padded to a vec4 with w 0 to match the uniform array's layout.
    for (Vec3 p : points) packed.insert(packed.end(), {p.x, p.y, p.z, 0});

    // A 48x1 RGBA32F strip keeps each distance at float precision. Pixel i has gl_FragCoord.x = i
    // + 0.5, and int() turns that into i.
    RenderTarget strip = createRenderTarget(GL_RGBA32F, kPoints, 1);
    const BulbShape shapes[] = {{8, 0, {}}, {5.3f, 0.45f, {0.3f, -0.2f, 0.35f}}, {2.5f, 0.9f, {-0.42f, 0.1f, 0}}};
    for (const BulbShape& shape : shapes) {
        glProgramUniform4f(program->id(), uniformLocation(*program, 4), shape.power, shape.juliaShare, 0, 0);
        glProgramUniform4f(program->id(), uniformLocation(*program, 5), shape.julia.x, shape.julia.y, shape.julia.z, 1);
        // The whole array goes through the location of its first element.
        glProgramUniform4fv(program->id(), uniformLocation(*program, 8), kPoints, packed.data());
        glBindFramebuffer(GL_FRAMEBUFFER, strip.framebuffer);
        glViewport(0, 0, kPoints, 1);
        // With blending off, the distance is written as computed rather than mixed with what the
        // strip held from the previous shape.
        glDisable(GL_BLEND);
        glUseProgram(program->id());
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        drawFullScreenTriangle();
        glDeleteVertexArrays(1, &vertexArray);
        const std::vector<float> read = readFloat(strip);
        int outside = 0;
        for (int i = 0; i < kPoints; ++i) {
            const float cpu = bulbDistance(points[size_t(i)], shape, 7);
            const float gpu = read[size_t(4 * i)];
            outside += cpu > 0;
            // The tolerance grows with the distance. At cpu 0.5 it allows 0.007; at cpu -0.1,
            // inside the bulb, it shrinks to 0.001.
            EXPECT_NEAR(gpu, cpu, 2e-3f + 0.01f * cpu) << "point " << i << " power " << shape.power;
        }
        // kPoints / 3 is 16, so every shape needs at least 17 points outside and, by the next
        // check, at least one inside.
        EXPECT_GT(outside, kPoints / 3) << "the table reaches outside the bulb";
        EXPECT_LT(outside, kPoints) << "and inside it";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Mode 20 runs for one second under a fixed groove frame with no DemoFeed, so the analysis never
// changes. The lens geometry then locates the shadow and ring in the float scene.
TEST_F(FractalDetails, TheSingularitysShadowStaysDarkInsideItsBrightRing) {
    ASSERT_EQ(initError_, "");
    // A groove without drops: no jets cross the hole.
    std::vector<float> bands(64, 0.3f), peaks(64, 0.35f), waveform(512, 0.0f);
    AnalysisFrame groove;
    groove.bands = bands;
    groove.peaks = peaks;
    groove.waveform = waveform;
    groove.level = groove.bass = groove.mids = groove.highs = 0.35f;
    groove.silent = false;
    groove.section.active = true;
    groove.section.section = SectionState::Groove;
    groove.section.calm = 0.3f;
    Settings settings;
    settings.mode = 20;
    settings.cover_colors = false;
    settings.particles = false;
    settings.auto_resolution = false;
    FrameInput input;
    input.settings = &settings;
    input.analysis = &groove;
    input.dt = 1.0f / kFps;
    const int w = 320, h = 180;
    RenderTarget output = createRenderTarget(GL_RGBA8, w, h);
    renderer_->setOutputFramebuffer(output.framebuffer);
    for (int i = 0; i < kFps; ++i) {
        input.time = double(i) / kFps;
        renderer_->renderFrame(input, w, h);
    }
    // The test stops here if jets have grown, since a jet crossing the hole would light the region
    // sampled as shadow.
    ASSERT_LT(renderer_->singularity().scene().state().jetLength, 0.01f);
    EXPECT_EQ(
        writePngFile(reviewDir() / ("mode20-groove" + pathSuffix() + ".png"), w, h, flipRows(readRgba8(output), w, h)),
        "");
    const std::vector<float> scene = readFloat(renderer_->sceneTarget());
    // The lens is evaluated at this render's aspect, 320/180.
    const SingularityLens lens = renderer_->singularity().scene().lens(float(w) / float(h));
    // The centre sample reaches 0.7 of this edge, about 0.65 of the ring radius, and keeps only
    // the upper part.
    const float shadowEdge = 0.93f * lens.ringRadius;
    double centre = 0, ring = 0;
    int centrePixels = 0, ringPixels = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Coordinates are in units of picture height, measured from the lens centre; centreX
            // is scaled by w/h, centreY is not. With centreX 0.5, pixel x = 160 gives 160.5/180 -
            // 0.889, about 0.003.
            const float px = (float(x) + 0.5f) / float(h) - lens.centreX * float(w) / float(h);
            const float py = (float(y) + 0.5f) / float(h) - lens.centreY;
            const float r = std::hypot(px, py);
            const float* c = &scene[size_t(4 * (y * w + x))];
            // Rec. 709 luma weights applied to the linear float scene.
            const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
            // The upper part of the shadow: below it, the near half of the disc passes in front.
            if (r < 0.7f * shadowEdge && py > 0.25f * shadowEdge) {
                centre += luma;
                ++centrePixels;
            } else if (std::fabs(r - lens.ringRadius) < 0.5f / float(h) + 0.5f * 0.035f * lens.ringRadius) {
                ring += luma;
                ++ringPixels;
            }
        }
    }
    ASSERT_GT(centrePixels, 4);
    ASSERT_GT(ringPixels, 8);
    // Both sums become per-pixel means. The ring must then be bright in absolute terms and at
    // least 20 times the shadow's mean.
    centre /= centrePixels;
    ring /= ringPixels;
    EXPECT_LT(centre, 0.03) << "the shadow";
    EXPECT_GT(ring, 0.4) << "the photon ring";
    EXPECT_GT(ring, 20 * centre);
    renderer_->setOutputFramebuffer(0);
}

}  // namespace

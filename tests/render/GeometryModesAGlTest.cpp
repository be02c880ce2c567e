// Horizont, Galaxie and Sonnenblume on a real context: clean info logs, the sunflower's counts at their
// locations, the demo signal drawn visibly, changing and finite, and Horizont's left channel on the
// left, more stars at a higher density. Review pictures go to <build>/review/render/.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DemoFeed.h"
#include "GlReadback.h"
#include "ModeTestSupport.h"
#include "SharedRenderer.h"
#include "analysis/AnalysisFrame.h"
#include "platform/PngFile.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"
#include "settings/Settings.h"

namespace {

constexpr int kFps = 30;
constexpr int kWidth = 320, kHeight = 180;

struct GeometryCase {
    int mode;
    const char* file;
};

class GeometryModesA : public SharedRendererSuite<::testing::TestWithParam<GeometryCase>> {};

TEST_P(GeometryModesA, DrawTheDemoSignalVisiblyAndFinitely) {
    ASSERT_EQ(initError_, "");
    expectLivelyFinitePicture(*renderer_, GetParam().mode, GetParam().file, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(GeometryA, GeometryModesA,
                         ::testing::Values(GeometryCase{3, "mode03-horizon"}, GeometryCase{5, "mode05-galaxy"},
                                           GeometryCase{47, "mode47-sunflower"}));

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
    return log.c_str();
}

TEST(GeometryAPrograms, BuildWithoutAnythingInTheInfoLogs) {
    const std::pair<const char*, const char*> programs[] = {
        {"shaders/fullscreen.vert", "shaders/horizon_sky.frag"},
        {"shaders/terrain.vert", "shaders/terrain.frag"},
        {"shaders/galaxy.vert", "shaders/galaxy.frag"},
        {"shaders/sunflower.vert", "shaders/sunflower.frag"},
    };
    for (const auto& [vertex, fragment] : programs) {
        std::optional<ShaderProgram> program = buildProgram(vertex, fragment);
        ASSERT_TRUE(program) << fragment;
        EXPECT_EQ(programLog(program->id()), "") << fragment;
        if (std::string(vertex) == "shaders/sunflower.vert") {
            // The seed and petal counts are set through the locations 0 and 1.
            EXPECT_EQ(glGetUniformLocation(program->id(), "uSeeds"), uniformLocation(*program, 0));
            EXPECT_EQ(glGetUniformLocation(program->id(), "uPetals"), uniformLocation(*program, 1));
            EXPECT_GE(uniformLocation(*program, 1), 0);
        }
        for (const char* name : {vertex, fragment}) {
            const ShaderStage stage =
                std::string(name).ends_with(".vert") ? ShaderStage::Vertex : ShaderStage::Fragment;
            std::optional<CompiledStage> compiled = compileShader(stage, name);
            ASSERT_TRUE(compiled) << name;
            GLint length = 0;
            glGetShaderiv(compiled->id(), GL_INFO_LOG_LENGTH, &length);
            EXPECT_LE(length, 1) << name;
        }
    }
}

class GeometryAFixedFrames : public SharedRendererSuite<::testing::Test> {};

double sceneLight(const RenderTarget& scene) {
    double sum = 0;
    const std::vector<float> hdr = readFloat(scene);
    for (size_t i = 0; i < hdr.size(); ++i)
        if (i % 4 != 3) sum += hdr[i];
    return sum;
}

// The same frozen moment at the lowest and the highest density: 6,400 and 16,000 stars.
TEST_F(GeometryAFixedFrames, MoreStarsShineAtAHigherDensity) {
    ASSERT_EQ(initError_, "");
    Renderer& renderer = *renderer_;
    Settings settings;
    settings.mode = 5;
    settings.cover_colors = false;
    settings.bloom = false;
    RenderTarget output = createRenderTarget(GL_RGBA8, kWidth, kHeight);
    renderer.setOutputFramebuffer(output.framebuffer);
    const std::vector<float> bands(64, 0.5f), wave(512, 0.0f);
    AnalysisFrame analysis;
    analysis.bands = bands;
    analysis.peaks = bands;
    analysis.waveform = wave;
    analysis.silent = false;
    FrameInput input;
    input.settings = &settings;
    input.analysis = &analysis;
    input.time = 3;
    input.dt = 0;
    double light[2] = {};
    for (int i = 0; i < 2; ++i) {
        settings.particle_density = float(i);
        renderer.renderFrame(input, kWidth, kHeight);
        light[i] = sceneLight(renderer.sceneTarget());
    }
    EXPECT_GT(light[1], 1.6 * light[0]) << light[1] << " vs " << light[0];
    EXPECT_LT(light[1], 3.0 * light[0]) << light[1] << " vs " << light[0];
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A fixed frame whose left channel is loud across the spectrum and whose right channel is silent.
TEST_F(GeometryAFixedFrames, TheLeftChannelRaisesTheLeftMountains) {
    ASSERT_EQ(initError_, "");
    Renderer& renderer = *renderer_;
    Settings settings;
    settings.mode = 3;
    settings.cover_colors = false;
    settings.bloom = false;
    RenderTarget output = createRenderTarget(GL_RGBA8, kWidth, kHeight);
    renderer.setOutputFramebuffer(output.framebuffer);

    const std::vector<float> loud(64, 0.9f), quiet(64, 0.0f), wave(512, 0.0f);
    AnalysisFrame mono, left, right;
    for (AnalysisFrame* frame : {&mono, &left, &right}) {
        frame->waveform = wave;
        frame->silent = false;
    }
    mono.bands = loud;
    mono.peaks = loud;
    left.bands = loud;
    left.peaks = loud;
    right.bands = quiet;
    right.peaks = quiet;
    FrameInput input;
    input.settings = &settings;
    input.analysis = &mono;
    input.left = &left;
    input.right = &right;
    input.dt = 0.1f;  // five history rows a frame: the whole visible ring in 13 frames
    for (int i = 0; i < 24; ++i) {
        input.time = 0.1 * i;
        renderer.renderFrame(input, kWidth, kHeight);
    }

    // The band just under the horizon (0.1 picture heights above the centre), left and right of the
    // road: the left's mountains reach up into it, the right's flat ground stays below it.
    EXPECT_EQ(writePngFile(reviewDir() / ("mode03-horizon-left-loud" + pathSuffix() + ".png"), kWidth, kHeight,
                           flipRows(readRgba8(output), kWidth, kHeight)),
              "");
    const std::vector<float> scene = readFloat(renderer.sceneTarget());
    const int width = renderer.sceneTarget().width, height = renderer.sceneTarget().height;
    double leftLight = 0, rightLight = 0;
    for (int y = height / 2; y < height * 6 / 10; ++y)
        for (int x = 0; x < width; ++x) {
            const float* px = &scene[size_t(y * width + x) * 4];
            const double light = px[0] + px[1] + px[2];
            if (x < width / 2 - width / 10) leftLight += light;
            if (x >= width / 2 + width / 10) rightLight += light;
        }
    EXPECT_GT(leftLight, 3.0 * rightLight) << leftLight << " vs " << rightLight;
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

// The scene modes on a real context with one shared renderer: each draws the demo signal visibly,
// changes between two moments and keeps its scene finite (also at an odd size and at 1 × 1); the
// cover shows where the modes put it. Review pictures go to <build>/review/render/.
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
#include "render/Renderer.h"
#include "settings/Settings.h"

namespace {

constexpr int kFps = 30;
constexpr int kWidth = 320, kHeight = 180;

struct SceneCase {
    int mode;
    const char* file;
};

class SceneModes : public SharedRendererSuite<::testing::TestWithParam<SceneCase>> {};

TEST_P(SceneModes, DrawTheDemoSignalVisiblyAndFinitely) {
    ASSERT_EQ(initError_, "");
    expectLivelyFinitePicture(*renderer_, GetParam().mode, GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneModes,
                         ::testing::Values(SceneCase{4, "mode04-tunnel"}, SceneCase{29, "mode29-medusa"},
                                           SceneCase{48, "mode48-terrain"}, SceneCase{49, "mode49-rain-pond"},
                                           SceneCase{51, "mode51-light-bloom"}));

// A cover of four coloured quarters with mipmaps.
Texture quarterCover() {
    Texture cover(GL_TEXTURE_2D);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* px = &pixels[size_t(y * 64 + x) * 4];
            px[0] = x < 32 ? 255 : 0;
            px[1] = y < 32 ? 255 : 40;
            px[2] = 120;
            px[3] = 255;
        }
    allocateTexture(cover, GL_RGBA8, 64, 64, 7);
    uploadTexture(cover, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, cover.id());
    glGenerateMipmap(GL_TEXTURE_2D);
    setTextureSampling(cover, GL_LINEAR, GL_CLAMP_TO_EDGE);
    return cover;
}

TEST(SceneCovers, TheCoverShowsOnTheTubeTheLandAndThePondBottom) {
    Renderer renderer;
    ASSERT_EQ(renderer.init(contextHasCompute()), "");
    const Texture cover = quarterCover();
    Settings settings;
    settings.cover_colors = false;
    settings.particles = false;
    RenderTarget output = createRenderTarget(GL_RGBA8, kWidth, kHeight);
    renderer.setOutputFramebuffer(output.framebuffer);
    std::vector<float> bands(64, 0.6f);
    AnalysisFrame analysis;
    analysis.bands = bands;
    analysis.level = 0.4f;
    analysis.silent = false;

    // The same frozen moment with and without the cover; the cover fades in over 1.2 s first.
    const auto scene = [&](int mode, GLuint texture) {
        settings.mode = mode;
        FrameInput input;
        input.settings = &settings;
        input.analysis = &analysis;
        input.time = 5;
        input.coverTexture = texture;
        input.dt = 2;
        renderer.renderFrame(input, kWidth, kHeight);
        input.dt = 0;
        renderer.renderFrame(input, kWidth, kHeight);
        return readFloat(renderer.sceneTarget());
    };
    for (int mode : {4, 48, 49}) {
        const std::vector<float> without = scene(mode, 0);
        const std::vector<float> with = scene(mode, cover.id());
        double change = 0, sum = 0;
        for (size_t i = 0; i < with.size(); ++i) {
            if (i % 4 == 3) continue;
            change += std::abs(with[i] - without[i]);
            sum += without[i];
        }
        EXPECT_GT(change, 0.1 * sum) << "mode " << mode;
    }
    renderer.setOutputFramebuffer(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

// The cheaper shared passes draw the same picture as the earlier ones: afterglow, bloom and
// composite on synthetic scenes at the same moment (so the grain matches), at full and half scene
// size, with and without bloom, with a fixed and a drifting palette, with the cover backdrop and
// without beat effects.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GlReadback.h"
#include "PostPassesHarness.h"
#include "render/ImageTexture.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace {

using namespace post_harness;

// Share of pixels whose colour channels all lie within `tolerance` of the other picture.
double shareWithin(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    size_t close = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        bool ok = true;
        for (size_t c = 0; c < 3; ++c) ok = ok && std::abs(int(a[i + c]) - int(b[i + c])) <= tolerance;
        close += ok;
    }
    return double(close) / double(a.size() / 4);
}

struct PassCase {
    int sceneWidth, sceneHeight, outputWidth, outputHeight;
    bool bloom, drift;
    bool cover = false;  // a cover behind the scene's dark parts
    float beatFx = 1;
};

// A 64 × 32 cover uploaded as covers are (with mip levels: the backdrop reads level 4): hues
// across, light downwards.
ImageTexture gradientCover() {
    DecodedImage image;
    image.width = 64;
    image.height = 32;
    image.rgba.resize(64 * 32 * 4);
    for (size_t y = 0; y < 32; ++y)
        for (size_t x = 0; x < 64; ++x) {
            uint8_t* p = &image.rgba[(y * 64 + x) * 4];
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 8), p[2] = uint8_t(255 - x * 4), p[3] = 255;
        }
    return uploadImageTexture(image);
}

TEST(PostPassesGl, CheaperPassesKeepThePicture) {
    ASSERT_NE(glfwGetCurrentContext(), nullptr);
    PassContext context;
    ReferencePasses reference;
    ASSERT_TRUE(reference.init());
    PostProcess post;
    ASSERT_EQ(post.init(), "");
    std::optional<ShaderProgram> sceneProgram = programFromText("synthetic_scene.frag", kSyntheticScene);
    ASSERT_TRUE(sceneProgram);

    const PassCase cases[] = {{320, 180, 320, 180, true, false},       {160, 90, 320, 180, true, true},
                              {161, 91, 321, 181, true, false},        {320, 180, 320, 180, false, false},
                              {320, 180, 320, 180, true, false, true}, {160, 90, 320, 180, true, true, false, 0.0f}};
    const ImageTexture cover = gradientCover();
    for (const PassCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sceneWidth << "x" << c.sceneHeight << " bloom " << c.bloom << " drift "
                                        << c.drift << " cover " << c.cover << " beat effects " << c.beatFx);
        RenderTarget scene = createRenderTarget(GL_R11F_G11F_B10F, c.sceneWidth, c.sceneHeight);
        RenderTarget cheap = createRenderTarget(GL_RGBA8, c.outputWidth, c.outputHeight);
        RenderTarget before = createRenderTarget(GL_RGBA8, c.outputWidth, c.outputHeight);
        post.resize(c.sceneWidth, c.sceneHeight);
        reference.resize(c.sceneWidth, c.sceneHeight);
        CompositeParams params;
        params.bloomStrength = c.bloom ? 0.9f : 0.0f;
        params.fade = 0.7f;
        params.beatFx = c.beatFx;
        const float dt = 1.0f / 30, decay = std::exp(-dt / 0.4f);
        for (int frame = 0; frame < 3; ++frame) {
            FrameBlock block = syntheticBlock(c.sceneWidth, c.sceneHeight, 5.0f + 0.1f * float(frame), c.drift);
            if (c.cover) block.uCoverInfo = {1, 2, 0.8f, 0};
            context.use(block);
            bindTextureUnit(11, c.cover ? cover.texture : context.black2d);
            drawSyntheticScene(*sceneProgram, scene);

            const RenderTarget& cheapPicture = post.applyAfterglow(scene, 1.0f, dt);
            if (c.bloom) post.bloom(cheapPicture);
            post.composite(cheapPicture, c.bloom, params, block, context.black2d, cheap.framebuffer, cheap.width,
                           cheap.height);

            const RenderTarget& beforePicture = reference.afterglow(scene, decay);
            if (c.bloom) reference.bloom(beforePicture);
            CompositeParams beforeParams = params;
            beforeParams.bloomStrength = c.bloom ? params.bloomStrength : 0.0f;
            reference.composite(beforePicture, c.bloom, beforeParams, context.black2d, before.framebuffer, before.width,
                                before.height);

            // Afterglow and bloom agree closely in HDR.
            const std::vector<float> a = readFloat(cheapPicture), b = readFloat(beforePicture);
            // (R11F_G11F_B10F keeps 5 or 6 mantissa bits: a tap taken exactly at the texel centre may
            // round to the neighbouring value where an interpolated one did not.)
            const auto relative = [](float x, float y) { return std::abs(x - y) / (0.01f + std::max(x, y)); };
            double worst = 0;
            for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, double(relative(a[i], b[i])));
            EXPECT_LT(worst, 0.04);
            if (c.bloom) {
                // Level 1 has had every expansion but the last, which the composite joins with its
                // smooth terms. Both agree within two steps of the level's stored precision (the
                // blue channel's 5 mantissa bits are the coarsest).
                const std::vector<float> bloomA = readFloat(post.bloomLevel(1));
                const std::vector<float> bloomB = readFloat(reference.bloomLevel(1));
                size_t apart = 0;
                for (size_t i = 0; i < bloomA.size(); ++i) {
                    const float larger = std::max(bloomA[i], bloomB[i]);
                    const float step = larger > 0 ? std::exp2(std::floor(std::log2(larger)) - 5) : 0;
                    apart += std::abs(bloomA[i] - bloomB[i]) > 2 * step + 1e-4f;
                }
                EXPECT_EQ(apart, 0u);
            }
        }
        const std::vector<uint8_t> cheapPixels = readRgba8(cheap), beforePixels = readRgba8(before);
        EXPECT_GE(shareWithin(cheapPixels, beforePixels, 2), 0.99);
        // The pictures are not trivially equal: something is drawn.
        double sum = 0;
        for (size_t i = 0; i < cheapPixels.size(); i += 4) sum += cheapPixels[i + 1];
        EXPECT_GT(sum / double(cheapPixels.size() / 4), 10.0);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

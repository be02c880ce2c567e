// The visual engine on a real OpenGL context (Mesa llvmpipe under Xvfb): every program builds, the
// four spectrum modes draw the demo signal, and afterglow and bloom behave on synthetic scenes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "DemoFeed.h"
#include "GlContext.h"
#include "ModeTestSupport.h"
#include "analysis/MusicAnalysis.h"
#include "audio/AudioSource.h"
#include "audio/DemoSignal.h"
#include "platform/PngFile.h"
#include "render/Assets.h"
#include "render/ImageTexture.h"
#include "render/ModeThumbnails.h"
#include "render/Renderer.h"
#include "render/ShaderBuild.h"
#include "settings/Settings.h"

namespace {

// Review pictures at another size: PULSORIA_REVIEW_SIZE=1280x720 (the checks assume 320 × 180).
int reviewSize(int index, int fallback) {
    // Parses "WxH" from the environment; an unset variable, text that does not give two integers,
    // or either side below 16 falls back. "1280x720" gives 1280 for index 0 and 720 for index 1;
    // "8x8" gives the fallback.
    const char* text = std::getenv("PULSORIA_REVIEW_SIZE");
    int w = 0, h = 0;
    if (!text || std::sscanf(text, "%dx%d", &w, &h) != 2 || w < 16 || h < 16) return fallback;
    return index == 0 ? w : h;
}
// Evaluated during static initialisation, before main, so the variable must be set when the binary
// starts.
const int kWidth = reviewSize(0, 320);
const int kHeight = reviewSize(1, 180);
constexpr int kFps = 60;

// Set by main before any test runs; SetUp fails each test when it is missing or has no context.
GlContext* gContext = nullptr;

class RenderGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(gContext, nullptr);
        ASSERT_TRUE(gContext->ok()) << "no OpenGL context (is DISPLAY set?)";
    }
};

// An RGBA8 framebuffer standing in for the window.
struct OutputTarget {
    // A colour texture of kWidth × kHeight without data, attached as colour 0 of its own
    // framebuffer.
    GLuint texture = 0, framebuffer = 0;
    OutputTarget() {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    ~OutputTarget() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    // Top-down RGBA8 pixels.
    std::vector<uint8_t> read() const {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        // Tightly packed rows, so the buffer is exactly width × height × 4 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // glReadPixels returns the bottom row first; copying rows in reverse makes row 0 the top
        // of the picture, as PNG files expect.
        std::vector<uint8_t> flipped(pixels.size());
        const size_t row = size_t(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&pixels[size_t(kHeight - 1 - y) * row], row, &flipped[size_t(y) * row]);
        return flipped;
    }
};

// Reads level 0 of a 2D texture as RGBA floats; the buffer is sized for width × height, so these
// must match the texture. Binding on unit 15 leaves the lower units as the passes set them. An
// R11F_G11F_B10F texture has no alpha, so its fourth channel reads as 1.
std::vector<float> readTexture(const Texture& texture, int width, int height) {
    std::vector<float> pixels(size_t(width) * height * 4);
    glActiveTexture(GL_TEXTURE15);
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

TEST_F(RenderGl, EveryProgramBuildsOnThisContext) {
    const bool compute = gContext->computeAvailable();
    // The 4.1 run must get a context without compute; otherwise the transform feedback path is
    // never exercised.
    if (std::getenv("PULSORIA_TEST_GL41")) {
        EXPECT_FALSE(compute) << "the 4.1 run got a context with compute";
    }
    Renderer renderer;
    EXPECT_EQ(renderer.init(compute), "");

    // A particle simulation in the shared convention: compute on 4.5, transform feedback on 4.1.
    const char* simulation = R"(
layout(location = 0) uniform float uPush;
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    Particle next = particles[ (i + 1u) % uint(uSimCounts.x) ];
    p.vel.xyz += (next.pos.xyz - p.pos.xyz) * uSim.x + randomSphere() * uPush;
    p.pos.xyz += p.vel.xyz * uSim.x;
    particles[i] = p;
}
)";
    // The same source builds as a compute shader when compute is available and as a transform
    // feedback program otherwise.
    std::optional<ShaderProgram> program = buildSimulationSource("test_sim.comp", simulation, compute);
    ASSERT_TRUE(program);
    EXPECT_NE(uniformLocation(*program, 0), -1);
    GLint varyings = 0;
    glGetProgramiv(program->id(), GL_TRANSFORM_FEEDBACK_VARYINGS, &varyings);
    // Transform feedback captures three varyings; the compute build has none.
    EXPECT_EQ(varyings, compute ? 0 : 3);

    // A stage that does not compile fails cleanly.
    EXPECT_FALSE(compileShaderSource(ShaderStage::Fragment, "broken.frag", "void main() { nonsense; }"));
    // A missing file fails the same way as a bad source.
    EXPECT_FALSE(compileShader(ShaderStage::Fragment, "shaders/missing.frag"));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderGl, UniformsOptimisedAwayAreNoOps) {
    std::optional<CompiledStage> vertex = compileShader(ShaderStage::Vertex, "shaders/fullscreen.vert");
    std::optional<CompiledStage> fragment = compileShaderSource(
        ShaderStage::Fragment, "unused.frag",
        "layout(location = 2) uniform float uUnused;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    ASSERT_TRUE(vertex && fragment);
    std::optional<ShaderProgram> program = linkProgram({&*vertex, &*fragment}, "unused.frag", false);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->locations().size(), 3u);
    // The declared but unused uniform is optimised away and reports -1, as does a location never
    // declared such as 7.
    EXPECT_EQ(uniformLocation(*program, 2), -1);
    EXPECT_EQ(uniformLocation(*program, 7), -1);
    // Setting a uniform at location -1 is ignored by GL, so no error may follow.
    glProgramUniform1f(program->id(), uniformLocation(*program, 2), 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A mode index and the base name of the PNG written for it.
struct ModeCase {
    int mode;
    const char* file;
};

class RenderModes : public RenderGl, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RenderModes, DrawsTheDemoSignalVisiblyAndFinitely) {
    const ModeCase& c = GetParam();
    Renderer renderer;
    ASSERT_EQ(renderer.init(gContext->computeAvailable()), "");
    OutputTarget output;
    renderer.setOutputFramebuffer(output.framebuffer);
    Settings settings;
    // Cover colours are off so the palette comes from the mode alone.
    settings.mode = c.mode;
    settings.cover_colors = false;
    DemoFeed feed;
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / kFps;

    std::vector<uint8_t> onBeat, offBeat;
    // Three seconds at 60 frames per second, 180 frames. Frame 120 (2.0 s) and frame 135 (2.25 s)
    // are kept to compare a beat moment with an off-beat one.
    for (int frame = 0; frame < 3 * kFps; ++frame) {
        input.time = double(frame) / kFps;
        feed.step(input);
        renderer.renderFrame(input, kWidth, kHeight);
        if (frame == 2 * kFps) onBeat = output.read();
        if (frame == 2 * kFps + kFps / 4) offBeat = output.read();
    }
    const std::vector<uint8_t> last = output.read();
    const std::filesystem::path dir = reviewDir();
    // The last frame goes to the review folder so the picture can be inspected by eye.
    EXPECT_EQ(writePngFile(dir / (std::string(c.file) + pathSuffix() + ".png"), kWidth, kHeight, last), "");

    // Not black: well above the background veil.
    EXPECT_GT(meanLuma(last), 12.0) << c.file;
    // Reacts to the music: a beat and an off-beat moment differ.
    EXPECT_GT(meanDifference(onBeat, offBeat), 1.5) << c.file;

    const RenderTarget& scene = renderer.sceneTarget();
    // Reads the HDR scene at its own size, which can differ from the output; any NaN or infinity
    // stops the test at once.
    const std::vector<float> hdr = readTexture(scene.texture, scene.width, scene.height);
    float brightest = 0;
    for (float v : hdr) {
        ASSERT_TRUE(std::isfinite(v)) << c.file;
        brightest = std::max(brightest, v);
    }
    EXPECT_GT(brightest, 0.3f) << c.file;
    EXPECT_GE(renderer.lastGpuMs(), 0.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Four modes: 0, 1, 2 and 39.
INSTANTIATE_TEST_SUITE_P(SpectrumFamily, RenderModes,
                         ::testing::Values(ModeCase{0, "mode00-neon-spectrum"}, ModeCase{1, "mode01-lumo"},
                                           ModeCase{2, "mode02-wave"}, ModeCase{39, "mode39-oscilloscope-art"}));

// ---- synthetic scenes for afterglow and bloom ----

void fillTarget(const RenderTarget& target, float value, int x = 0, int y = 0, int w = -1, int h = -1) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w < 0 ? target.width : w, h < 0 ? target.height : h);
    const GLfloat color[4] = {value, value, value, 1};
    glClearBufferfv(GL_COLOR, 0, color);
    glDisable(GL_SCISSOR_TEST);
}

// Red channel of an RGBA float buffer in row-major order, rows counted from the bottom as
// readTexture returns them.
float pixelAt(const std::vector<float>& pixels, int width, int x, int y) {
    return pixels[(size_t(y) * width + x) * 4];
}

TEST_F(RenderGl, AfterglowKeepsTheBrighterOfSceneAndDecayedHistory) {
    PostProcess post;
    ASSERT_EQ(post.init(), "");
    constexpr int kSize = 32;
    post.resize(kSize, kSize);
    RenderTarget scene = createRenderTarget(GL_R11F_G11F_B10F, kSize, kSize);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    // decay = exp(-0.1 / 0.4) = exp(-0.25) ≈ 0.779.
    const float dt = 0.1f, decay = std::exp(-dt / 0.4f);

    fillTarget(scene, 0);
    fillTarget(scene, 1, 0, 0, 8, kSize);  // a bright band on the left
    std::vector<float> out = readTexture(post.applyAfterglow(scene, 1.0f, dt).texture, kSize, kSize);
    EXPECT_NEAR(pixelAt(out, kSize, 2, 5), 1.0f, 0.01f);
    EXPECT_NEAR(pixelAt(out, kSize, 20, 5), 0.0f, 0.01f);

    fillTarget(scene, 0);  // the band moved away: it leaves a decaying trail
    out = readTexture(post.applyAfterglow(scene, 1.0f, dt).texture, kSize, kSize);
    EXPECT_NEAR(pixelAt(out, kSize, 2, 5), decay, 0.02f);

    fillTarget(scene, 0.5f, 0, 0, 8, kSize);  // maximum, not sum
    out = readTexture(post.applyAfterglow(scene, 1.0f, dt).texture, kSize, kSize);
    // The history has decayed twice, to 0.779² ≈ 0.607, which beats the new 0.5, so the maximum is
    // 0.607; a sum would give about 1.1.
    EXPECT_NEAR(pixelAt(out, kSize, 2, 5), std::max(0.5f, decay * decay), 0.02f);

    // Amount 0: the scene passes through, and the next frame starts from a cleared history.
    EXPECT_EQ(&post.applyAfterglow(scene, 0.0f, dt), &scene);
    EXPECT_FALSE(post.afterglowValid());
    fillTarget(scene, 0);
    out = readTexture(post.applyAfterglow(scene, 1.0f, dt).texture, kSize, kSize);
    EXPECT_NEAR(pixelAt(out, kSize, 2, 5), 0.0f, 0.01f);
    glDeleteVertexArrays(1, &vertexArray);
}

TEST_F(RenderGl, BloomSpreadsHighlightsAndIgnoresDimLight) {
    PostProcess post;
    ASSERT_EQ(post.init(), "");
    constexpr int kSize = 128;
    post.resize(kSize, kSize);
    RenderTarget scene = createRenderTarget(GL_R11F_G11F_B10F, kSize, kSize);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);

    // 128 halves to 64 at level 0 and to 4 at level 4.
    EXPECT_EQ(post.bloomLevel(0).width, 64);
    EXPECT_EQ(post.bloomLevel(4).width, 4);

    fillTarget(scene, 0);
    fillTarget(scene, 8.0f, 60, 60, 8, 8);  // a small bright square in the middle
    post.bloom(scene);
    // Level 1 after the expansions (the last one, onto level 0, is part of the composite).
    const std::vector<float> bloom = readTexture(post.bloomLevel(1).texture, 32, 32);
    const float centre = pixelAt(bloom, 32, 16, 16);
    const float near = pixelAt(bloom, 32, 20, 16);  // 16 scene pixels away from the centre
    const float far = pixelAt(bloom, 32, 1, 1);
    EXPECT_GT(centre, 0.5f);
    EXPECT_GT(near, 0.01f);  // the glow reaches beyond the square
    EXPECT_LT(near, centre);
    EXPECT_LT(far, near);

    fillTarget(scene, 0.3f);  // below the threshold everywhere
    post.bloom(scene);
    const std::vector<float> dim = readTexture(post.bloomLevel(1).texture, 32, 32);
    // Leaves out only the last element. The other alphas are 1 and stay below the bound, so every
    // channel is checked against 1.01.
    EXPECT_LT(*std::max_element(dim.begin(), dim.end() - 1), 0.01f + 1.0f);  // alpha channel is 1
    float brightest = 0;
    for (size_t i = 0; i < dim.size(); i += 4) brightest = std::max(brightest, dim[i]);
    EXPECT_LT(brightest, 0.01f);
    glDeleteVertexArrays(1, &vertexArray);
}

TEST_F(RenderGl, OnePixelHighWindowAndResolutionSteps) {
    Renderer renderer;
    ASSERT_EQ(renderer.init(gContext->computeAvailable()), "");
    Settings settings;
    settings.mode = 0;
    DemoFeed feed;
    FrameInput input;
    input.settings = &settings;
    input.dt = 1.0f / kFps;
    feed.step(input);
    // A 200 × 1 window: bloom widths halve 200 → 100 → 50 → 25 → 12 → 6 while every height clamps
    // at 1.
    renderer.renderFrame(input, 200, 1);
    EXPECT_EQ(renderer.sceneTarget().height, 1);
    EXPECT_EQ(renderer.postProcess().bloomLevel(4).height, 1);
    EXPECT_EQ(renderer.postProcess().bloomLevel(4).width, 6);
    // A zero width is ignored, so the scene keeps its 200 pixels.
    renderer.renderFrame(input, 0, 100);  // minimised: nothing happens
    EXPECT_EQ(renderer.sceneTarget().width, 200);
    settings.render_scale = 0.5f;
    // render_scale 0.5 turns the 320 output into a 160 scene, and the frame block reports that
    // width.
    renderer.renderFrame(input, 320, 180);
    EXPECT_EQ(renderer.sceneTarget().width, 160);
    EXPECT_EQ(renderer.frameBlock().uResolution.x, 160.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderGl, AmbilightReadsASmallPictureWithoutStalling) {
    OutputTarget output;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 64, 64);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    // Clears the default framebuffer to (1, 0.5, 0) over 64 × 64.
    glClear(GL_COLOR_BUFFER_BIT);
    AmbilightReadback ambilight;
    // Captures complete asynchronously; up to eight captures with glFinish between give the
    // pending reads time to finish.
    for (int i = 0; i < 8 && ambilight.image().empty(); ++i) {
        ambilight.capture(64, 64);
        glFinish();
    }
    ASSERT_FALSE(ambilight.image().empty());
    // A 64-wide capture yields a 32-wide image. Green is 0.5 × 255 = 127.5, so 128 within 2 allows
    // either rounding.
    EXPECT_EQ(ambilight.imageWidth(), 32);
    EXPECT_EQ(ambilight.image()[0], 255);
    EXPECT_NEAR(ambilight.image()[1], 128, 2);
    // A new window size drops the pending reads of the old size.
    ambilight.capture(256, 128);
    // Reads still pending from the 64 × 64 size are dropped, so the width switches to 64 only once
    // a read of the new size completes.
    for (int i = 0; i < 8 && ambilight.imageWidth() != 64; ++i) {
        ambilight.capture(256, 128);
        glFinish();
    }
    EXPECT_EQ(ambilight.imageWidth(), 64);
    EXPECT_EQ(ambilight.imageHeight(), 32);
    EXPECT_EQ(ambilight.image().size(), size_t(64 * 32 * 4));
    ambilight.release();
    EXPECT_TRUE(ambilight.image().empty());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// For every mode, a thumbnail texture exists exactly when its asset file is found; a missing image
// yields no texture.
TEST_F(RenderGl, ThumbnailsLoadWherePresent) {
    ModeThumbnails thumbnails;
    thumbnails.ensureLoaded();
    for (int id = 0; id < kModeCount; ++id)
        EXPECT_EQ(thumbnails.texture(id) != 0, findAsset(thumbnailName(id).data()).has_value()) << id;
    EXPECT_FALSE(loadImageTexture("images/none.png"));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The context lives on main's stack for the whole run. InitGoogleTest comes first so gtest's
    // own flags are taken out of argv.
    GlContext context;
    gContext = &context;
    return RUN_ALL_TESTS();
}

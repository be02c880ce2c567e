// The shared passes driven outside the renderer on synthetic scenes: the current PostProcess beside
// the earlier shaders kept under tests/render/reference/ (afterglow, bloom and composite as they
// were before they were made cheaper), so a gl test compares their pictures and a benchmark
// compares their GPU times on the same machine in the same run. Needs a current GL context.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "render/FrameBlock.h"
#include "render/GlObjects.h"
#include "render/PostProcess.h"
#include "render/ShaderBuild.h"

#ifndef PULSORIA_SOURCE_DIR
#error "PULSORIA_SOURCE_DIR must name the source folder"
#endif

namespace post_harness {

// Reads the whole file at PULSORIA_SOURCE_DIR/relative into a string. If the file cannot be opened
// the stream yields nothing and the result is empty rather than an error, so a missing reference
// shader shows up only later, when programFromText compiles the text.
inline std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(PULSORIA_SOURCE_DIR) + "/" + relative);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A full-screen program from the fullscreen vertex stage and a fragment body given as text.
inline std::optional<ShaderProgram> programFromText(const std::string& name, const std::string& body) {
    // Both stages must compile; if either fails the function returns nullopt before any link is
    // tried.
    std::optional<CompiledStage> vertex = compileShader(ShaderStage::Vertex, "shaders/fullscreen.vert");
    std::optional<CompiledStage> fragment = compileShaderSource(ShaderStage::Fragment, name, body);
    if (!vertex || !fragment) return std::nullopt;
    // The stages are locals, so the pointers handed to linkProgram are valid only during this
    // call.
    return linkProgram({&*vertex, &*fragment}, name, false);
}

// A busy HDR scene: gradients, stripes and bright spots that move with `uTime.x`.
inline const char* kSyntheticScene = R"(
in vec2 vUv;
out vec4 fragColor;
void main() {
    vec2 p = vUv * vec2(7.0, 4.0) + vec2(0.3 * uTime.x, 0.0);
    vec3 c = 0.25 * vec3(0.5 + 0.5 * sin(p.x * 3.1), 0.5 + 0.5 * sin(p.y * 2.3 + 1.0), fract(p.x + p.y));
    vec2 cell = fract(p) - 0.5;
    c += vec3(3.0, 2.2, 1.2) * exp(-60.0 * dot(cell, cell));
    c += step(0.97, fract(vUv.x * 23.0)) * vec3(1.5, 0.3, 2.0);
    fragColor = vec4(c, 1.0);
}
)";

// A frame block with a mid-beat moment, a drop flash and a cover backdrop switched off.
inline FrameBlock syntheticBlock(int sceneWidth, int sceneHeight, float time, bool drift) {
    FrameBlock b;
    const float w = float(sceneWidth), h = float(sceneHeight);
    // Size and its reciprocal side by side: 320 × 180 gives {320, 180, 0.003125, 0.00556}.
    b.uResolution = {w, h, 1 / w, 1 / h};
    // uTime.x is the moment the synthetic scene moves with; the gl test passes 5.0, 5.1 and 5.2
    // over its three frames.
    b.uTime = {time, 3.0f, 0.6f, 0.5f};
    b.uEnergy = {0.7f, 0.4f, 0.3f, 1.0f};
    b.uColorA = {0.9f, 0.2f, 0.5f, 0};
    b.uColorB = {0.2f, 0.6f, 1.0f, 0};
    // uColorC.w carries the drift flag as 1 or 0.
    b.uColorC = {1.0f, 0.8f, 0.2f, drift ? 1.0f : 0.0f};
    b.uView = {0, 0, 1, 0};
    b.uFx = {0.5f, 0.4f, 0, 0};
    // Off by default; the gl test overwrites this with {1, 2, 0.8, 0} for its cover case.
    b.uCoverInfo = {0, 1, 0, 0};
    return b;
}

// The GL objects every pass needs: the empty vertex array, the block buffer and black textures for
// the units the common prefix declares.
struct PassContext {
    // Drawing the full-screen triangle without attributes still needs some vertex array bound in a
    // core context. blockBuffer holds exactly one FrameBlock.
    GLuint vertexArray = 0, blockBuffer = 0;
    Texture black1d{GL_TEXTURE_1D}, black2d{GL_TEXTURE_2D};

    PassContext() {
        glGenVertexArrays(1, &vertexArray);
        glGenBuffers(1, &blockBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, blockBuffer);
        // Storage only, no data: use() fills it before every frame.
        glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);
        const float zero[4] = {0, 0, 0, 0};
        allocateTexture(black1d, GL_RGBA16F, 1, 1);
        setTextureSampling(black1d, GL_NEAREST, GL_CLAMP_TO_EDGE);
        setTextureSampling(black2d, GL_NEAREST, GL_CLAMP_TO_EDGE);
        uploadTexture(black1d, 0, 0, 1, 1, GL_RGBA, GL_FLOAT, zero);
        allocateTexture(black2d, GL_RGBA8, 1, 1);
        // Opaque black, so a unit fed this texture contributes nothing in colour but alpha 1.
        const uint8_t blackPixel[4] = {0, 0, 0, 255};
        uploadTexture(black2d, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, blackPixel);
    }
    ~PassContext() {
        // Only the vertex array and the buffer are deleted here; the two textures are Texture
        // members.
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &blockBuffer);
    }
    // Uploads the block to uniform binding 0 and puts a black texture on units 0, 1, 8, 9 (1D) and
    // 2, 11 (2D). The gl test binds its cover to unit 11 after calling this; calling use
    // afterwards would put black back. Blending, depth and scissor are switched off because
    // ReferencePasses::bloom enables blending and fillTarget-style helpers use the scissor.
    void use(const FrameBlock& block) {
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_UNIFORM_BUFFER, blockBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(FrameBlock), &block);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, blockBuffer);
        for (int unit : {0, 1, 8, 9}) bindTextureUnit(unit, black1d);
        for (int unit : {2, 11}) bindTextureUnit(unit, black2d);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
    }
};

// The passes as they were before: every tap bilinear, the streak and the veil per output pixel.
class ReferencePasses {
public:
    // Must run before afterglow, bloom or composite, which dereference the programs. True only
    // when all four reference shaders compiled and linked.
    bool init() {
        trail_ = programFromText("trail_before.frag", readSource("tests/render/reference/trail_before.frag"));
        down_ = programFromText("bloom_down_before.frag", readSource("tests/render/reference/bloom_down_before.frag"));
        composite_ =
            programFromText("composite_before.frag", readSource("tests/render/reference/composite_before.frag"));
        up_ = programFromText("bloom_up_before.frag", readSource("tests/render/reference/bloom_up_before.frag"));
        return trail_ && down_ && composite_ && up_;
    }
    void resize(int width, int height) {
        // Two scene-sized afterglow targets, used in turn: one holds the history, the other
        // receives the new picture.
        for (RenderTarget& t : afterglow_) t = createRenderTarget(GL_R11F_G11F_B10F, width, height);
        int w = width, h = height;
        for (RenderTarget& level : bloom_) {
            // Each level halves the previous one, clamped at 1: a 161 × 91 scene gives 80 × 45, 40
            // × 22, 20 × 11 and so on.
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            level = createRenderTarget(GL_R11F_G11F_B10F, w, h);
        }
        // The new targets are cleared so the first frame's history is black, and current_ points
        // at target 0 again.
        const GLfloat zero[4] = {0, 0, 0, 0};
        for (RenderTarget& t : afterglow_) {
            glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
            glClearBufferfv(GL_COLOR, 0, zero);
        }
        current_ = 0;
    }
    // Draws into the target not holding the history, reading the scene on unit 3 and the history
    // on unit 4 with `decay` as uniform 0, then flips current_ and returns the new picture. The
    // returned target is read as history by the next call and only overwritten by the call after.
    // The gl test passes exp(-(1/30)/0.4) ≈ 0.920.
    const RenderTarget& afterglow(const RenderTarget& scene, float decay) {
        const RenderTarget& next = afterglow_[size_t(1 - current_)];
        bind(next);
        glUseProgram(trail_->id());
        glProgramUniform1f(trail_->id(), uniformLocation(*trail_, 0), decay);
        bindTextureUnit(3, scene.texture);
        bindTextureUnit(4, afterglow_[size_t(current_)].texture);
        drawFullScreenTriangle();
        current_ = 1 - current_;
        return afterglow_[size_t(current_)];
    }
    // Downsamples the scene through every level, each pass reading the previous level with that
    // source's texel size as uniform 0; uniform 1 is 0.55 on the first level and 0 on the rest.
    // Then it expands from the smallest level upwards with additive blending, so each expansion
    // adds onto the downsampled content already in the next larger level; the last expansion
    // writes level 0.
    void bloom(const RenderTarget& scene) {
        glUseProgram(down_->id());
        for (int i = 0; i < kBloomLevels; ++i) {
            const RenderTarget& source = i == 0 ? scene : bloom_[size_t(i - 1)];
            bind(bloom_[size_t(i)]);
            glProgramUniform2f(down_->id(), uniformLocation(*down_, 0), 1.0f / float(source.width),
                               1.0f / float(source.height));
            glProgramUniform1f(down_->id(), uniformLocation(*down_, 1), i == 0 ? 0.55f : 0.0f);
            bindTextureUnit(3, source.texture);
            drawFullScreenTriangle();
        }
        glUseProgram(up_->id());
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        // i runs from the smallest level down to 1 and draws into level i - 1.
        for (int i = kBloomLevels - 1; i > 0; --i) {
            bind(bloom_[size_t(i - 1)]);
            glProgramUniform2f(up_->id(), uniformLocation(*up_, 0), 1.0f / float(bloom_[size_t(i)].width),
                               1.0f / float(bloom_[size_t(i)].height));
            bindTextureUnit(3, bloom_[size_t(i)].texture);
            drawFullScreenTriangle();
        }
        glDisable(GL_BLEND);
    }
    // Writes to `output` at the given size, which may differ from the scene's (a 160 × 90 scene
    // into 320 × 180). With bloom off, both bloom units get `black` and the strength is forced to
    // 0. It takes no FrameBlock: whatever the shader reads from binding 0 is the block last
    // uploaded by PassContext::use.
    void composite(const RenderTarget& scene, bool bloomOn, const CompositeParams& params, const Texture& black,
                   GLuint output, int width, int height) {
        glBindFramebuffer(GL_FRAMEBUFFER, output);
        glViewport(0, 0, width, height);
        const GLuint id = composite_->id();
        glUseProgram(id);
        bindTextureUnit(3, scene.texture);
        bindTextureUnit(4, bloomOn ? bloom_[0].texture : black);
        bindTextureUnit(5, bloomOn ? bloom_[3].texture : black);
        glProgramUniform1f(id, uniformLocation(*composite_, 0), bloomOn ? params.bloomStrength : 0.0f);
        glProgramUniform1f(id, uniformLocation(*composite_, 1), params.fade);
        glProgramUniform1f(id, uniformLocation(*composite_, 2), params.beatFx);
        glProgramUniform1f(id, uniformLocation(*composite_, 3), params.brightness);
        drawFullScreenTriangle();
    }
    // std::array indexing is unchecked: i must be below kBloomLevels.
    const RenderTarget& bloomLevel(int i) const { return bloom_[size_t(i)]; }

private:
    // Sets the viewport with the framebuffer because targets differ in size; without it a pass
    // would draw with the previous target's extent.
    static void bind(const RenderTarget& t) {
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        glViewport(0, 0, t.width, t.height);
    }
    // Empty until init succeeds.
    std::optional<ShaderProgram> trail_, down_, up_, composite_;
    std::array<RenderTarget, 2> afterglow_;
    std::array<RenderTarget, kBloomLevels> bloom_;
    // Index into afterglow_ of the latest picture, which the next afterglow call reads as history.
    int current_ = 0;
};

// Draws the synthetic scene for `block` into `scene`.
inline void drawSyntheticScene(const ShaderProgram& program, const RenderTarget& scene) {
    glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
    glViewport(0, 0, scene.width, scene.height);
    glUseProgram(program.id());
    drawFullScreenTriangle();
}

}  // namespace post_harness

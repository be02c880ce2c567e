// Afterglow, bloom and composite passes.
#include "render/PostProcess.h"

#include <algorithm>
#include <cmath>

#include "render/ShaderBuild.h"

namespace {

constexpr GLenum kColorFormat = GL_R11F_G11F_B10F;

void bindTarget(const RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
}

}  // namespace

std::string PostProcess::init() {
    struct Entry {
        ShaderProgram* program;
        const char* fragment;
    };
    const Entry entries[] = {{&trail_, "shaders/trail.frag"},
                             {&bloomDown_, "shaders/bloom_down.frag"},
                             {&bloomUp_, "shaders/bloom_up.frag"},
                             {&composite_, "shaders/composite.frag"}};
    for (const Entry& entry : entries) {
        std::optional<ShaderProgram> program = buildProgram("shaders/fullscreen.vert", entry.fragment);
        if (!program) return std::string("Programm ") + entry.fragment + " konnte nicht gebaut werden";
        *entry.program = std::move(*program);
    }
    return {};
}

void PostProcess::resize(int width, int height) {
    for (RenderTarget& target : afterglow_) target = createRenderTarget(kColorFormat, width, height);
    afterglowValid_ = false;
    int w = std::max(1, width), h = std::max(1, height);
    for (RenderTarget& level : bloom_) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        level = createRenderTarget(kColorFormat, w, h);
    }
}

const RenderTarget& PostProcess::applyAfterglow(const RenderTarget& scene, float amount, float dt) {
    if (amount <= 0.001f) {
        afterglowValid_ = false;
        return scene;
    }
    const GLfloat zero[4] = {0, 0, 0, 0};
    if (!afterglowValid_) {
        glBindFramebuffer(GL_FRAMEBUFFER, afterglow_[size_t(afterglowCurrent_)].framebuffer);
        glClearBufferfv(GL_COLOR, 0, zero);
        afterglowValid_ = true;
    }
    const float decay = std::exp(-std::max(dt, 0.0f) / (0.4f * amount));
    const RenderTarget& previous = afterglow_[size_t(afterglowCurrent_)];
    const RenderTarget& next = afterglow_[size_t(1 - afterglowCurrent_)];
    bindTarget(next);
    glUseProgram(trail_.id());
    glProgramUniform1f(trail_.id(), uniformLocation(trail_, 0), decay);
    bindTextureUnit(3, scene.texture);
    bindTextureUnit(4, previous.texture);
    drawFullScreenTriangle();
    afterglowCurrent_ = 1 - afterglowCurrent_;
    return afterglow_[size_t(afterglowCurrent_)];
}

void PostProcess::bloom(const RenderTarget& scene) {
    glUseProgram(bloomDown_.id());
    for (int i = 0; i < kBloomLevels; ++i) {
        const RenderTarget& source = i == 0 ? scene : bloom_[size_t(i - 1)];
        bindTarget(bloom_[size_t(i)]);
        glProgramUniform2f(bloomDown_.id(), uniformLocation(bloomDown_, 0), 1.0f / float(source.width),
                           1.0f / float(source.height));
        glProgramUniform1f(bloomDown_.id(), uniformLocation(bloomDown_, 1), i == 0 ? 0.55f : 0.0f);
        bindTextureUnit(3, source.texture);
        drawFullScreenTriangle();
    }
    glUseProgram(bloomUp_.id());
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    for (int i = kBloomLevels - 1; i > 0; --i) {
        const RenderTarget& source = bloom_[size_t(i)];
        bindTarget(bloom_[size_t(i - 1)]);
        glProgramUniform2f(bloomUp_.id(), uniformLocation(bloomUp_, 0), 1.0f / float(source.width),
                           1.0f / float(source.height));
        bindTextureUnit(3, source.texture);
        drawFullScreenTriangle();
    }
    glDisable(GL_BLEND);
}

void PostProcess::composite(const RenderTarget& scene, bool bloomOn, const CompositeParams& params,
                            const Texture& black, GLuint outputFramebuffer, int outputWidth, int outputHeight) {
    glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
    glViewport(0, 0, outputWidth, outputHeight);
    glUseProgram(composite_.id());
    bindTextureUnit(3, scene.texture);
    bindTextureUnit(4, bloomOn ? bloom_[0].texture : black);
    bindTextureUnit(5, bloomOn ? bloom_[3].texture : black);
    const GLuint id = composite_.id();
    glProgramUniform1f(id, uniformLocation(composite_, 0), bloomOn ? params.bloomStrength : 0.0f);
    glProgramUniform1f(id, uniformLocation(composite_, 1), params.fade);
    glProgramUniform1f(id, uniformLocation(composite_, 2), params.beatFx);
    glProgramUniform1f(id, uniformLocation(composite_, 3), std::clamp(params.brightness, 0.0f, 1.0f));
    drawFullScreenTriangle();
}

// Afterglow, bloom and composite passes.
#include "render/PostProcess.h"

#include <algorithm>
#include <cmath>

#include "render/Assets.h"
#include "render/FrameUniforms.h"
#include "render/ShaderBuild.h"

namespace {

// Afterglow and bloom targets: half floats, which llvmpipe reads, filters and writes faster than the
// packed R11F_G11F_B10F; their shaders keep the packed format's precision (stored_precision.glsl).
constexpr GLenum kColorFormat = GL_RGBA16F;

// Binds the target's framebuffer and sets the viewport to its size; the viewport is global GL
// state, not part of the framebuffer, so every pass that changes targets goes through here to keep
// the two matched.
void bindTarget(const RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
}

// A full-screen program from a fragment shader with `prefix` (defines, helpers) before it.
std::optional<ShaderProgram> buildVariant(std::string_view fragment, const std::string& prefix) {
    // Both stages are compiled before either result is checked; a missing vertex or fragment stage
    // makes the whole variant fail with nullopt.
    std::optional<CompiledStage> vertex = compileShader(ShaderStage::Vertex, "shaders/fullscreen.vert");
    const std::string body = prefix + "\n#line 1\n" + std::string(assetText(fragment));
    std::optional<CompiledStage> stage = compileShaderSource(ShaderStage::Fragment, fragment, body);
    if (!vertex || !stage) return std::nullopt;
    return linkProgram({&*vertex, &*stage}, fragment, false);
}

}  // namespace

// Builds the five single-variant programs first, then the four composite variants, returning the
// first failure's message; programs already moved into members before a failure stay there.
std::string PostProcess::init() {
    struct Entry {
        ShaderProgram* program;
        const char* fragment;
        bool storedPrecision;  // writes a target that keeps the packed format's precision
    };
    const Entry entries[] = {{&trail_, "shaders/trail.frag", true},
                             {&bloomDown_, "shaders/bloom_down.frag", true},
                             {&bloomUp_, "shaders/bloom_up.frag", true},
                             {&bloomCombine_, "shaders/bloom_combine.frag", true},
                             {&smoothPass_, "shaders/composite_smooth.frag", false}};
    // The precision helper text is read once and prepended only to the passes that write afterglow
    // or bloom targets; the smooth-terms pass gets an empty prefix.
    const std::string precision(assetText("shaders/stored_precision.glsl"));
    for (const Entry& entry : entries) {
        std::optional<ShaderProgram> program = buildVariant(entry.fragment, entry.storedPrecision ? precision : "");
        if (!program) return std::string("Programm ") + entry.fragment + " konnte nicht gebaut werden";
        *entry.program = std::move(*program);
    }
    // The variant index is a bit set: bit 0 adds FIXED_PALETTE_VEIL and bit 1 adds COVER_BACKDROP,
    // so variant 0 has neither, variant 3 both; composite() picks the index with the same bits.
    for (size_t variant = 0; variant < composite_.size(); ++variant) {
        std::string defines;
        if (variant & 1) defines += "#define FIXED_PALETTE_VEIL\n";
        if (variant & 2) defines += "#define COVER_BACKDROP\n";
        std::optional<ShaderProgram> program = buildVariant("shaders/composite.frag", defines);
        if (!program) return "Programm shaders/composite.frag konnte nicht gebaut werden";
        composite_[variant] = std::move(*program);
    }
    return {};
}

// The afterglow pair is recreated at the full scene size and marked invalid, so the next
// applyAfterglow starts from a cleared target rather than reading freshly allocated contents.
void PostProcess::resize(int width, int height) {
    for (RenderTarget& target : afterglow_) target = createRenderTarget(kColorFormat, width, height);
    afterglowValid_ = false;
    // Each bloom level halves the previous one with integer division, floored at 1; e.g. 1920x1080
    // gives 960x540, 480x270, 240x135, 120x67, 60x33, and a 1x1 scene gives five 1x1 levels.
    int w = std::max(1, width), h = std::max(1, height);
    for (RenderTarget& level : bloom_) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        level = createRenderTarget(kColorFormat, w, h);
    }
    // Expanded targets exist only for levels 1..3, the range bloomLevel() maps to expanded_;
    // entries 0 and 4 stay default because level 0 is expanded in the composite and level 4 is
    // only ever read as its reduction.
    for (int i = 1; i < kBloomLevels - 1; ++i)
        expanded_[size_t(i)] = createRenderTarget(kColorFormat, bloom_[size_t(i)].width, bloom_[size_t(i)].height);
    // Sized like level 0, where the composite's bloom-combine pass writes the final expansion plus
    // the smooth terms.
    bloomLight_ = createRenderTarget(GL_RGBA16F, bloom_[0].width, bloom_[0].height);
}

const RenderTarget& PostProcess::applyAfterglow(const RenderTarget& scene, float amount, float dt) {
    // Below the threshold the pass is skipped and the history dropped, so turning trails back on
    // starts from black instead of an old picture; the threshold also keeps the decay's divisor
    // away from zero.
    if (amount <= 0.001f) {
        afterglowValid_ = false;
        return scene;
    }
    const GLfloat zero[4] = {0, 0, 0, 0};
    // The history target is cleared once per (re)start so the first trail pass blends the scene
    // against zeros.
    if (!afterglowValid_) {
        glBindFramebuffer(GL_FRAMEBUFFER, afterglow_[size_t(afterglowCurrent_)].framebuffer);
        glClearBufferfv(GL_COLOR, 0, zero);
        afterglowValid_ = true;
    }
    // Exponential decay independent of frame rate: with amount 1 and dt 1/60 this is exp(-0.0417)
    // ≈ 0.959 per frame; dt 0 gives 1, and clamping negative dt keeps the factor at most 1.
    const float decay = std::exp(-std::max(dt, 0.0f) / (0.4f * amount));
    const RenderTarget& previous = afterglow_[size_t(afterglowCurrent_)];
    // Ping-pong: the pass reads the current history and writes the other target, since sampling
    // the texture being rendered into would be a feedback loop; the index is flipped afterwards so
    // the returned target is the one just written.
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
        // Level 0 reduces the scene itself; each later level reduces the level above it, so the
        // loop must run in increasing order.
        const RenderTarget& source = i == 0 ? scene : bloom_[size_t(i - 1)];
        bindTarget(bloom_[size_t(i)]);
        glProgramUniform2f(bloomDown_.id(), uniformLocation(bloomDown_, 0), 1.0f / float(source.width),
                           1.0f / float(source.height));
        glProgramUniform1f(bloomDown_.id(), uniformLocation(bloomDown_, 1), i == 0 ? 0.55f : 0.0f);
        const RenderTarget& level = bloom_[size_t(i)];
        // True when the level is exactly half its source; e.g. 240x135 to 120x67 fails because
        // 67·2 = 134, and uniform 2 then gets 4 instead of 0.
        const bool exactHalf = level.width * 2 == source.width && level.height * 2 == source.height;
        glProgramUniform1i(bloomDown_.id(), uniformLocation(bloomDown_, 2), exactHalf ? 0 : 4);
        glProgramUniform1i(bloomDown_.id(), uniformLocation(bloomDown_, 3), i == 0 ? 1 : 0);
        bindTextureUnit(3, source.texture);
        drawFullScreenTriangle();
    }
    glUseProgram(bloomUp_.id());
    // Expansions run from level 3 down to 1 so each reads a finished coarser result: level 3 reads
    // the reduction of level 4 via bloomLevel(4), levels 2 and 1 read expanded_[i+1]; unit 4
    // supplies the same level's reduction.
    for (int i = kBloomLevels - 2; i > 0; --i) {
        const RenderTarget& source = bloomLevel(i + 1);
        bindTarget(expanded_[size_t(i)]);
        glProgramUniform2f(bloomUp_.id(), uniformLocation(bloomUp_, 0), 1.0f / float(source.width),
                           1.0f / float(source.height));
        bindTextureUnit(3, source.texture);
        bindTextureUnit(4, bloom_[size_t(i)].texture);
        drawFullScreenTriangle();
    }
}

void PostProcess::composite(const RenderTarget& scene, bool bloomOn, const CompositeParams& params,
                            const FrameBlock& block, const Texture& black, GLuint outputFramebuffer, int outputWidth,
                            int outputHeight) {
    // Without bloom the strength is zero, which also turns off the smooth pass's bloom term below.
    const float strength = bloomOn ? params.bloomStrength : 0.0f;
    // Smoothstep 3f²−2f³ of the linear mode fade; e.g. 0.25 gives 0.156 and 0.5 stays 0.5.
    const float fade = params.fade * params.fade * (3 - 2 * params.fade);
    const float pulse = block.uTime.z, flash = block.uFx.x;
    // With beatFx 1, pulse 1 and flash 1 the kick is 0.012 + 0.05 = 0.062, so the smooth pass gets
    // 1/0.938 ≈ 1.066 and the composite gets 0.938.
    const float kick = params.beatFx * (pulse * pulse * 0.012f + flash * flash * 0.05f);
    const float veilGain = 0.05f + 0.10f * block.uEnergy.x + 0.04f * block.uTime.w;
    // Chooses the composite variant's bit 0 and whether the palette jump below is zero.
    const bool paletteDrifts = block.uColorC.w >= 0.5f;

    // The smooth terms at a quarter of the output size.
    const int smoothWidth = std::max(1, (outputWidth + 3) / 4), smoothHeight = std::max(1, (outputHeight + 3) / 4);
    // The smooth target is created on first use and recreated only when the output size changes.
    if (!smooth_.framebuffer || smooth_.width != smoothWidth || smooth_.height != smoothHeight)
        smooth_ = createRenderTarget(GL_RGBA16F, smoothWidth, smoothHeight);
    bindTarget(smooth_);
    GLuint id = smoothPass_.id();
    glUseProgram(id);
    // Reads the coarsest expansion (expanded_[3]) when bloom is on; otherwise the black texture
    // stands in so the shader samples zeros.
    bindTextureUnit(5, bloomOn ? bloomLevel(3).texture : black);
    const Color3 tint = paletteColor(block, 0.35f);
    const Color3 glow = paletteColor(block, 0.5f);
    const float glowGain = pulse * pulse * 0.05f;
    const Color3 flashBase = paletteColor(block, 0.6f);
    const float flashGain = params.beatFx * flash * flash * 0.6f;
    const auto flashChannel = [&](float c) { return (1 + (c - 1) * 0.4f) * flashGain; };
    glProgramUniform1f(id, uniformLocation(smoothPass_, 0), 0.05f * strength * fade);
    glProgramUniform1i(id, uniformLocation(smoothPass_, 1), bloomOn && strength > 0 ? 13 : 0);
    glProgramUniform3f(id, uniformLocation(smoothPass_, 2), tint.r, tint.g, tint.b);
    glProgramUniform3f(id, uniformLocation(smoothPass_, 3), glow.r * glowGain, glow.g * glowGain, glow.b * glowGain);
    glProgramUniform1f(id, uniformLocation(smoothPass_, 4), 1 / (1 - kick));
    glProgramUniform3f(id, uniformLocation(smoothPass_, 5), flashChannel(flashBase.r), flashChannel(flashBase.g),
                       flashChannel(flashBase.b));
    // A fixed palette jumps from its last colour back to its first where the veil's noise wraps.
    const Color3 first = paletteColor(block, 0), last = paletteColor(block, 1);
    // A drifting palette needs no jump term, so it is zero; a fixed palette passes last minus
    // first, used here raw and in the composite scaled by veilGain.
    const Color3 jump = paletteDrifts ? Color3{0, 0, 0} : Color3{last.r - first.r, last.g - first.g, last.b - first.b};
    glProgramUniform1f(id, uniformLocation(smoothPass_, 6), veilGain);
    glProgramUniform3f(id, uniformLocation(smoothPass_, 7), jump.r, jump.g, jump.b);
    drawFullScreenTriangle();

    // The bloom's last expansion, scaled, with the smooth terms added.
    if (bloomOn) {
        // The final expansion onto level 0: the expanded level 1 on unit 3, level 0's reduction on
        // unit 4 and the smooth terms on unit 10, scaled by strength × fade. Without bloom this
        // target is left untouched and light(false) hands the composite the smooth terms instead.
        bindTarget(bloomLight_);
        id = bloomCombine_.id();
        glUseProgram(id);
        glProgramUniform2f(id, uniformLocation(bloomCombine_, 0), 1.0f / float(bloomLevel(1).width),
                           1.0f / float(bloomLevel(1).height));
        glProgramUniform1f(id, uniformLocation(bloomCombine_, 1), strength * fade);
        bindTextureUnit(3, bloomLevel(1).texture);
        bindTextureUnit(4, bloom_[0].texture);
        bindTextureUnit(10, smooth_.texture);
        drawFullScreenTriangle();
    }

    // The picture at the output size.
    glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
    glViewport(0, 0, outputWidth, outputHeight);
    // The backdrop variant is chosen only when the product of the cover info's x and z is
    // positive.
    const bool backdrop = block.uCoverInfo.x * block.uCoverInfo.z > 0;
    // Same bits as init(): a fixed palette sets bit 0 and a backdrop bit 1, e.g. a fixed palette
    // with a backdrop selects variant 3.
    const ShaderProgram& program = composite_[(paletteDrifts ? 0 : 1) | (backdrop ? 2 : 0)];
    id = program.id();
    glUseProgram(id);
    bindTextureUnit(3, scene.texture);
    bindTextureUnit(4, light(bloomOn).texture);
    glProgramUniform1f(id, uniformLocation(program, 0), 1 - kick);
    glProgramUniform1f(id, uniformLocation(program, 1), fade);
    glProgramUniform1f(id, uniformLocation(program, 2), params.beatFx * (0.0012f + 0.0045f * pulse + 0.012f * flash));
    // Brightness is clamped to 0..1 before it reaches the shader.
    glProgramUniform1f(id, uniformLocation(program, 3), std::clamp(params.brightness, 0.0f, 1.0f));
    glProgramUniform3f(id, uniformLocation(program, 4), jump.r * veilGain, jump.g * veilGain, jump.b * veilGain);
    drawFullScreenTriangle();
}

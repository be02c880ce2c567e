// The bulb's pass: uniforms 0–7, one full-screen triangle into the own target, a linear blit up.
#include "render/modes/MandelbulbPass.h"

#include <cmath>

#include "render/PostProcess.h"
#include "render/ShaderBuild.h"

namespace {
// A packed floating-point colour format with three channels and no alpha, so the bulb's colours
// can exceed 1 without a 16-bit-per-channel target.
constexpr GLenum kBulbFormat = GL_R11F_G11F_B10F;
}

int bulbTargetSide(int sceneSide) {
    // Rounds 60 % of the scene side to the nearest pixel, for example 1080 gives 648 and 1 gives 1
    // (0.6 rounds up); the max keeps a zero-sized scene from yielding a zero-sized target.
    return std::max(1, int(std::lround(0.6 * double(sceneSide))));
}

std::string MandelbulbPass::init() {
    std::optional<ShaderProgram> program = buildProgram("shaders/fullscreen.vert", "shaders/mandelbulb.frag");
    // A non-empty string reports failure to the caller; the empty return below means success.
    if (!program) return "Programm shaders/mandelbulb.frag konnte nicht gebaut werden";
    program_ = std::move(*program);
    return {};
}

void MandelbulbPass::draw(const MandelbulbInput& input, bool entering, float highs, const RenderTarget& scene) {
    // The reset must come before update so the entering frame already starts from the opening shot
    // with resting springs.
    if (entering) bulb_.reset();
    bulb_.update(input);

    const int width = bulbTargetSide(scene.width), height = bulbTargetSide(scene.height);
    // The target is rebuilt only when none exists yet or the scene size changed, for example after
    // a resize; otherwise the same framebuffer is reused each frame.
    if (!target_.framebuffer || target_.width != width || target_.height != height)
        target_ = createRenderTarget(kBulbFormat, width, height);

    // The target's height, not the scene's, is passed, because the shader runs at the target's
    // resolution.
    const std::array<Vec4, 8> values = bulb_.uniforms(highs, height);
    for (int i = 0; i < 8; ++i)
        glProgramUniform4f(program_.id(), uniformLocation(program_, i), values[size_t(i)].x, values[size_t(i)].y,
                           values[size_t(i)].z, values[size_t(i)].w);

    // Blending off makes the triangle replace the target's previous contents.
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
    glViewport(0, 0, width, height);
    glUseProgram(program_.id());
    drawFullScreenTriangle();

    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.framebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, scene.width, scene.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Rebinding the scene with its full viewport is what draw promises its callers, who keep
    // drawing into the scene.
    glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
    glViewport(0, 0, scene.width, scene.height);
}

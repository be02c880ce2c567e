// The passes after the mode has drawn: afterglow (max of scene and decayed history), the five-level
// dual-Kawase bloom and the composite into the output framebuffer. The composite's slowly varying
// terms (veil, light streak) are drawn at a quarter of the output size and read with one tap.
#pragma once

#include <array>
#include <string>

#include "render/FrameBlock.h"
#include "render/GlObjects.h"

inline constexpr int kBloomLevels = 5;

struct CompositeParams {
    float bloomStrength = 0;  // 0 without bloom
    float fade = 1;           // mode fade 0..1 (before the smoothstep)
    float beatFx = 1;         // 1 with beat effects
    float brightness = 1;
};

class PostProcess {
public:
    std::string init();  // builds the four programs; error text on failure
    // Re-creates the afterglow pair and the bloom levels for a scene size; the history is invalid.
    void resize(int width, int height);

    // Returns what stands for the scene afterwards: the scene itself when the amount is ≤ 0.001
    // (the history is then invalid), else the new afterglow target.
    const RenderTarget& applyAfterglow(const RenderTarget& scene, float amount, float dt);
    void bloom(const RenderTarget& scene);
    const RenderTarget& bloomLevel(int i) const { return bloom_[size_t(i)]; }
    bool afterglowValid() const { return afterglowValid_; }

    // `block` is this frame's uniform block (also bound at binding 0): its palette, pulse, flash and
    // cover state give the per-frame constants.
    void composite(const RenderTarget& scene, bool bloomOn, const CompositeParams& params, const FrameBlock& block,
                   const Texture& black, GLuint outputFramebuffer, int outputWidth, int outputHeight);
    const RenderTarget& smoothTerms() const { return smooth_; }

private:
    ShaderProgram trail_, bloomDown_, bloomUp_, composite_, smoothPass_;
    RenderTarget smooth_;  // veil and streak at a quarter of the output size, veil noise in alpha
    std::array<RenderTarget, 2> afterglow_;
    int afterglowCurrent_ = 0;
    bool afterglowValid_ = false;
    std::array<RenderTarget, kBloomLevels> bloom_;
};

// Draws one full-screen triangle with the bound program (an empty vertex array must be bound).
inline void drawFullScreenTriangle() {
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

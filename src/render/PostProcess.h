// The passes after the mode has drawn: afterglow (max of scene and decayed history), the five-level
// dual-Kawase bloom and the composite into the output framebuffer. The composite's slowly varying
// terms (veil, glows, light streak) are drawn at a quarter of the output size; the bloom's last
// expansion adds them to the bloom, so the composite reads both with one tap.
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
    // The reductions into levels 0..4 and the expansions back up to level 1; the last expansion
    // (onto level 0) is part of the composite, which knows the smooth terms it carries.
    void bloom(const RenderTarget& scene);
    // Level i after the expansions (level 0: its reduction; the composite holds the rest).
    const RenderTarget& bloomLevel(int i) const {
        return i > 0 && i < kBloomLevels - 1 ? expanded_[size_t(i)] : bloom_[size_t(i)];
    }
    bool afterglowValid() const { return afterglowValid_; }

    // `block` is this frame's uniform block (also bound at binding 0): its palette, pulse, flash and
    // cover state give the per-frame constants.
    void composite(const RenderTarget& scene, bool bloomOn, const CompositeParams& params, const FrameBlock& block,
                   const Texture& black, GLuint outputFramebuffer, int outputWidth, int outputHeight);
    const RenderTarget& smoothTerms() const { return smooth_; }
    // What the last composite read besides the scene: with bloom, the bloom × strength × fade plus
    // the smooth terms at level 0's size; without, the smooth terms.
    const RenderTarget& light(bool bloomOn) const { return bloomOn ? bloomLight_ : smooth_; }

private:
    ShaderProgram trail_, bloomDown_, bloomUp_, bloomCombine_, smoothPass_;
    // The composite with the veil coloured per pixel (fixed palette, bit 0) and with the cover
    // backdrop (bit 1): switched-off terms are left out of the program instead of skipped at run time.
    std::array<ShaderProgram, 4> composite_;
    RenderTarget smooth_;      // veil, glows and streak at a quarter of the output size, veil noise in alpha
    RenderTarget bloomLight_;  // bloom × strength × fade + smooth terms at level 0's size, veil noise in alpha
    std::array<RenderTarget, 2> afterglow_;
    int afterglowCurrent_ = 0;
    bool afterglowValid_ = false;
    std::array<RenderTarget, kBloomLevels> bloom_;     // the reductions
    std::array<RenderTarget, kBloomLevels> expanded_;  // levels 1..3 plus the expansion of the next
};

// Draws one full-screen triangle with the bound program (an empty vertex array must be bound).
inline void drawFullScreenTriangle() {
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

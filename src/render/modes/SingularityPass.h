// Draws the singularity in two halves around a gravitational-lens pass: sky and the far half of the
// disc into a background target of the scene size, the lens from it into the scene, then the near
// half on top. GL thread only.
#pragma once

#include <string>

#include "render/GlObjects.h"
#include "render/modes/SingularityScene.h"

inline constexpr int kSingularityDiscParticles = 60000;
inline constexpr int kSingularityHaloParticles = 20000;
inline constexpr int kSingularityJetParticles = 10000;
inline constexpr int kSingularitySheetVertices = 40 * 256 * 6;
// Particle texels: rows of 256, disc first, then halo, then jets.
inline constexpr int kSingularityParticleRow = 256;
inline constexpr int kSingularityParticleRows =
    (kSingularityDiscParticles + kSingularityHaloParticles + kSingularityJetParticles + kSingularityParticleRow - 1) /
    kSingularityParticleRow;

struct SingularityDrawInput {
    SingularityInput scene;
    float highs = 0, mids = 0;
};

class SingularityPass {
public:
    std::string init();  // builds sky, lens, points and sheet

    // Advances the scene (reset first when `entering` the mode) and draws it into `scene`, leaving
    // the scene framebuffer bound with its viewport and blending off.
    void draw(const SingularityDrawInput& input, bool entering, const RenderTarget& scene);

    const SingularityScene& scene() const { return scene_; }
    const RenderTarget& background() const { return background_; }

private:
    // Every particle of this frame into the particle texels.
    void evaluateParticles();
    // Sheet, disc, halo and jets, additively; `half` 0 = far, 1 = near.
    void drawHalf(float half);

    SingularityScene scene_;
    ShaderProgram sky_, lens_, particles_, points_, sheet_;
    RenderTarget background_;
    RenderTarget particleShape_;  // position, size; its framebuffer also writes particleLight_
    Texture particleLight_;       // colour, alpha
};

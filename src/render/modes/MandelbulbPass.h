// Draws the Mandelbulb: its program renders into a target of its own at 60 % of the scene size,
// which is then scaled up into the scene with linear filtering. GL thread only.
#pragma once

#include <string>

#include "render/GlObjects.h"
#include "render/modes/Mandelbulb.h"

// The bulb's own target for a scene size: lround(0.6 × size), each side at least 1.
int bulbTargetSide(int sceneSide);

class MandelbulbPass {
public:
    std::string init();  // builds "shaders/mandelbulb.frag"

    // Advances the bulb (reset first when `entering` the mode), draws it and blits it into `scene`,
    // leaving the scene framebuffer bound with its viewport.
    void draw(const MandelbulbInput& input, bool entering, float highs, const RenderTarget& scene);

    const Mandelbulb& bulb() const { return bulb_; }
    const RenderTarget& target() const { return target_; }

private:
    Mandelbulb bulb_;
    ShaderProgram program_;
    RenderTarget target_;
};

// The ribbon family: Hopf fibration (26), light ribbons (27) and Bézier curves (32). Each is one
// instanced triangle-strip draw whose vertices the vertex shader builds; all share "ribbon.frag".
// GL thread only.
#pragma once

#include <string>

#include "render/GlObjects.h"

struct RibbonDrawInput {
    float density = 0;  // setting `particle_density`
    float level = 0;    // of this frame's analysis
    float pulse = 0;    // beat pulse of this frame's analysis
    float dt = 0;       // seconds since the last frame
};

class RibbonModes {
public:
    std::string init();  // builds the three programs
    // Draws mode 26, 27 or 32 into the bound scene with additive blending and the empty vertex
    // array already set; mode 26 advances the Hopf phase first.
    void draw(int mode, const RibbonDrawInput& input);
    float hopfPhase() const { return hopfPhase_; }

private:
    ShaderProgram hopf_, lightRibbons_, bezier_;
    float hopfPhase_ = 0;  // advances only while the Hopf fibration runs; kept across mode changes
};

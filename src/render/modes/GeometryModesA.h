// Horizont (3), Galaxie (5) and Sonnenblume (47): geometry built entirely in the vertex shaders from
// instance and vertex numbers and the frame block, drawn on the renderer's empty vertex array. The
// CPU side is the program, the counts and the draw call. GL thread only.
#pragma once

#include <string>

#include "render/GlObjects.h"

class GeometryModesA {
public:
    std::string init();  // builds the four programs; empty on success, else the reason
    static bool drawsMode(int mode);
    // Draws `mode` into the bound scene; additive blending is on and stays on afterwards.
    void draw(int mode, float particleDensity) const;

private:
    void drawHorizon() const;
    void drawGalaxy(float particleDensity) const;
    void drawSunflower(float particleDensity) const;

    ShaderProgram horizonSky_, horizonTerrain_, galaxy_, sunflower_;
};

// The scene family: Tunnel (4), Medusa (29), Terrain (48), Regenteich (49) and Lichtblüte (51). The CPU
// objects direct cameras, springs, drops and chains; the programs build all geometry from vertex and
// instance numbers on the renderer's empty vertex array. GL thread only.
#pragma once

#include <array>
#include <string>

#include "render/GlObjects.h"
#include "render/modes/GridMesh.h"
#include "render/modes/JellyfishSea.h"
#include "render/modes/LightBloom.h"
#include "render/modes/RainPond.h"
#include "render/modes/SceneFrame.h"
#include "render/modes/Terrain.h"
#include "render/modes/Tunnel.h"

class SceneModes {
public:
    SceneModes() = default;
    ~SceneModes();
    SceneModes(const SceneModes&) = delete;
    SceneModes& operator=(const SceneModes&) = delete;

    std::string init();  // builds the programs and the strand buffer
    static bool drawsMode(int mode);
    // A mode change: each scene starts afresh the next time it is drawn.
    void markRestart() { restart_.fill(true); }
    // Advances and draws one of the scene modes into the bound scene (additive blending on).
    void draw(int mode, const SceneFrame& frame);

    const Tunnel& tunnel() const { return tunnel_; }
    const JellyfishSea& sea() const { return sea_; }

private:
    void drawTunnel(const SceneFrame& frame);
    void drawTerrain(const SceneFrame& frame);
    void drawPond(const SceneFrame& frame);
    void drawBloom(const SceneFrame& frame);
    void drawSea(const SceneFrame& frame);
    bool takeRestart(int slot);

    Tunnel tunnel_;
    Terrain terrain_;
    RainPond pond_;
    LightBloom bloom_;
    JellyfishSea sea_;
    std::array<bool, 5> restart_{true, true, true, true, true};

    ShaderProgram tunnelLines_, landscape_, rainPond_, bloomPetals_, bloomPoints_;
    ShaderProgram seaWater_, seaSnow_, seaBells_, seaStrands_;
    GridMesh petalGrid_;  // 26 cells along × 14 across
    GridMesh bellGrid_;   // 26 rings × 72 divisions
    GLuint strandBuffer_ = 0;
    Texture strandTexture_;
};

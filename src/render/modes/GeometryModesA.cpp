// Programs and draw calls of Horizont, Galaxie and Sonnenblume.
#include "render/modes/GeometryModesA.h"

#include "render/PostProcess.h"
#include "render/ShaderBuild.h"
#include "render/modes/GeometryCountsA.h"

namespace {
// The mode numbers this class draws; draw and drawsMode both test against exactly these three
// values.
constexpr int kHorizon = 3, kGalaxy = 5, kSunflower = 47;
}  // namespace

bool GeometryModesA::drawsMode(int mode) {
    return mode == kHorizon || mode == kGalaxy || mode == kSunflower;
}

// Builds the programs in table order and stops at the first failure. Programs built before it keep
// their new value, later ones stay as they were, and the returned text names the failing fragment
// shader. An empty string means all four were built.
std::string GeometryModesA::init() {
    struct Entry {
        ShaderProgram* program;
        const char* vertex;
        const char* fragment;
    };
    const Entry entries[] = {
        {&sunflower_, "shaders/sunflower.vert", "shaders/sunflower.frag"},
        {&horizonSky_, "shaders/fullscreen.vert", "shaders/horizon_sky.frag"},
        {&horizonTerrain_, "shaders/terrain.vert", "shaders/terrain.frag"},
        {&galaxy_, "shaders/galaxy.vert", "shaders/galaxy.frag"},
    };
    for (const Entry& entry : entries) {
        std::optional<ShaderProgram> program = buildProgram(entry.vertex, entry.fragment);
        if (!program) return std::string("Programm ") + entry.fragment + " konnte nicht gebaut werden";
        *entry.program = std::move(*program);
    }
    return {};
}

// Any other mode falls to the default and draws nothing, so callers may pass any number.
void GeometryModesA::draw(int mode, float particleDensity) const {
    switch (mode) {
        case kHorizon:
            return drawHorizon();
        case kGalaxy:
            return drawGalaxy(particleDensity);
        case kSunflower:
            return drawSunflower(particleDensity);
        default:
            return;
    }
}

// The sky covers the whole picture and the terrain strips are painted over it far to near, each
// opaque: the painter's order stands in for a depth buffer, so blending is off for both.
void GeometryModesA::drawHorizon() const {
    glDisable(GL_BLEND);
    glUseProgram(horizonSky_.id());
    drawFullScreenTriangle();
    glUseProgram(horizonTerrain_.id());
    // One instance per terrain strip, each a triangle strip of kHorizonStripVertices vertices,
    // drawn with no vertex attributes.
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, kHorizonStripVertices, kHorizonStrips);
    // Only the enable flag is switched back on. The blend function is never touched, so the
    // blending state the header describes still holds after this mode.
    glEnable(GL_BLEND);
}

void GeometryModesA::drawGalaxy(float particleDensity) const {
    glUseProgram(galaxy_.id());
    glDrawArraysInstanced(GL_TRIANGLES, 0, kGalaxyStarVertices, galaxyStarCount(particleDensity));
}

void GeometryModesA::drawSunflower(float particleDensity) const {
    const GLuint id = sunflower_.id();
    // glProgramUniform writes into the program without binding it, so both counts can be set
    // before glUseProgram. The seed count follows particleDensity; the petal count is fixed.
    glProgramUniform1i(id, uniformLocation(sunflower_, 0), sunflowerSeedCount(particleDensity));
    glProgramUniform1i(id, uniformLocation(sunflower_, 1), kSunflowerPetals);
    glUseProgram(id);
    glDrawArraysInstanced(GL_TRIANGLES, 0, kSunflowerQuadVertices, sunflowerInstanceCount(particleDensity));
}

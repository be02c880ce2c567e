// Uniforms and draw calls of the scene family.
#include "render/modes/SceneModes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "render/PostProcess.h"
#include "render/ShaderBuild.h"

namespace {

// The ids of the five scene modes; drawsMode and draw dispatch on exactly these.
constexpr int kTunnel = 4, kMedusa = 29, kTerrain = 48, kPond = 49, kBloom = 51;
// The texture unit from which the jellyfish strands' texture buffer is read.
constexpr int kStrandUnit = 12;

// Each helper resolves the location through uniformLocation and writes with glProgramUniform, so
// the program need not be bound. GL_FALSE is passed because Mat4 is already column-major.
void setMatrix(const ShaderProgram& p, int location, const Mat4& m) {
    glProgramUniformMatrix4fv(p.id(), uniformLocation(p, location), 1, GL_FALSE, m.data());
}
void setVec4(const ShaderProgram& p, int location, float x, float y, float z, float w) {
    glProgramUniform4f(p.id(), uniformLocation(p, location), x, y, z, w);
}
void setVec4(const ShaderProgram& p, int location, V3 v, float w) {
    setVec4(p, location, v.x, v.y, v.z, w);
}
// Arrays are written whole through their first location.
void setVec4Array(const ShaderProgram& p, int location, int count, const float* values) {
    // An array of `count` vec4s takes `count` consecutive locations. That is why the pond's drops
    // at 2 (22 of them) are followed by coverFrame at 24 and the count at 25.
    glProgramUniform4fv(p.id(), uniformLocation(p, location), count, values);
}

}  // namespace

SceneModes::~SceneModes() {
    // A name of 0 means init never created the buffer.
    if (strandBuffer_) glDeleteBuffers(1, &strandBuffer_);
}

bool SceneModes::drawsMode(int mode) {
    return mode == kTunnel || mode == kMedusa || mode == kTerrain || mode == kPond || mode == kBloom;
}

// Builds nine programs and stops at the first failure, naming its fragment shader since
// fullscreen.vert serves two programs. It then sets up the grids and the strand texture buffer.
std::string SceneModes::init() {
    struct Entry {
        ShaderProgram* program;
        const char* vertex;
        const char* fragment;
    };
    const Entry entries[] = {
        {&tunnelLines_, "shaders/tunnel_lines.vert", "shaders/tunnel_lines.frag"},
        {&landscape_, "shaders/landscape.vert", "shaders/landscape.frag"},
        {&rainPond_, "shaders/fullscreen.vert", "shaders/rainpond.frag"},
        {&bloomPetals_, "shaders/bloom_petal.vert", "shaders/bloom_petal.frag"},
        {&bloomPoints_, "shaders/bloom_points.vert", "shaders/bloom_points.frag"},
        {&seaWater_, "shaders/fullscreen.vert", "shaders/medusa.frag"},
        {&seaSnow_, "shaders/medusa_snow.vert", "shaders/medusa_snow.frag"},
        {&seaBells_, "shaders/medusa_bell.vert", "shaders/medusa_bell.frag"},
        {&seaStrands_, "shaders/medusa_strand.vert", "shaders/medusa_strand.frag"},
    };
    for (const Entry& entry : entries) {
        std::optional<ShaderProgram> program = buildProgram(entry.vertex, entry.fragment);
        if (!program) return std::string("Programm ") + entry.fragment + " konnte nicht gebaut werden";
        *entry.program = std::move(*program);
    }
    petalGrid_.create(26, 14);
    bellGrid_.create(26, 72);
    glGenBuffers(1, &strandBuffer_);
    glBindBuffer(GL_TEXTURE_BUFFER, strandBuffer_);
    // Only the storage is sized here, from the sea's texel vector; drawSea uploads the contents
    // every frame.
    glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(sea_.strandTexels().size() * sizeof(float)), nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    strandTexture_ = Texture(GL_TEXTURE_BUFFER);
    // The RGBA32F view reads four floats per texel. It is attached while bound on
    // kScratchTextureUnit and then unbound there, and that unit stays the active one.
    glActiveTexture(kScratchTextureUnit);
    glBindTexture(GL_TEXTURE_BUFFER, strandTexture_.id());
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, strandBuffer_);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    return {};
}

bool SceneModes::takeRestart(int slot) {
    // Returns the slot's pending flag and clears it in one step, so only the first draw after a
    // restart request resets the mode. The slots are 0 tunnel, 1 sea, 2 terrain, 3 pond and 4
    // bloom.
    return std::exchange(restart_[size_t(slot)], false);
}

void SceneModes::draw(int mode, const SceneFrame& frame) {
    switch (mode) {
        case kTunnel:
            return drawTunnel(frame);
        case kMedusa:
            return drawSea(frame);
        case kTerrain:
            return drawTerrain(frame);
        case kPond:
            return drawPond(frame);
        case kBloom:
            return drawBloom(frame);
        default:
            return;
    }
}

// =====================================================================================
// Tunnel, terrain, pond
// =====================================================================================

void SceneModes::drawTunnel(const SceneFrame& frame) {
    // The reset comes before frame(), so the first frame after a mode change already steps from
    // the fresh state.
    if (takeRestart(0)) tunnel_.restart();
    tunnel_.frame(frame);
    std::array<float, kTunnelRings * 4> ringA{}, ringB{};
    for (int i = 0; i < kTunnelRings; ++i) {
        const TunnelRing& r = tunnel_.rings()[size_t(i)];
        // Copies the four floats laid out from r.z, and the four from r.spectrum, into ring i's
        // vec4 in each array.
        std::copy_n(&r.z, 4, &ringA[size_t(i * 4)]);
        std::copy_n(&r.spectrum, 4, &ringB[size_t(i * 4)]);
    }
    const ShaderProgram& p = tunnelLines_;
    setMatrix(p, 0, tunnel_.viewProjection());
    // The line width is 1.2 up to 1080 px of height and grows beyond it; for example, 2160 px
    // gives 2.4.
    setVec4(p, 1, 1, 1, 1.2f * std::max(1.0f, frame.height / 1080.0f), 1);
    setVec4Array(p, 2, kTunnelRings, ringA.data());
    setVec4Array(p, 46, kTunnelRings, ringB.data());
    glUseProgram(p.id());
    // Six vertices per instance, that is two triangles, with 56 instances per ring.
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, kTunnelRings * 56);
}

void SceneModes::drawTerrain(const SceneFrame& frame) {
    if (takeRestart(2)) terrain_.restart();
    terrain_.frame(frame);
    setMatrix(landscape_, 0, terrain_.viewProjection());
    setVec4(landscape_, 1, 1.3f, terrain_.lift(), 1, 1.35f);
    glUseProgram(landscape_.id());
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 256, 95);
}

void SceneModes::drawPond(const SceneFrame& frame) {
    if (takeRestart(3)) pond_.restart();
    pond_.frame(frame);
    const PondCamera camera = pond_.camera(frame);
    // frame.time is the same clock RainPond::frame stamps drops with, so the ages match the drops'
    // start times.
    const PondWaves waves = livePondWaves(pond_.drops(), float(frame.time));
    setVec4Array(rainPond_, 0, 1, camera.camera);
    setVec4Array(rainPond_, 1, 1, camera.look);
    setVec4Array(rainPond_, 2, kPondDrops, waves.drops.data());
    glProgramUniform1i(rainPond_.id(), uniformLocation(rainPond_, 25), waves.count);
    setVec4Array(rainPond_, 24, 1, camera.coverFrame);
    glUseProgram(rainPond_.id());
    drawFullScreenTriangle();
}

// =====================================================================================
// Light bloom
// =====================================================================================

void SceneModes::drawBloom(const SceneFrame& frame) {
    if (takeRestart(4)) bloom_.restart();
    bloom_.frame(frame);
    const float time = float(frame.time);
    const LightBloom& b = bloom_;

    // Petals are layered over each other, outermost first; no depth buffer.
    const ShaderProgram& petals = bloomPetals_;
    setMatrix(petals, 0, b.viewProjection());
    setVec4(petals, 1, b.eye(), time);
    setVec4(petals, 2, b.openness(), b.sway(), b.spiralPosition(), b.spiralGlow());
    setVec4(petals, 3, b.heartGlow(), b.dropFlash(), b.sparkle(), b.hue());
    setVec4(petals, 4, b.rotation(), 0.3f, 1, 1);
    // Petals are alpha-blended in draw order; additive blending is switched back on right after
    // them for the points.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(petals.id());
    petalGrid_.draw(144);
    glBlendFunc(GL_ONE, GL_ONE);

    // Seeds and pollen are added.
    const ShaderProgram& points = bloomPoints_;
    setMatrix(points, 0, b.viewProjection());
    // The point size scales with the scene height relative to 900 px.
    setVec4(points, 1, b.eye(), frame.height / 900.0f);
    setVec4(points, 2, b.openness(), frame.analysis->bass, b.heartGlow(), 1);
    setVec4(points, 3, b.timeSinceDrop(), time, b.rotation(), 1);
    glUseProgram(points.id());
    // One program draws twice, and location 4's w chooses between the two passes: 377 instances
    // with w = 0, then 4000 with w = 1. The uniform changes between the draws.
    setVec4(points, 4, b.viewDirection(), 0);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 377);
    setVec4(points, 4, b.viewDirection(), 1);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 4000);
}

// =====================================================================================
// Jellyfish sea
// =====================================================================================

void SceneModes::drawSea(const SceneFrame& frame) {
    // The sea's clear is done by reset() rather than restart().
    if (takeRestart(1)) sea_.reset();
    sea_.frame(frame);
    const JellyfishSea& s = sea_;
    const CameraBasis& basis = s.basis();
    const float tanHalf = std::tan(JellyfishSea::kHalfFieldOfView * kDegrees);
    const float pixelScale = frame.height / 900.0f;
    const float time = s.time();

    // Locations 0 to 3 give the full-screen water shader the eye, the tangent of the half field of
    // view and the camera basis.
    setVec4(seaWater_, 0, s.eye(), tanHalf);
    setVec4(seaWater_, 1, basis.right, 0);
    setVec4(seaWater_, 2, basis.up, 0);
    setVec4(seaWater_, 3, basis.forward, 0);
    setVec4(seaWater_, 4, s.light(), s.flash(), 0.3f, time);
    glUseProgram(seaWater_.id());
    drawFullScreenTriangle();

    setMatrix(seaSnow_, 0, s.viewProjection());
    setVec4(seaSnow_, 1, s.eye(), pixelScale);
    setVec4(seaSnow_, 2, basis.forward, time);
    setVec4(seaSnow_, 4, s.waveStrength(), s.waveRadius(), 1, 0);
    glUseProgram(seaSnow_.id());
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 5000);

    std::array<float, jellyfish::kAnimals * 4> bellA{}, bellB{}, bellC{};
    for (int k = 0; k < jellyfish::kAnimals; ++k) {
        const Jellyfish& j = s.animals()[size_t(k)];
        const Quat q = s.bellOrientation(k);
        // Each animal's twelve values go into three vec4 arrays: position and size, the bell
        // quaternion, and pulse, glow and random.
        const float values[12] = {j.position.x, j.position.y, j.position.z,
                                  j.size,       q.x,          q.y,
                                  q.z,          q.w,          jellyfishPulse(j.phase),
                                  j.glow,       j.random,     0};
        std::copy_n(values, 4, &bellA[size_t(k * 4)]);
        std::copy_n(values + 4, 4, &bellB[size_t(k * 4)]);
        std::copy_n(values + 8, 4, &bellC[size_t(k * 4)]);
    }
    setMatrix(seaBells_, 0, s.viewProjection());
    setVec4(seaBells_, 1, s.eye(), time);
    setVec4(seaBells_, 2, s.flash(), 1, 0.3f, 0);
    setVec4Array(seaBells_, 3, jellyfish::kAnimals, bellA.data());
    setVec4Array(seaBells_, 11, jellyfish::kAnimals, bellB.data());
    setVec4Array(seaBells_, 19, jellyfish::kAnimals, bellC.data());
    glUseProgram(seaBells_.id());
    bellGrid_.draw(jellyfish::kAnimals);

    // The chains move on the CPU: their texels go up whole every frame.
    const std::vector<float>& texels = s.strandTexels();
    glBindBuffer(GL_TEXTURE_BUFFER, strandBuffer_);
    // Re-specifying the storage with nullptr before glBufferSubData lets the upload avoid waiting
    // for draws still reading last frame's texels.
    glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(texels.size() * sizeof(float)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_TEXTURE_BUFFER, 0, GLsizeiptr(texels.size() * sizeof(float)), texels.data());
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    bindTextureUnit(kStrandUnit, strandTexture_);
    setMatrix(seaStrands_, 0, s.viewProjection());
    setVec4(seaStrands_, 1, s.eye(), pixelScale);
    setVec4(seaStrands_, 2, basis.forward, time);
    glUseProgram(seaStrands_.id());
    setVec4(seaStrands_, 3, 0, 1, 0.3f, 0);
    // Two vertices per strand segment drawn as lines; then w = 1 on location 3 switches the same
    // program to six-vertex quads, one per point.
    glDrawArrays(GL_LINES, 0, 2 * jellyfish::kSegments);
    setVec4(seaStrands_, 3, 1, 1, 0.3f, 0);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, jellyfish::kPoints);
    // Unbinds the strand texture from unit 12, which is left as the active unit.
    glActiveTexture(GLenum(GL_TEXTURE0 + kStrandUnit));
    glBindTexture(GL_TEXTURE_BUFFER, 0);
}

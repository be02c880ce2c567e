// The singularity's passes: background (sky, far half), lens into the scene, near half.
#include "render/modes/SingularityPass.h"

#include <cmath>

#include "render/PostProcess.h"
#include "render/ShaderBuild.h"

namespace {

constexpr GLenum kBackgroundFormat = GL_R11F_G11F_B10F;
constexpr int kBackgroundUnit = 13;
constexpr int kParticleShapeUnit = 3, kParticleLightUnit = 4;
constexpr float kPaletteShare = 0.15f;
constexpr float kDoppler = 0.9f;

void setVec4(const ShaderProgram& program, int location, float x, float y, float z, float w) {
    glProgramUniform4f(program.id(), uniformLocation(program, location), x, y, z, w);
}

}  // namespace

// Builds all five programs in table order and stops at the first failure, returning its German
// message naming the fragment shader, with earlier programs already moved in. On success it also
// sets up the two particle targets and returns an empty string.
std::string SingularityPass::init() {
    struct Entry {
        ShaderProgram* program;
        const char* vertex;
        const char* fragment;
    };
    const Entry entries[] = {{&sky_, "shaders/fullscreen.vert", "shaders/singularity_sky.frag"},
                             {&lens_, "shaders/fullscreen.vert", "shaders/singularity_lens.frag"},
                             {&particles_, "shaders/fullscreen.vert", "shaders/singularity_particles.frag"},
                             {&points_, "shaders/singularity_points.vert", "shaders/singularity_points.frag"},
                             {&sheet_, "shaders/singularity_sheet.vert", "shaders/singularity_sheet.frag"}};
    for (const Entry& entry : entries) {
        std::optional<ShaderProgram> program = buildProgram(entry.vertex, entry.fragment);
        if (!program) return std::string("Programm ") + entry.fragment + " konnte nicht gebaut werden";
        *entry.program = std::move(*program);
    }

    // Two float targets written at once by the particle pass.
    particleShape_ = createRenderTarget(GL_RGBA32F, kSingularityParticleRow, kSingularityParticleRows);
    // Each texel holds one particle, so nearest sampling keeps neighbours from mixing. 90000
    // particles in rows of 256 give 352 rows, and 112 texels of the last row stay unused.
    setTextureSampling(particleShape_.texture, GL_NEAREST, GL_CLAMP_TO_EDGE);
    particleLight_ = Texture(GL_TEXTURE_2D);
    allocateTexture(particleLight_, GL_RGBA32F, kSingularityParticleRow, kSingularityParticleRows);
    setTextureSampling(particleLight_, GL_NEAREST, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, particleShape_.framebuffer);
    // The light texture joins the shape target's framebuffer as a second attachment. The
    // draw-buffer list belongs to that framebuffer, so setting it once here lets every particle
    // pass write both outputs.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, particleLight_.id(), 0);
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, buffers);
    // The framebuffer is unbound before either return.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) return "Teilchen-Framebuffer der Singularität unvollständig";
    return {};
}

void SingularityPass::draw(const SingularityDrawInput& input, bool entering, const RenderTarget& scene) {
    if (entering) scene_.reset();
    scene_.update(input.scene);
    const SingularityState& s = scene_.state();
    const float aspect = float(scene.width) / float(scene.height);

    // The background is created on the first draw and recreated whenever the scene size changes.
    if (!background_.framebuffer || background_.width != scene.width || background_.height != scene.height)
        background_ = createRenderTarget(kBackgroundFormat, scene.width, scene.height);

    // Camera basis for the sky.
    const Vec3 forward = scene_.viewDirection();
    // The right vector comes from world up. The scene clamps elevation to ±1.3 rad, which keeps
    // forward away from vertical, where this cross product would vanish.
    const Vec3 right = normalize(cross(forward, Vec3{0, 1, 0}));
    const Vec3 up = cross(right, forward);
    // For 42°, tan 21° ≈ 0.384.
    const float tanHalf = std::tan(0.5f * kSingularityFieldOfView * 3.14159265f / 180.0f);

    // Uniforms shared by sheet and particles.
    const Mat4 viewProj = scene_.viewProjection(aspect);
    // Point sizes scale with picture height: 1 at 900 pixels, 1.2 at 1080.
    const float pixelScale = float(scene.height) / 900.0f;
    // At halo pull 1 and full drop weight this gives 1 − 0.15 + 0.08 = 0.93.
    const float extent = 1 - 0.15f * s.params[kHaloPull] + 0.08f * s.dropWeight;
    // The same locations are written in all three programs, so locations 0, 4, 5, 7 and 9 must
    // mean the same thing in each of them.
    for (const ShaderProgram* program : {&particles_, &points_, &sheet_}) {
        glProgramUniformMatrix4fv(program->id(), uniformLocation(*program, 0), 1, GL_FALSE, viewProj.data());
        setVec4(*program, 4, s.eye.x, s.eye.y, s.eye.z, pixelScale);
        setVec4(*program, 5, forward.x, forward.y, forward.z, s.distance.value);
        setVec4(*program, 7, s.params[kThickness], extent, 0.12f * s.kick, kDoppler);
        setVec4(*program, 9, s.shockRadius, s.shockStrength, 1.3f, kPaletteShare);
    }
    // A full flash raises luminosity to 1.5 times the parameter.
    const float luminosity = s.params[kLuminosity] * (1 + 0.5f * s.flash);
    setVec4(particles_, 6, s.orbitPhase, s.params[kFallingShare], s.fallPhase, s.params[kDensity]);
    setVec4(particles_, 8, s.params[kHeat], luminosity, input.highs, input.mids);
    setVec4(particles_, 10, s.params[kHaloPull], s.jetLength, scene_.time(), 0);
    const std::array<float, 3> flow = scene_.flowPhases();
    setVec4(sheet_, 6, flow[0], flow[1], flow[2], s.params[kDensity]);
    setVec4(sheet_, 8, s.params[kHeat], luminosity, input.highs, scene_.time());

    // Every particle once, then deep space and the far half into the background.
    evaluateParticles();
    glBindFramebuffer(GL_FRAMEBUFFER, background_.framebuffer);
    glViewport(0, 0, scene.width, scene.height);
    // Blending is off, so the sky overwrites the cleared background.
    glDisable(GL_BLEND);
    const GLfloat zero[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, zero);
    setVec4(sky_, 0, s.eye.x, s.eye.y, s.eye.z, tanHalf);
    setVec4(sky_, 1, right.x, right.y, right.z, 0);
    setVec4(sky_, 2, up.x, up.y, up.z, 0);
    setVec4(sky_, 3, forward.x, forward.y, forward.z, 0);
    setVec4(sky_, 4, s.params[kSky], kPaletteShare, 0, 0);
    glUseProgram(sky_.id());
    drawFullScreenTriangle();

    // The far half is added into the background before the lens samples it, so the lens bends it
    // along with the sky.
    drawHalf(0);

    // The lens bends the background into the scene.
    const SingularityLens lens = scene_.lens(aspect);
    // With blending off, the lens replaces the scene's pixels rather than adding to them.
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
    glViewport(0, 0, scene.width, scene.height);
    bindTextureUnit(kBackgroundUnit, background_.texture);
    const float ringRadius = lens.ringRadius;
    setVec4(lens_, 0, lens.centreX, lens.centreY, lens.einsteinRadius, lens.shadowShare);
    // The second value is the ring width in picture heights: 1.5 pixels plus 3.5 % of the ring
    // radius. At a height of 1080 the pixel part is about 0.0014.
    setVec4(lens_, 1, ringRadius, 1.5f / float(scene.height) + 0.035f * ringRadius,
            (1 + 0.6f * s.dropWeight) * s.params[kRingBrightness], 0.8f * s.params[kCorona] + s.dropWeight);
    setVec4(lens_, 2, lens.brightX, lens.brightY, scene_.time(), 1);
    setVec4(lens_, 3, s.shockRadius * lens.worldToPicture, 0.6f * s.shockStrength, 0, 0);
    glUseProgram(lens_.id());
    drawFullScreenTriangle();
    // The background is unbound from its unit once the lens has read it.
    bindTextureUnit(kBackgroundUnit, GLuint(0));

    // The near half on top.
    drawHalf(1);
    glDisable(GL_BLEND);
}

void SingularityPass::evaluateParticles() {
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, particleShape_.framebuffer);
    glViewport(0, 0, kSingularityParticleRow, kSingularityParticleRows);
    glUseProgram(particles_.id());
    drawFullScreenTriangle();
}

// Sheet and points run once per half with identical uniforms. Only the half value at location 10
// changes between the two calls.
void SingularityPass::drawHalf(float half) {
    const SingularityState& s = scene_.state();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    setVec4(sheet_, 10, 0, half, s.params[kHaloPull], scene_.time());
    glUseProgram(sheet_.id());
    // The sheet draws 40 × 256 × 6 = 61440 vertices.
    glDrawArrays(GL_TRIANGLES, 0, kSingularitySheetVertices);

    // Disc and halo, and the jets while they reach out.
    glEnable(GL_PROGRAM_POINT_SIZE);
    bindTextureUnit(kParticleShapeUnit, particleShape_.texture);
    bindTextureUnit(kParticleLightUnit, particleLight_);
    setVec4(points_, 10, 0, half, 0, 0);
    glUseProgram(points_.id());
    // Jets are stored last in the texels, so leaving them out only shortens the range: 80000
    // points without jets, 90000 with them.
    const int count =
        kSingularityDiscParticles + kSingularityHaloParticles + (s.jetLength > 0.01f ? kSingularityJetParticles : 0);
    glDrawArrays(GL_POINTS, 0, count);
    bindTextureUnit(kParticleShapeUnit, GLuint(0));
    bindTextureUnit(kParticleLightUnit, GLuint(0));
    glDisable(GL_PROGRAM_POINT_SIZE);
}

// Particle buffers, the per-frame simulation step (compute dispatch or transform feedback) and the
// stroke drawing.
#include "render/modes/ParticleSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "analysis/AnalysisFrame.h"
#include "platform/Log.h"
#include "render/ShaderBuild.h"
#include "render/modes/ParticleCounts.h"

namespace {

// Compute dispatches round the invocation count up to whole groups of this size.
constexpr int kWorkGroupSize = 256;
// The texture unit through which the transform-feedback shader reads the source buffer.
constexpr GLuint kParticleSourceUnit = 7;

struct SimulationSource {
    int mode;
    const char* shader;
};

// Modes 31 and 33 get their kernels with the shape modes.
constexpr SimulationSource kSimulations[] = {
    {7, "shaders/particles_flow.comp"},      {8, "shaders/particles_fireworks.comp"},
    {9, "shaders/particles_attractor.comp"}, {10, "shaders/particles_pulsar.comp"},
    {16, "shaders/particles_flame.comp"},    {22, "shaders/particles_swarm.comp"},
    {23, "shaders/particles_vortex.comp"},   {24, "shaders/particles_gamma.comp"},
    {25, "shaders/particles_meteors.comp"},
};

// Attributes 0, 1, 2 = pos, vel, colour of the bound array buffer.
void describeParticleAttributes(GLuint divisor) {
    // Position, velocity and colour are vec4s at byte offsets 0, 16 and 32 of each 48-byte
    // particle; divisor 1 advances one particle per drawn instance, divisor 0 one particle per
    // simulated point.
    for (GLuint a = 0; a < 3; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, kParticleBytes,
                              reinterpret_cast<const void*>(uintptr_t(a) * 16u));
        glVertexAttribDivisor(a, divisor);
    }
}

// A buffer of `bytes` filled with zeros in chunks, so unused particles never hold garbage.
GLuint createZeroedBuffer(GLsizeiptr bytes) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_COPY);
    // One mebibyte of zeros is uploaded repeatedly; a full buffer of 1 << 20 particles × 48 bytes
    // takes 48 uploads.
    const std::vector<char> zeros(size_t(1) << 20, 0);
    for (GLsizeiptr at = 0; at < bytes; at += GLsizeiptr(zeros.size()))
        glBufferSubData(GL_ARRAY_BUFFER, at, std::min<GLsizeiptr>(GLsizeiptr(zeros.size()), bytes - at), zeros.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

// Copies only the analysis fields the particle modes use.
ParticleMusic musicOf(const AnalysisFrame& a) {
    ParticleMusic m;
    m.level = a.level;
    m.bass = a.bass;
    m.mids = a.mids;
    m.highs = a.highs;
    m.pulse = a.beatPulse;
    m.beat = a.beat;
    m.silent = a.silent;
    return m;
}

}  // namespace

ParticleSystem::~ParticleSystem() {
    // Without a successful start there may be no GL context to delete anything in.
    if (!buffers_[0]) return;
    // In compute mode the second array slots, the simulation arrays and the views stay 0, and
    // OpenGL ignores zero names in these deletions.
    glDeleteVertexArrays(2, drawArrays_.data());
    glDeleteVertexArrays(2, simArrays_.data());
    glDeleteTextures(2, bufferViews_.data());
    glDeleteBuffers(2, buffers_.data());
    if (simBlockBuffer_) glDeleteBuffers(1, &simBlockBuffer_);
}

// =====================================================================================
// Start-up
// =====================================================================================

std::string ParticleSystem::init(bool computeAvailable) {
    // allocate sets initialised_; clearing it again keeps the system off until every program below
    // has built.
    if (std::string error = allocate(computeAvailable, kParticleCapacity); !error.empty()) return error;
    initialised_ = false;
    for (const SimulationSource& source : kSimulations) {
        std::optional<ShaderProgram> program = buildSimulation(source.shader, compute_);
        if (!program) return std::string("Programm ") + source.shader + " konnte nicht gebaut werden";
        // Programs are indexed by mode number; entries for modes without a kernel stay empty and
        // frame skips them.
        simulations_[size_t(source.mode)] = std::move(*program);
    }
    std::optional<ShaderProgram> drawing = buildProgram("shaders/particle_draw.vert", "shaders/particle_draw.frag");
    if (!drawing) return "Programm shaders/particle_draw.frag konnte nicht gebaut werden";
    draw_ = std::move(*drawing);
    initialised_ = true;
    return {};
}

std::string ParticleSystem::initBuffers(bool computeAvailable, int capacity) {
    return allocate(computeAvailable, capacity);
}

std::string ParticleSystem::initOwn(bool computeAvailable, int capacity, std::string_view simulation) {
    // The capacity is rounded down to whole work groups, for example 1000 gives 768; negative
    // values give 0.
    const int wanted = std::max(capacity, 0) / kWorkGroupSize * kWorkGroupSize;
    if (std::string error = allocate(computeAvailable, wanted); !error.empty()) return error;
    initialised_ = false;
    std::optional<ShaderProgram> program = buildSimulation(simulation, compute_);
    if (!program) return "Programm " + std::string(simulation) + " konnte nicht gebaut werden";
    ownSimulation_ = std::move(*program);
    std::optional<ShaderProgram> drawing = buildProgram("shaders/particle_draw.vert", "shaders/particle_draw.frag");
    if (!drawing) return "Programm shaders/particle_draw.frag konnte nicht gebaut werden";
    draw_ = std::move(*drawing);
    initialised_ = true;
    return {};
}

std::string ParticleSystem::allocate(bool computeAvailable, int wantedCapacity) {
    compute_ = computeAvailable;

    // A driver may offer less than a million particles' worth of storage or texels.
    GLint64 storageBytes = 0;
    GLint textureTexels = 0;
    // Only the limit of the chosen path is queried; the other stays 0 and particleCapacityFor
    // ignores it.
    if (compute_)
        glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &storageBytes);
    else
        glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &textureTexels);
    capacity_ = std::min(wantedCapacity, particleCapacityFor(compute_, textureTexels, storageBytes));
    // Start-up fails only below the smaller of the wanted capacity and 65536: a driver allowing
    // 40000 particles fails a request for 1 << 20, yet passes a request for 4096.
    if (capacity_ < std::min(wantedCapacity, kMinimumParticleCapacity)) {
        logError("Partikelpuffer: der Treiber erlaubt nur {} Partikel", capacity_);
        return "Der Grafiktreiber bietet zu wenig Speicher für Partikel";
    }
    if (capacity_ < wantedCapacity)
        logInfo("Partikel-Kapazität auf {} begrenzt (Grenze des Grafiktreibers)", capacity_);

    // Compute shaders update one buffer in place; transform feedback cannot write the buffer it
    // reads, so it alternates between two.
    const int bufferCount = compute_ ? 1 : 2;
    const GLsizeiptr bytes = GLsizeiptr(capacity_) * kParticleBytes;
    for (int b = 0; b < bufferCount; ++b) {
        buffers_[size_t(b)] = createZeroedBuffer(bytes);
        glGenVertexArrays(1, &drawArrays_[size_t(b)]);
        glBindVertexArray(drawArrays_[size_t(b)]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[size_t(b)]);
        describeParticleAttributes(1);
        if (!compute_) {
            glGenVertexArrays(1, &simArrays_[size_t(b)]);
            glBindVertexArray(simArrays_[size_t(b)]);
            describeParticleAttributes(0);
            glGenTextures(1, &bufferViews_[size_t(b)]);
            // The view is bound on the scratch unit only to attach the buffer and is unbound right
            // after.
            glActiveTexture(kScratchTextureUnit);
            glBindTexture(GL_TEXTURE_BUFFER, bufferViews_[size_t(b)]);
            // Each RGBA32F texel is one vec4 attribute, three texels per particle.
            glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffers_[size_t(b)]);
            glBindTexture(GL_TEXTURE_BUFFER, 0);
        }
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    // Holds one SimBlock; uploadBlock refreshes it and binds it to uniform binding 1 each frame.
    glGenBuffers(1, &simBlockBuffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, simBlockBuffer_);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(SimBlock), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // initBuffers relies on this flag alone; init and initOwn clear it until their programs have
    // built.
    initialised_ = true;
    return {};
}

// =====================================================================================
// The frame
// =====================================================================================

void ParticleSystem::frame(const ParticleFrameInput& input) {
    if (!initialised_ || !input.analysis) return;
    // Out-of-range modes are clamped to a valid index, and a mode with no built program draws
    // nothing.
    const ShaderProgram& program = simulations_[size_t(std::clamp(input.mode, 0, kModeCount - 1))];
    if (!program) return;
    // An override is rounded down to 256 and capped by capacity, for example 1000 gives 768; an
    // override below 256 becomes 0 and the frame is skipped.
    const int count = countOverride_ > 0 ? std::min(countOverride_ / 256 * 256, capacity_)
                                         : particleCount(input.mode, input.density, capacity_);
    if (count <= 0) return;

    // A new mode, a new count or the first use re-seeds every particle.
    ParticleStep step;
    step.mode = input.mode;
    step.dt = input.dt;
    step.count = count;
    // Comparing against the previous mode and count catches both mode switches and density
    // changes, so restart happens in exactly the frame the change appears.
    step.restart = restartPending_ || input.mode != lastMode_ || count != lastCount_;
    step.aspect = input.aspect;
    step.music = musicOf(*input.analysis);
    const SimBlock block = advanceParticleMode(state_, step);
    lastMode_ = input.mode;
    lastCount_ = count;
    lastRestart_ = step.restart;
    restartPending_ = false;

    // The block must be bound before simulating, since the simulation reads it at binding 1.
    uploadBlock(block);

    runStages([&] { simulate(program, count, count); }, [&] { draw(particleDrawParams(input.mode, state_), count); });
}

void ParticleSystem::frameOwn(const SimBlock& block, const ParticleDrawParams& strokes, int invocations) {
    if (!initialised_ || !ownSimulation_) return;
    // The count comes from the caller's block, clamped to the allocated capacity.
    const int count = std::clamp(block.uSimCounts.x, 0, capacity_);
    if (count <= 0) return;
    lastCount_ = count;
    lastRestart_ = block.uSimCounts.z != 0;
    uploadBlock(block);
    // Invocations may cover only part of the particles on the compute path; the transform-feedback
    // path ignores it and processes all count points.
    runStages([&] { simulate(ownSimulation_, count, std::clamp(invocations, 0, count)); },
              [&] { draw(strokes, count); });
}

void ParticleSystem::runStages(const std::function<void()>& simulation, const std::function<void()>& drawing) {
    if (wallClockStages_) {
        using Clock = std::chrono::steady_clock;
        const auto msSince = [](Clock::time_point from) {
            return std::chrono::duration<float, std::milli>(Clock::now() - from).count();
        };
        // Finishing first keeps earlier GPU work out of the simulation time, and finishing after
        // each stage puts its GPU work into it, at the cost of stalling the pipeline.
        glFinish();
        Clock::time_point start = Clock::now();
        simulation();
        glFinish();
        wallStageMs_.simulation = msSince(start);
        start = Clock::now();
        drawing();
        glFinish();
        wallStageMs_.draw = msSince(start);
        return;
    }
    // collect takes the previous results before new marks are set; marks 3 and 4 follow with no
    // work between them, so those later stages measure nothing.
    timer_.collect();
    timer_.mark(0);
    simulation();
    timer_.mark(1);
    drawing();
    timer_.mark(2);
    timer_.mark(3);
    timer_.mark(4);
}

// Simulates without drawing or stage timing, for callers that only need the particles advanced.
void ParticleSystem::simulateWith(const ShaderProgram& program, const SimBlock& block, int count) {
    if (!initialised_ || count <= 0) return;
    count = std::min(count, capacity_);
    uploadBlock(block);
    simulate(program, count, count);
    lastCount_ = count;
}

void ParticleSystem::uploadBlock(const SimBlock& block) {
    glBindBuffer(GL_UNIFORM_BUFFER, simBlockBuffer_);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(SimBlock), &block);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // Binding 1 is the uniform binding the simulation shaders read the block from.
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, simBlockBuffer_);
}

void ParticleSystem::simulate(const ShaderProgram& program, int count, int invocations) {
    glUseProgram(program.id());
    if (compute_) {
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers_[0]);
        // Rounding up dispatches whole groups, for example 1000 invocations give 4 groups of 256;
        // with 0 invocations nothing is dispatched, but the barrier still runs.
        if (invocations > 0) glDispatchCompute(GLuint((invocations + kWorkGroupSize - 1) / kWorkGroupSize), 1, 1);
        // The drawing reads what the simulation wrote, as vertex data.
        glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);
        return;
    }
    // Transform feedback reads the current buffer through both its vertex arrays and its texture
    // view, and writes the other one.
    const size_t source = size_t(current_), target = size_t(1 - current_);
    glBindVertexArray(simArrays_[source]);
    glActiveTexture(GL_TEXTURE0 + kParticleSourceUnit);
    glBindTexture(GL_TEXTURE_BUFFER, bufferViews_[source]);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers_[target]);
    // No fragments are needed; the points only feed transform feedback.
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, count);
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glBindVertexArray(0);
    // Flipping current_ lets draw and readParticles see the buffer just written.
    current_ = int(target);
}

void ParticleSystem::draw(const ParticleDrawParams& params, int count) {
    const GLuint id = draw_.id();
    glUseProgram(id);
    glProgramUniform1i(id, uniformLocation(draw_, 0), params.project);
    glProgramUniform1f(id, uniformLocation(draw_, 1), params.streak);
    glProgramUniform1f(id, uniformLocation(draw_, 2), params.intensity);
    glProgramUniform1f(id, uniformLocation(draw_, 3), params.explode);
    glProgramUniform1f(id, uniformLocation(draw_, 4), params.explodeRate);
    // On the compute path current_ stays 0, the only buffer.
    glBindVertexArray(drawArrays_[size_t(current_)]);
    // Six vertices per instance, two triangles per stroke, with one instance per particle.
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, count);
    glBindVertexArray(0);
}

// =====================================================================================
// Measurements and read-back
// =====================================================================================

ParticleStageMs ParticleSystem::lastStageMs() const {
    if (wallClockStages_) return wallStageMs_;
    // The timer's first two stages are the simulation and the drawing.
    const PassTimes& t = timer_.last();
    // With GPU timing, the mode and afterglow slots hold the simulation and drawing times.
    return {t.mode, t.afterglow};
}

std::vector<float> ParticleSystem::readParticles(int count) const {
    // Twelve floats per particle, the 48 bytes of position, velocity and colour.
    std::vector<float> data(size_t(std::clamp(count, 0, capacity_)) * 12);
    if (!initialised_ || data.empty()) return data;
    // The barrier makes compute writes visible to the buffer read below.
    if (compute_) glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    // current_ names the most recently written buffer, so the read returns the latest state.
    glBindBuffer(GL_COPY_READ_BUFFER, buffers_[size_t(current_)]);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(data.size() * sizeof(float)), data.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return data;
}

// Shader stages assembled from the embedded GLSL pieces, compiled and linked into programs. Runs on
// the GL thread; failures are logged with the driver's info log and come back as an empty result.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "render/GlObjects.h"
#include "render/ShaderLayout.h"

enum class ShaderStage { Vertex, Fragment, Compute, TransformFeedback };

// A compiled stage and the bindings its sources declared; deletes the GL shader with it.
class CompiledStage {
public:
    CompiledStage() = default;
    CompiledStage(GLuint id, std::vector<LayoutBinding> bindings) : id_(id), bindings_(std::move(bindings)) {}
    ~CompiledStage();
    CompiledStage(CompiledStage&& other) noexcept;
    CompiledStage& operator=(CompiledStage&& other) noexcept;
    CompiledStage(const CompiledStage&) = delete;
    CompiledStage& operator=(const CompiledStage&) = delete;

    GLuint id() const { return id_; }
    const std::vector<LayoutBinding>& bindings() const { return bindings_; }

private:
    GLuint id_ = 0;
    std::vector<LayoutBinding> bindings_;
};

// The first string handed to the driver for a stage ("#version ...", the stage's defines).
std::string_view stageHeader(ShaderStage stage);

// Compiles the embedded asset `name` as `stage`, with the common prefix (and the particle-simulation
// prefix for compute and transform-feedback stages). Logs "Shader-Ressource fehlt: {}" or
// "Shader {} kompiliert nicht:\n{}".
std::optional<CompiledStage> compileShader(ShaderStage stage, std::string_view name);

// The same for a body given as text (`name` only for the log).
std::optional<CompiledStage> compileShaderSource(ShaderStage stage, std::string_view name, std::string_view body);

// Links the stages in order and applies their bindings; `capture` declares the transform-feedback
// varyings tfPos, tfVel, tfColor (interleaved). Logs "Programm {} linkt nicht:\n{}".
std::optional<ShaderProgram> linkProgram(const std::vector<const CompiledStage*>& stages, std::string_view logName,
                                         bool capture);

// Vertex plus fragment stage from the asset table; the log name is the fragment name.
std::optional<ShaderProgram> buildProgram(std::string_view vertexName, std::string_view fragmentName);

// A particle simulation: a compute program when compute shaders are available, else a
// transform-feedback vertex program.
std::optional<ShaderProgram> buildSimulation(std::string_view name, bool computeAvailable);
std::optional<ShaderProgram> buildSimulationSource(std::string_view name, std::string_view body, bool computeAvailable);

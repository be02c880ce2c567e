// Stage assembly (header, common prefix, simulation prefix, "#line 1", body), compiling and linking.
#include "render/ShaderBuild.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/Log.h"
#include "render/Assets.h"

namespace {

// Both prefixes are read from the asset table on every compile: the common one goes into every
// stage, the simulation one only into compute and transform-feedback stages.
constexpr std::string_view kCommonSource = "shaders/common.glsl";
constexpr std::string_view kSimulationSource = "shaders/particle_sim.glsl";

// TransformFeedback has no case of its own and falls to the default, so it compiles as a vertex
// shader, which matches the LUMO_VERTEX define its header sets.
GLenum glStageType(ShaderStage stage) {
    switch (stage) {
        case ShaderStage::Fragment:
            return GL_FRAGMENT_SHADER;
        case ShaderStage::Compute:
            return GL_COMPUTE_SHADER;
        default:
            return GL_VERTEX_SHADER;
    }
}

// Moves the elements onto the end of `to` in their order, so a stage's bindings list the common
// prefix first, then the simulation prefix, then the body.
void appendBindings(std::vector<LayoutBinding>& to, std::vector<LayoutBinding>& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

CompiledStage::~CompiledStage() {
    if (id_) glDeleteShader(id_);
}

// Taking the id with exchange leaves `other` holding 0, so its destructor skips glDeleteShader and
// each shader is deleted once.
CompiledStage::CompiledStage(CompiledStage&& other) noexcept
    : id_(std::exchange(other.id_, 0)), bindings_(std::move(other.bindings_)) {}

CompiledStage& CompiledStage::operator=(CompiledStage&& other) noexcept {
    if (this != &other) {
        // The shader this object held is deleted before it takes over the other one, so assignment
        // does not leak it; the self check keeps a self-move from deleting its own id.
        if (id_) glDeleteShader(id_);
        id_ = std::exchange(other.id_, 0);
        bindings_ = std::move(other.bindings_);
    }
    return *this;
}

std::string_view stageHeader(ShaderStage stage) {
    switch (stage) {
        case ShaderStage::Vertex:
            return "#version 410 core\n#define LUMO_VERTEX\n";
        case ShaderStage::Fragment:
            return "#version 410 core\n#define LUMO_FRAGMENT\n";
        case ShaderStage::Compute:
            return "#version 450 core\n#define LUMO_COMPUTE\n";
        case ShaderStage::TransformFeedback:
            return "#version 410 core\n#define LUMO_VERTEX\n#define LUMO_TRANSFORM\n";
    }
    return "";
}

std::optional<CompiledStage> compileShader(ShaderStage stage, std::string_view name) {
    const std::string_view body = assetText(name);
    if (body.empty()) {
        logError("Shader-Ressource fehlt: {}", name);
        return std::nullopt;
    }
    return compileShaderSource(stage, name, body);
}

std::optional<CompiledStage> compileShaderSource(ShaderStage stage, std::string_view name, std::string_view body) {
    // The same check as in compileShader, so a body passed as text gets the same log and empty
    // result.
    if (body.empty()) {
        logError("Shader-Ressource fehlt: {}", name);
        return std::nullopt;
    }
    StrippedSource common = stripUniformLayout(assetText(kCommonSource));
    std::vector<LayoutBinding> bindings = std::move(common.bindings);
    StrippedSource simulation;
    // For Vertex and Fragment `simulation` stays empty and its piece goes to the driver with
    // length 0.
    if (stage == ShaderStage::Compute || stage == ShaderStage::TransformFeedback) {
        simulation = stripUniformLayout(assetText(kSimulationSource));
        appendBindings(bindings, simulation.bindings);
    }
    // The transform-feedback rewrite runs before stripping, so the stripper sees the rewritten
    // body.
    StrippedSource main = stage == ShaderStage::TransformFeedback ? stripUniformLayout(toTransformFeedback(body))
                                                                  : stripUniformLayout(body);
    appendBindings(bindings, main.bindings);

    const std::string_view header = stageHeader(stage);
    const char* strings[6] = {header.data(), common.source.data(), "\n", simulation.source.data(),
                              "\n#line 1\n", main.source.data()};
    const GLint lengths[6] = {
        GLint(header.size()),     GLint(common.source.size()), 1, GLint(simulation.source.size()), 9,
        GLint(main.source.size())};
    const GLuint shader = glCreateShader(glStageType(stage));
    glShaderSource(shader, 6, strings, lengths);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least 1 character gives the driver a non-empty buffer even when it reports length 0;
        // the resize then cuts at the first NUL, dropping the terminator the driver writes.
        std::string log(size_t(std::max(1, length)), '\0');
        glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
        log.resize(std::char_traits<char>::length(log.c_str()));
        logError("Shader {} kompiliert nicht:\n{}", name, log);
        glDeleteShader(shader);
        return std::nullopt;
    }
    return CompiledStage(shader, std::move(bindings));
}

std::optional<ShaderProgram> linkProgram(const std::vector<const CompiledStage*>& stages, std::string_view logName,
                                         bool capture) {
    const GLuint program = glCreateProgram();
    for (const CompiledStage* stage : stages) glAttachShader(program, stage->id());
    // Transform-feedback varyings only take effect at link time, so they must be declared before
    // glLinkProgram.
    if (capture) {
        const char* varyings[3] = {"tfPos", "tfVel", "tfColor"};
        glTransformFeedbackVaryings(program, 3, varyings, GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(program);
    // Detaching after the link leaves the linked program intact and lets each CompiledStage delete
    // its shader when it goes out of scope.
    for (const CompiledStage* stage : stages) glDetachShader(program, stage->id());
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(size_t(std::max(1, length)), '\0');
        glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
        log.resize(std::char_traits<char>::length(log.c_str()));
        logError("Programm {} linkt nicht:\n{}", logName, log);
        glDeleteProgram(program);
        return std::nullopt;
    }

    std::vector<int32_t> locations;
    for (const CompiledStage* stage : stages) {
        for (const LayoutBinding& binding : stage->bindings()) {
            switch (binding.kind) {
                case LayoutBinding::kLocation:
                    // `locations` is indexed by declared location with -1 in the gaps: a lone
                    // location = 3 yields {-1, -1, -1, L}, where L is what the linker assigned to
                    // that name, itself -1 for an inactive uniform.
                    if (locations.size() <= size_t(binding.value)) locations.resize(size_t(binding.value) + 1, -1);
                    locations[size_t(binding.value)] = glGetUniformLocation(program, binding.name.c_str());
                    break;
                case LayoutBinding::kSampler:
                    // glProgramUniform1i sets the unit without making the program current; names
                    // the linker dropped give -1 and are skipped.
                    if (const GLint at = glGetUniformLocation(program, binding.name.c_str()); at >= 0)
                        glProgramUniform1i(program, at, binding.value);
                    break;
                case LayoutBinding::kBlock:
                    // A block the linker dropped gives GL_INVALID_INDEX and keeps its default
                    // binding.
                    if (const GLuint index = glGetUniformBlockIndex(program, binding.name.c_str());
                        index != GL_INVALID_INDEX)
                        glUniformBlockBinding(program, index, GLuint(binding.value));
                    break;
            }
        }
    }
    return ShaderProgram(program, std::move(locations));
}

std::optional<ShaderProgram> buildProgram(std::string_view vertexName, std::string_view fragmentName) {
    std::optional<CompiledStage> vertex = compileShader(ShaderStage::Vertex, vertexName);
    if (!vertex) return std::nullopt;
    std::optional<CompiledStage> fragment = compileShader(ShaderStage::Fragment, fragmentName);
    if (!fragment) return std::nullopt;
    // Both stages are destroyed when this function returns, after the link has used them.
    return linkProgram({&*vertex, &*fragment}, fragmentName, false);
}

std::optional<ShaderProgram> buildSimulation(std::string_view name, bool computeAvailable) {
    const std::string_view body = assetText(name);
    if (body.empty()) {
        logError("Shader-Ressource fehlt: {}", name);
        return std::nullopt;
    }
    return buildSimulationSource(name, body, computeAvailable);
}

std::optional<ShaderProgram> buildSimulationSource(std::string_view name, std::string_view body,
                                                   bool computeAvailable) {
    const ShaderStage stage = computeAvailable ? ShaderStage::Compute : ShaderStage::TransformFeedback;
    std::optional<CompiledStage> compiled = compileShaderSource(stage, name, body);
    if (!compiled) return std::nullopt;
    // Capture is requested only for the transform-feedback path, since a compute program has no
    // varyings to record.
    return linkProgram({&*compiled}, name, !computeAvailable);
}

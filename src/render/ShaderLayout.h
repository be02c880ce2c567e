// Source rewriting that lets the same GLSL run on an OpenGL 4.1 context: explicit uniform locations
// and bindings are taken out of the source (and re-applied through the API after linking), and
// compute-shader particle simulations become transform-feedback vertex shaders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LayoutBinding {
    enum Kind : int32_t { kLocation = 0, kSampler = 1, kBlock = 2 };
    int32_t kind = kLocation;
    std::string name;    // variable name (location, sampler) or block name
    int32_t value = -1;  // declared location, texture/image unit or block binding point

    friend bool operator==(const LayoutBinding&, const LayoutBinding&) = default;
};

struct StrippedSource {
    std::string source;
    std::vector<LayoutBinding> bindings;  // in source order
};

// Removes `location` and `binding` from the layout qualifiers of uniform declarations (keeping the
// other qualifiers such as std140) and records what they said. Comments, inputs, outputs, buffer
// blocks and the work-group size stay untouched. Image uniforms keep their unit like samplers.
StrippedSource stripUniformLayout(std::string_view source);

// Turns a compute simulation body into a transform-feedback vertex body: the invocation index
// becomes the vertex index, main becomes simMain, and particles[i] / particles[expr] become the
// particle of this vertex / a fetch from the source buffer.
std::string toTransformFeedback(std::string_view body);

// The two source rewriters of the OpenGL 4.1 path.
#include <gtest/gtest.h>

#include "render/ShaderLayout.h"

namespace {

using B = LayoutBinding;

// One rewrite case: a label for failure messages, the GLSL input, the expected rewritten source
// and the expected records.
struct StripCase {
    const char* what;
    const char* input;
    const char* output;
    // Records are written as kind, name and value through the alias B. They are expected in the
    // order their declarations appear.
    std::vector<LayoutBinding> bindings;
};

class StripUniformLayout : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripUniformLayout, RewritesAndRecords) {
    const StripCase& c = GetParam();
    // OpenGL 4.1 accepts neither binding qualifiers nor explicit uniform locations, so both are
    // taken out of the source and returned as records.
    const StrippedSource result = stripUniformLayout(c.input);
    EXPECT_EQ(result.source, c.output) << c.what;
    // The whole vector is compared, so any extra, missing or reordered record fails.
    EXPECT_EQ(result.bindings, c.bindings) << c.what;
}

// The cases fix these rules. Only layout(...) followed by the whole word uniform is touched.
// binding is recorded for blocks, samplers and images, and location only for plain uniforms. Other
// qualifiers stay in their order, and an emptied list drops layout() entirely. Comments, out,
// buffer and in declarations and unclosed parentheses stay as they are. Negative, empty,
// non-numeric or overflowing values are removed without a record, as is a location on a sampler.
// Digits stop at the first non-digit, so 7u records 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripUniformLayout,
    ::testing::Values(
        StripCase{"block keeps std140",
                  "layout(std140, binding = 0) uniform FrameBlock { vec4 a; };",
                  "layout(std140) uniform FrameBlock { vec4 a; };",
                  {{B::kBlock, "FrameBlock", 0}}},
        StripCase{"sampler loses the qualifier",
                  "layout(binding = 3) uniform sampler2D uScene;",
                  "uniform sampler2D uScene;",
                  {{B::kSampler, "uScene", 3}}},
        StripCase{"plain uniform location",
                  "layout(location = 0) uniform float uDecay;",
                  "uniform float uDecay;",
                  {{B::kLocation, "uDecay", 0}}},
        StripCase{"image keeps its unit",
                  "layout(rgba8, binding = 2) uniform image2D uImage;",
                  "layout(rgba8) uniform image2D uImage;",
                  {{B::kSampler, "uImage", 2}}},
        StripCase{"image behind memory qualifiers keeps its unit",
                  "layout(rg32f, binding = 4) uniform restrict writeonly image2D uOut;",
                  "layout(rg32f) uniform restrict writeonly image2D uOut;",
                  {{B::kSampler, "uOut", 4}}},
        StripCase{"precision qualifier before a sampler",
                  "layout(binding = 1) uniform highp sampler2D uField;",
                  "uniform highp sampler2D uField;",
                  {{B::kSampler, "uField", 1}}},
        StripCase{"line comment untouched",
                  "// layout(binding = 3) uniform sampler2D uX;\nuniform int a;",
                  "// layout(binding = 3) uniform sampler2D uX;\nuniform int a;",
                  {}},
        StripCase{"block comment untouched",
                  "/* layout(location = 1) uniform float f; */ x",
                  "/* layout(location = 1) uniform float f; */ x",
                  {}},
        StripCase{"unterminated comment",
                  "/* layout(location = 1) uniform float f;",
                  "/* layout(location = 1) uniform float f;",
                  {}},
        StripCase{"output declaration stays",
                  "layout(location = 0) out vec4 fragColor;",
                  "layout(location = 0) out vec4 fragColor;",
                  {}},
        StripCase{"buffer block stays",
                  "layout(std430, binding = 0) buffer ParticleBlock { vec4 p[]; };",
                  "layout(std430, binding = 0) buffer ParticleBlock { vec4 p[]; };",
                  {}},
        StripCase{"work group size stays", "layout(local_size_x = 256) in;", "layout(local_size_x = 256) in;", {}},
        StripCase{"word boundary before",
                  "mylayout(location = 1) uniform float f;",
                  "mylayout(location = 1) uniform float f;",
                  {}},
        StripCase{"word boundary after",
                  "layouts(location = 1) uniform float f;",
                  "layouts(location = 1) uniform float f;",
                  {}},
        StripCase{"uniform must be the whole word",
                  "layout(location = 1) uniforms float f;",
                  "layout(location = 1) uniforms float f;",
                  {}},
        StripCase{"negative binding records nothing",
                  "layout(binding = -1) uniform sampler2D s;",
                  "uniform sampler2D s;",
                  {}},
        StripCase{"binding without value", "layout(binding) uniform sampler2D s;", "uniform sampler2D s;", {}},
        StripCase{"binding with no digits", "layout(binding = x) uniform sampler2D s;", "uniform sampler2D s;", {}},
        StripCase{"overflowing value", "layout(location = 99999999999) uniform float f;", "uniform float f;", {}},
        StripCase{"digits stop at non-digit",
                  "layout(location=7u) uniform float f;",
                  "uniform float f;",
                  {{B::kLocation, "f", 7}}},
        StripCase{"spaces and newlines",
                  "layout ( std140 ,\n binding=1 )\n uniform\n SimBlock\n{",
                  "layout(std140) uniform\n SimBlock\n{",
                  {{B::kBlock, "SimBlock", 1}}},
        StripCase{"qualifier list keeps order",
                  "layout(row_major, binding = 4, std140) uniform B {",
                  "layout(row_major, std140) uniform B {",
                  {{B::kBlock, "B", 4}}},
        StripCase{"no closing parenthesis",
                  "layout(location = 1 uniform float f;",
                  "layout(location = 1 uniform float f;",
                  {}},
        StripCase{
            "location ignored on samplers", "layout(location = 2) uniform sampler1D s;", "uniform sampler1D s;", {}},
        StripCase{"several declarations in order",
                  "layout(binding = 0) uniform sampler1D a;\nlayout(location = 5) uniform vec2 b;\n",
                  "uniform sampler1D a;\nuniform vec2 b;\n",
                  {{B::kSampler, "a", 0}, {B::kLocation, "b", 5}}}));

// Input and expected output of toTransformFeedback, compared as whole strings.
struct FeedbackCase {
    const char* input;
    const char* output;
};

class ToTransformFeedback : public ::testing::TestWithParam<FeedbackCase> {};

TEST_P(ToTransformFeedback, Rewrites) {
    EXPECT_EQ(toTransformFeedback(GetParam().input), GetParam().output);
}

// The cases fix these rules. gl_GlobalInvocationID.x becomes uint(gl_VertexID), so each vertex
// stands for one invocation. main becomes simMain. particles[i] with the index exactly i becomes
// gParticle, and any other index becomes particleAt(...), with nested brackets matched up to the
// outer one. Words only match whole, and an unclosed bracket or particles.length() is left
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToTransformFeedback,
    ::testing::Values(
        FeedbackCase{"uint i = gl_GlobalInvocationID.x;", "uint i = uint(gl_VertexID);"},
        FeedbackCase{"void main() {", "void simMain() {"}, FeedbackCase{"void mainly() {", "void mainly() {"},
        FeedbackCase{"particles[i].pos", "gParticle.pos"}, FeedbackCase{"particles [ i ].pos", "gParticle.pos"},
        FeedbackCase{"particles[j + 1].vel", "particleAt(j + 1).vel"},
        FeedbackCase{"particles[idx[k]].pos", "particleAt(idx[k]).pos"},
        FeedbackCase{"particles[a[b[c]]]", "particleAt(a[b[c]])"}, FeedbackCase{"myparticles[i]", "myparticles[i]"},
        FeedbackCase{"particlesX[i]", "particlesX[i]"}, FeedbackCase{"particles[i", "particles[i"},
        FeedbackCase{"particles.length()", "particles.length()"},
        FeedbackCase{"x_gl_GlobalInvocationID.x", "x_gl_GlobalInvocationID.x"}));

}  // namespace

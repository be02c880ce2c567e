// Draw calls of the ribbon family: a few integer uniforms and one instanced strip draw per mode.
#include "render/modes/RibbonModes.h"

#include "render/ShaderBuild.h"
#include "render/modes/RibbonModeCounts.h"

// Stops at the first program that fails to build; any programs assigned before the failure keep
// their new value.
std::string RibbonModes::init() {
    struct Entry {
        ShaderProgram* program;
        const char* vertex;
    };
    const Entry entries[] = {
        {&hopf_, "shaders/hopf.vert"}, {&lightRibbons_, "shaders/ribbons.vert"}, {&bezier_, "shaders/bezier.vert"}};
    for (const Entry& entry : entries) {
        std::optional<ShaderProgram> program = buildProgram(entry.vertex, "shaders/ribbon.frag");
        // The message names the vertex shader because all three programs share the fragment
        // shader.
        if (!program) return std::string("Programm ") + entry.vertex + " konnte nicht gebaut werden";
        *entry.program = std::move(*program);
    }
    return {};
}

// Uniforms are set through the program id with glProgramUniform. Any mode other than 26, 27 or 32
// draws nothing.
void RibbonModes::draw(int mode, const RibbonDrawInput& input) {
    switch (mode) {
        case 26: {
            // The phase advances only on frames that draw the Hopf fibration, so it holds still
            // while other modes run.
            hopfPhase_ = nextHopfPhase(hopfPhase_, input.level, input.pulse, input.dt);
            const GLuint id = hopf_.id();
            glUseProgram(id);
            // For example, density 0.5 gives 18 + 9 = 27 fibres per ring, which makes 7 × 27 = 189
            // instances.
            glProgramUniform1i(id, uniformLocation(hopf_, 0), hopfFibresPerRing(input.density));
            glProgramUniform1i(id, uniformLocation(hopf_, 1), kHopfSegments);
            glProgramUniform1f(id, uniformLocation(hopf_, 2), hopfPhase_);
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, kHopfStripVertices, hopfInstances(input.density));
            break;
        }
        case 27: {
            const GLuint id = lightRibbons_.id();
            glUseProgram(id);
            glProgramUniform1i(id, uniformLocation(lightRibbons_, 0), kLightRibbonSegments);
            // The ribbon count goes in both as a uniform and as the instance count, so the shader
            // knows how many instances share the picture.
            glProgramUniform1i(id, uniformLocation(lightRibbons_, 1), lightRibbonCount(input.density));
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, kLightRibbonStripVertices, lightRibbonCount(input.density));
            break;
        }
        case 32: {
            const GLuint id = bezier_.id();
            glUseProgram(id);
            glProgramUniform1i(id, uniformLocation(bezier_, 0), bezierCurveCount(input.density));
            glProgramUniform1i(id, uniformLocation(bezier_, 1), kBezierSegments);
            glProgramUniform1i(id, uniformLocation(bezier_, 2), kBezierEchoes);
            // Density 0 gives 4 curves, which makes 2 × 10 × 4 = 80 instances.
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, kBezierStripVertices, bezierInstances(input.density));
            break;
        }
        default:
            break;
    }
}

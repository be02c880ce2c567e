// Draw calls of the spectrum family: geometry comes from the vertex and instance index alone.
#include "render/modes/SpectrumModes.h"

#include <algorithm>
#include <cmath>

#include "analysis/AnalysisFrame.h"
#include "render/PostProcess.h"
#include "render/ShaderBuild.h"

float nextScopeGain(float gain, std::span<const float> waveform, float dt) {
    // The 0.02 floor keeps the division finite on silence or an empty waveform. It gives 45, which
    // is clamped to 12.
    float peak = 0.02f;
    for (float v : waveform) peak = std::max(peak, std::fabs(v));
    const float target = std::clamp(0.9f / peak, 1.0f, 12.0f);
    // A falling target closes 30% of the gap per call, whatever dt is. A rising one closes 1.5 ×
    // dt of it, for example 2.5% at 60 fps, so a peak of 0.45 lifts the gain from 1 towards 2 by
    // 0.025 per frame. A negative dt gives no rise.
    const float rate = target < gain ? 0.3f : std::min(1.0f, 1.5f * std::max(dt, 0.0f));
    return gain + (target - gain) * rate;
}

std::string SpectrumModes::init() {
    struct Entry {
        ShaderProgram* program;
        const char* vertex;
        const char* fragment;
    };
    // Each entry pairs a member program with its shader files, and they are built in this order.
    const Entry entries[] = {{&bars_, "shaders/bars.vert", "shaders/bars.frag"},
                             {&wave_, "shaders/wave.vert", "shaders/wave.frag"},
                             {&scopeLines_, "shaders/xy.vert", "shaders/xy.frag"},
                             {&scopeGrid_, "shaders/fullscreen.vert", "shaders/xy_grid.frag"}};
    for (const Entry& entry : entries) {
        std::optional<ShaderProgram> program = buildProgram(entry.vertex, entry.fragment);
        // The first failure returns at once: earlier programs stay built and later ones stay
        // untouched. The message names the fragment shader.
        if (!program) return std::string("Programm ") + entry.fragment + " konnte nicht gebaut werden";
        *entry.program = std::move(*program);
    }
    return {};
}

void SpectrumModes::draw(int mode, const SpectrumDrawInput& input) {
    const AnalysisFrame& a = *input.analysis;
    const int bands = int(a.bands.size());
    const int samples = int(a.waveform.size());
    switch (mode) {
        case 0: {
            if (bands <= 0) return;
            glUseProgram(bars_.id());
            // Six vertices make one quad. There are two instances per band, or four when mirrored,
            // so 32 bands draw 64 or 128 quads.
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, (input.mirrored ? 4 : 2) * bands);
            break;
        }
        case 2: {
            // A strip needs at least two samples. It takes two vertices per sample and is drawn
            // three times.
            if (samples < 2) return;
            glUseProgram(wave_.id());
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 2 * samples, 3);
            break;
        }
        case 39: {
            // The gain adapts only while mode 39 is drawn. An empty waveform drives it towards 12.
            scopeGain_ = nextScopeGain(scopeGain_, a.waveform, input.dt);
            glUseProgram(scopeGrid_.id());
            drawFullScreenTriangle();
            glUseProgram(scopeLines_.id());
            glProgramUniform1f(scopeLines_.id(), uniformLocation(scopeLines_, 0), scopeGain_);
            // There is one quad per segment between neighbouring samples. At least one instance is
            // drawn even with fewer than two samples.
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, std::max(1, samples - 1));
            break;
        }
        default:
            break;
    }
}

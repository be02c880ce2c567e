// The demo piece analysed frame by frame, as the main loop does it, for the gl tests.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "analysis/MusicAnalysis.h"
#include "audio/AudioSource.h"
#include "audio/DemoSignal.h"
#include "render/FrameInput.h"

// Keeps the source, the demo generator and the analysis together, because step stores a pointer to
// the analysis result in the caller's FrameInput. That input must not outlive this object.
struct DemoFeed {
    AudioSource source;
    DemoSignal demo;
    MusicAnalysis analysis;
    AnalysisSettings analysisSettings;
    int fps;
    std::vector<float> mono, left, right;

    explicit DemoFeed(int framesPerSecond = 60)
        : fps(framesPerSecond), mono(size_t(kDemoSampleRate / framesPerSecond)), left(mono), right(mono) {
        analysisSettings.stereo = true;
    }
    void step(FrameInput& input) {
        // Renders and writes in chunks of at most kMaxWriteFrames. The last chunk takes the
        // remainder.
        for (size_t at = 0; at < mono.size(); at += kMaxWriteFrames) {
            const size_t n = std::min<size_t>(kMaxWriteFrames, mono.size() - at);
            demo.render(std::span(mono).subspan(at, n), std::span(left).subspan(at, n),
                        std::span(right).subspan(at, n));
            writeFrames(source, std::span(mono).subspan(at, n), std::span(left).subspan(at, n),
                        std::span(right).subspan(at, n), true);
        }
        // The analysis advances by one frame period, 1/fps seconds, after the whole frame has been
        // written to the source.
        input.analysis = &analysis.run(source, analysisSettings, 1.0f / float(fps));
        input.left = analysis.left();
        input.right = analysis.right();
    }
};

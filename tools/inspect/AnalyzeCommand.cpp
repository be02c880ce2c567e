// analyze and demo: the frame loop's mono analysis run offline over a decoded file, at a fixed
// frame time, as the video export runs it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Commands.h"
#include "JsonOutput.h"
#include "WavOutput.h"
#include "analysis/MusicAnalysis.h"
#include "analysis/SpectrumAnalyzer.h"
#include "audio/DemoSignal.h"
#include "player/DecodeFile.h"

namespace {

const char* sectionName(SectionState state) {
    switch (state) {
        case SectionState::Quiet: return "quiet";
        case SectionState::Groove: return "groove";
        case SectionState::BuildUp: return "buildup";
        case SectionState::Drop: return "drop";
        case SectionState::Peak: return "peak";
        case SectionState::Outro: return "outro";
    }
    return "quiet";
}

bool parseCount(const std::string& text, int low, int high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) return false;
    out = int(value);
    return true;
}

std::string timesArray(const std::vector<double>& times) {
    std::string out = "[";
    for (size_t i = 0; i < times.size(); ++i) {
        if (i) out += ',';
        out += jsonNumber(times[i]);
    }
    return out + "]";
}

}  // namespace

int runAnalyze(const Args& args) {
    if (args.empty()) return 2;
    int fps = 60, bands = 96;
    bool summary = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--summary") summary = true;
        else if (args[i] == "--fps" && i + 1 < args.size() && parseCount(args[i + 1], 1, 1000, fps)) ++i;
        else if (args[i] == "--bands" && i + 1 < args.size() && parseCount(args[i + 1], 16, 256, bands)) ++i;
        else return 2;
    }

    // The analysis sees the mono mix (mean of all channels), as the capture ring carries it, and
    // each frame analyses the newest samples up to the frame's end.
    SpectrumAnalyzer analyzer;
    AnalysisSettings settings;
    settings.bandCount = bands;
    std::vector<float> ring(kAnalysisSize, 0.0f), window(kAnalysisSize);
    size_t ringPos = 0;  // oldest sample
    uint64_t samplesSeen = 0, nextFrameEnd = 0;
    int64_t frameIndex = 0;
    double rate = 0;
    std::vector<double> beats, drops;
    float bpm = 0;
    const double dt = 1.0 / fps;

    auto frameEndSample = [&](int64_t index) { return uint64_t(double(index + 1) * rate / fps + 0.5); };
    auto analyzeFrame = [&] {
        std::copy(ring.begin() + long(ringPos), ring.end(), window.begin());
        std::copy(ring.begin(), ring.begin() + long(ringPos), window.end() - long(ringPos));
        const AnalysisFrame& f = analyzer.analyzeSamples(window, dt);
        const double time = double(frameIndex + 1) * dt;
        ++frameIndex;
        nextFrameEnd = frameEndSample(frameIndex);
        bpm = f.bpm;
        if (f.beat) beats.push_back(time);
        if (f.drop) drops.push_back(time);
        if (summary) return;
        const std::string text = JsonLine()
                                     .add("t", time)
                                     .add("level", double(f.level))
                                     .add("bass", double(f.bass))
                                     .add("mids", double(f.mids))
                                     .add("highs", double(f.highs))
                                     .add("beat", f.beat)
                                     .add("beatPulse", double(f.beatPulse))
                                     .add("bpm", double(f.bpm))
                                     .add("dynamics", double(f.dynamics))
                                     .add("drop", f.drop)
                                     .add("silent", f.silent)
                                     .add("section", sectionName(f.section.section))
                                     .add("buildUp", double(f.section.buildUp))
                                     .str();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    };

    uint32_t sampleRate = 0, channels = 0;
    const bool ok = decodeFile(
        args[0], sampleRate, channels,
        [&](uint32_t r, uint32_t) {
            rate = r;
            configureMusicAnalyzer(analyzer, settings, int(r));
            nextFrameEnd = frameEndSample(0);
        },
        [&](const float* frames, uint64_t count) {
            for (uint64_t i = 0; i < count; ++i) {
                float sum = 0;
                for (uint32_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
                ring[ringPos] = sum / float(channels);
                ringPos = (ringPos + 1) % ring.size();
                if (++samplesSeen == nextFrameEnd) analyzeFrame();
            }
            return true;
        });
    if (!ok) return fail("Datei lässt sich nicht dekodieren: " + args[0]);
    if (summary) {
        const std::string text = JsonLine()
                                     .addRaw("beats", timesArray(beats))
                                     .addRaw("drops", timesArray(drops))
                                     .add("bpm", double(bpm))
                                     .add("frames", frameIndex)
                                     .str();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

int runDemo(const Args& args) {
    double seconds = 0;
    if (args.size() != 2 || !parseSeconds(args[1], seconds) || seconds > 3600) return 2;
    WavWriter wav;
    if (const std::string error = wav.open(args[0], kDemoSampleRate, 2); !error.empty()) return fail(error);
    DemoSignal demo;
    constexpr size_t kBlock = 4800;
    std::vector<float> mono(kBlock), left(kBlock), right(kBlock), interleaved(kBlock * 2);
    uint64_t remaining = uint64_t(seconds * kDemoSampleRate);
    while (remaining > 0) {
        const size_t n = size_t(std::min<uint64_t>(remaining, kBlock));
        demo.render(std::span(mono).first(n), std::span(left).first(n), std::span(right).first(n));
        for (size_t i = 0; i < n; ++i) {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        if (!wav.write(interleaved.data(), n)) break;
        remaining -= n;
    }
    if (const std::string error = wav.finish(); !error.empty()) return fail(error);
    const std::string text =
        JsonLine().add("output", args[0]).add("sampleRate", kDemoSampleRate).add("frames", wav.frames()).str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

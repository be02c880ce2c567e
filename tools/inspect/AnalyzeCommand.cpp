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
#include "analysis/OfflineAnalysis.h"
#include "audio/DemoSignal.h"
#include "player/DecodeFile.h"

namespace {

// Gives each section state its lowercase name for the JSON output; a value outside the listed
// enumerators falls through the switch and is reported as "quiet".
const char* sectionName(SectionState state) {
    switch (state) {
        case SectionState::Quiet:
            return "quiet";
        case SectionState::Groove:
            return "groove";
        case SectionState::BuildUp:
            return "buildup";
        case SectionState::Drop:
            return "drop";
        case SectionState::Peak:
            return "peak";
        case SectionState::Outro:
            return "outro";
    }
    return "quiet";
}

// Parses base-10 text with strtol and accepts it only if the whole string was consumed and the
// value lies in [low, high]. For example, "60" with 1..1000 sets out to 60, but "60x" fails
// because end points at 'x'. An overflowing number comes back as LONG_MAX and fails the range
// test. On failure out is left untouched.
bool parseCount(const std::string& text, int low, int high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) return false;
    out = int(value);
    return true;
}

// Writes the times as a JSON array with a comma before every element but the first; an empty
// vector gives "[]", and non-finite times become null through jsonNumber.
std::string timesArray(const std::vector<double>& times) {
    std::string out = "[";
    for (size_t i = 0; i < times.size(); ++i) {
        if (i) out += ',';
        out += jsonNumber(times[i]);
    }
    return out + "]";
}

}  // namespace

// args[0] is the audio file and options follow it; an unknown option or a --fps/--bands with a
// missing or out-of-range value falls to the final else and returns usage code 2. A repeated
// option keeps its last value.
int runAnalyze(const Args& args) {
    if (args.empty()) return 2;
    int fps = 60, bands = 96;
    bool summary = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--summary")
            summary = true;
        else if (args[i] == "--fps" && i + 1 < args.size() && parseCount(args[i + 1], 1, 1000, fps))
            ++i;
        else if (args[i] == "--bands" && i + 1 < args.size() && parseCount(args[i + 1], 16, 256, bands))
            ++i;
        else
            return 2;
    }

    // The analysis sees the mono mix (mean of all channels), stepped frame by frame as the video
    // export steps it: each frame analyses the newest samples up to the frame's end.
    OfflineAnalysis analysis;
    // Only the band count is taken from the command line; every other analysis setting keeps its
    // default.
    AnalysisSettings settings;
    settings.bandCount = bands;
    // samplesSeen counts frames already pushed, nextFrameEnd is the frame position at which the
    // current video frame closes, and frameIndex counts video frames already analysed.
    uint64_t samplesSeen = 0, frameIndex = 0, nextFrameEnd = 0;
    uint32_t rate = 0;
    std::vector<double> beats, drops;
    float bpm = 0;

    // Analyses one video frame and then moves nextFrameEnd to the end of the following frame. bpm
    // keeps only the newest value, which is what the summary reports. Beat and drop times are
    // collected in both modes, but only the summary prints them.
    auto analyzeFrame = [&] {
        const AnalysisFrame& f = analysis.analyzeFrame();
        // The time stamp is the frame's end, taken before frameIndex is incremented: at 60 fps the
        // first frame gets 1/60 ≈ 0.0167 s and the third gets 0.05 s.
        const double time = double(frameIndex + 1) * (1.0 / fps);
        ++frameIndex;
        nextFrameEnd = offlineFrameEnd(frameIndex, rate, uint32_t(fps));
        bpm = f.bpm;
        if (f.beat) beats.push_back(time);
        if (f.drop) drops.push_back(time);
        // Summary mode stops here, so no per-frame line is written.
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
        // Each frame becomes one JSON object on its own line.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    };

    uint32_t sampleRate = 0, channels = 0;
    const bool ok = decodeFile(
        args[0], sampleRate, channels,
        [&](uint32_t r, uint32_t c) {
            // Runs once the decoder reports rate and channel count: the analysis starts with them,
            // and the end of frame 0 is computed before any samples arrive.
            rate = r;
            analysis.start(settings, r, c, uint32_t(fps));
            nextFrameEnd = offlineFrameEnd(0, rate, uint32_t(fps));
        },
        [&](const float* frames, uint64_t count) {
            // Splits each decoded block at video-frame boundaries so that every analyzeFrame call
            // sees exactly the samples up to that frame's end. For example, with 300 frames left
            // to the boundary and a 1024-frame block, 300 are pushed, the frame is analysed, and
            // the remaining 724 continue in the next pass.
            while (count > 0) {
                const uint64_t n = std::min(count, nextFrameEnd - samplesSeen);
                analysis.push(frames, n);
                samplesSeen += n;
                // The data is interleaved, so advancing by n frames skips n × channels floats.
                frames += n * channels;
                count -= n;
                if (samplesSeen == nextFrameEnd) analyzeFrame();
            }
            // Returning true on every block lets decoding run to the end of the file.
            return true;
        });
    // A last, shorter frame ends at the track's end.
    while (ok && frameIndex < offlineFrameCount(samplesSeen, rate, uint32_t(fps))) analyzeFrame();
    // Per-frame lines printed during decoding stay on standard output even when decoding fails
    // here.
    if (!ok) return fail("Datei lässt sich nicht dekodieren: " + args[0]);
    // The summary line holds every beat and drop time in seconds, the last frame's bpm and the
    // number of frames analysed.
    if (summary) {
        const std::string text = JsonLine()
                                     .addRaw("beats", timesArray(beats))
                                     .addRaw("drops", timesArray(drops))
                                     .add("bpm", double(bpm))
                                     .add("frames", int64_t(frameIndex))
                                     .str();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

int runDemo(const Args& args) {
    double seconds = 0;
    // Expects exactly an output path and a length in seconds of at most 3600; anything else is
    // usage code 2.
    if (args.size() != 2 || !parseSeconds(args[1], seconds) || seconds > 3600) return 2;
    WavWriter wav;
    // The demo file is always stereo at kDemoSampleRate; an error string returned by open ends the
    // command with code 1.
    if (const std::string error = wav.open(args[0], kDemoSampleRate, 2); !error.empty()) return fail(error);
    DemoSignal demo;
    // Buffers are sized once for the largest block and reused; a shorter last block uses only
    // their first n entries.
    constexpr size_t kBlock = 4800;
    std::vector<float> mono(kBlock), left(kBlock), right(kBlock), interleaved(kBlock * 2);
    // The length in frames is truncated toward zero. Each pass renders at most 4800 frames, so
    // 10000 frames go out as 4800, 4800 and 400.
    uint64_t remaining = uint64_t(seconds * kDemoSampleRate);
    while (remaining > 0) {
        const size_t n = size_t(std::min<uint64_t>(remaining, kBlock));
        demo.render(std::span(mono).first(n), std::span(left).first(n), std::span(right).first(n));
        // The left and right renders are interleaved as L,R pairs, the layout the stereo WAV
        // writer is given.
        for (size_t i = 0; i < n; ++i) {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        // A failed write stops rendering early; whether the command then fails is left to
        // finish().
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

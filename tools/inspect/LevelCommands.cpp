// loudness and edge: the library's loudness measurement and the track-edge analysis on files.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Commands.h"
#include "JsonOutput.h"
#include "player/DecodeFile.h"
#include "player/LoudnessMeter.h"
#include "player/TrackEdge.h"

namespace fs = std::filesystem;

namespace {

// Each result is one JSON object followed by a newline.
void printJson(const JsonLine& line) {
    const std::string text = line.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

// A fresh meter is built per file in the open callback from that file's rate and channel count. A
// file that fails is reported and sets the result to 1, and the remaining files are still
// measured.
int runLoudness(const Args& args) {
    if (args.empty()) return 2;
    int result = 0;
    for (const std::string& file : args) {
        std::unique_ptr<LoudnessMeter> meter;
        uint32_t rate = 0, channels = 0;
        const bool ok = decodeFile(
            file, rate, channels, [&](uint32_t r, uint32_t c) { meter = std::make_unique<LoudnessMeter>(r, c); },
            [&](const float* frames, uint64_t count) {
                meter->add(frames, count);
                return true;
            });
        // A null meter means the open callback never ran, which is treated as a decode failure
        // too.
        if (!ok || !meter) {
            result = fail("Datei lässt sich nicht dekodieren: " + file);
            continue;
        }
        const double lufs = meter->integratedLufs();
        // Reports the integrated loudness and the gain in dB that loudnessGainDb derives from it.
        printJson(JsonLine().add("file", file).add("lufs", lufs).add("gain", double(loudnessGainDb(lufs))));
    }
    return result;
}

int runEdge(const Args& args) {
    if (args.empty()) return 2;
    // From and length default to 0 and kIncomingEdgeSeconds; options come in name/value pairs
    // after the file, and a repeated one keeps its last value.
    double from = 0, length = kIncomingEdgeSeconds;
    for (size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return 2;
        if (args[i] != "--from" && args[i] != "--length") return 2;
        // The preceding check limits the name to the two options, so the ternary always binds the
        // matching variable.
        if (!parseSeconds(args[i + 1], args[i] == "--from" ? from : length)) return 2;
    }
    std::error_code ec;
    if (!fs::is_regular_file(args[0], ec)) return fail("Datei nicht lesbar: " + args[0]);
    const TrackEdge edge = analyzeTrackEdge(args[0], from, length);
    printJson(JsonLine()
                  .add("file", args[0])
                  .add("bpm", edge.bpm)
                  .add("beat", edge.beat)
                  .add("confidence", edge.confidence)
                  .add("soundStart", edge.soundStart)
                  .add("soundEnd", edge.soundEnd)
                  .add("from", edge.from)
                  .add("valid", edge.valid));
    return 0;
}

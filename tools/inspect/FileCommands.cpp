// tags, cover, decode, json and settings: thin shells over the program's own functions.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "JsonOutput.h"
#include "WavOutput.h"
#include "library/Tags.h"
#include "net/Json.h"
#include "platform/AtomicFile.h"
#include "player/DecodeFile.h"
#include "settings/Settings.h"

namespace fs = std::filesystem;

namespace {

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// Uses the error_code overload, so a missing or inaccessible path yields false instead of
// throwing; directories and other non-regular files are also rejected.
bool isReadableFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Largest JSON document the inspector reads; the program's own downloads are far smaller.
constexpr size_t kJsonFileLimit = size_t(256) << 20;

}  // namespace

// Every argument is a file and each is handled on its own; an unreadable file is reported and sets
// the exit status to 1, while the remaining files are still printed.
int runTags(const Args& args) {
    if (args.empty()) return 2;
    int status = 0;
    for (const std::string& name : args) {
        if (!isReadableFile(name)) {
            status = fail("Datei nicht lesbar: " + name);
            continue;
        }
        const TrackTags t = readTags(name);
        JsonLine line;
        line.add("file", name)
            .add("title", t.title)
            .add("artist", t.artist)
            .add("album", t.album)
            .add("albumArtist", t.albumArtist)
            .add("year", t.year)
            .add("genre", t.genre)
            .add("trackNo", t.trackNo)
            .add("trackTotal", t.trackTotal)
            .add("discNo", t.discNo)
            .add("discTotal", t.discTotal)
            .add("duration", t.duration)
            .add("hasCover", t.hasCover);
        // A missing gain is written as JSON null, so it cannot be mistaken for a gain of 0 dB.
        if (t.hasTrackGain)
            line.add("trackGain", double(t.trackGain));
        else
            line.addRaw("trackGain", "null");
        if (t.hasAlbumGain)
            line.add("albumGain", double(t.albumGain));
        else
            line.addRaw("albumGain", "null");
        printLine(line.str());
    }
    return status;
}

// Expects an input audio file and an output path for the embedded cover bytes.
int runCover(const Args& args) {
    if (args.size() != 2) return 2;
    if (!isReadableFile(args[0])) return fail("Datei nicht lesbar: " + args[0]);
    const std::string bytes = readCover(args[0]);
    // An empty byte string is treated as "no cover", so nothing is written in that case.
    if (bytes.empty()) return fail("Kein Cover gefunden: " + args[0]);
    if (const std::string error = writeFileAtomically(args[1], bytes); !error.empty()) return fail(error);
    printLine(JsonLine().add("file", args[0]).add("output", args[1]).add("bytes", uint64_t(bytes.size())).str());
    return 0;
}

// Two positional arguments (input, output WAV), then optional --start/--max pairs in seconds; a
// dangling option or an unknown name gives usage code 2.
int runDecode(const Args& args) {
    if (args.size() < 2) return 2;
    double start = 0, max = 0;
    for (size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return 2;
        // The fallback to start only gives the reference something to bind to; the next line
        // rejects any other option before parseSeconds can write through it.
        double& target = args[i] == "--start" ? start : args[i] == "--max" ? max : start;
        if ((args[i] != "--start" && args[i] != "--max") || !parseSeconds(args[i + 1], target)) return 2;
    }
    if (!isReadableFile(args[0])) return fail("Datei nicht lesbar: " + args[0]);

    WavWriter wav;
    std::string openError;
    uint32_t rate = 0, channels = 0;
    const bool ok = decodeFile(
        args[0], rate, channels, [&](uint32_t r, uint32_t c) { openError = wav.open(args[1], r, c); },
        [&](const float* frames, uint64_t count) { return openError.empty() && wav.write(frames, count); }, start, max);
    // The open error is checked first so that it is reported instead of the generic decode failure
    // it also causes.
    if (!openError.empty()) return fail(openError);
    if (!ok) return fail("Datei lässt sich nicht dekodieren: " + args[0]);
    if (const std::string error = wav.finish(); !error.empty()) return fail(error);
    printLine(JsonLine()
                  .add("file", args[0])
                  .add("sampleRate", rate)
                  .add("channels", channels)
                  .add("frames", wav.frames())
                  .str());
    return 0;
}

// The file is read with a 256 MiB cap, parsed with the program's own parser, and printed back on
// one line in compact form.
int runJson(const Args& args) {
    if (args.size() != 1) return 2;
    std::string text;
    if (!readFileBounded(args[0], kJsonFileLimit, text)) return fail("Datei nicht lesbar: " + args[0]);
    const auto value = net::parseJson(text);
    if (!value) return fail("kein gültiges JSON: " + args[0]);
    std::string out;
    appendJsonValue(out, *value);
    printLine(out);
    return 0;
}

int runSettings(const Args& args) {
    if (args.size() != 1) return 2;
    if (!isReadableFile(args[0])) return fail("Datei nicht lesbar: " + args[0]);
    // The formatted settings text is written as it is, with no newline added.
    const std::string text = formatSettings(loadSettings(args[0]));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

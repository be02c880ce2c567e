// playlist and icy: the radio client's playlist picker and ICY demultiplexer on files, so a saved
// playlist or a recorded stream shows what the program would play and which titles it would see.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "JsonOutput.h"
#include "platform/AtomicFile.h"
#include "radio/IcyDemux.h"
#include "radio/RadioStream.h"
#include "radio/RadioTexts.h"
#include "radio/StreamAddress.h"

namespace {

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// A decimal metadata interval of at most 2^31 - 1; false for anything else.
bool parseMetaint(const std::string& text, uint32_t& out) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0x7FFFFFFFull) return false;
    out = uint32_t(value);
    return true;
}

}  // namespace

int runPlaylist(const Args& args) {
    if (args.size() != 1) return 2;
    std::string text;
    // The client downloads no more than this; a larger file is no playlist it would follow.
    if (!readFileBounded(args[0], radio::kPlaylistLimitBytes, text))
        return fail("Datei nicht lesbar oder größer als 64 KiB: " + args[0]);
    const std::string stream = pickStreamUrl(text);
    JsonLine line;
    line.add("file", args[0]).add("hls", text.find("#EXT-X-") != std::string::npos);
    if (stream.empty())
        line.addRaw("stream", "null");
    else
        line.add("stream", stream);
    printLine(line.str());
    return 0;
}

int runIcy(const Args& args) {
    uint32_t metaint = 0;
    if (args.size() != 2 || !parseMetaint(args[1], metaint)) return 2;
    std::ifstream in(args[0], std::ios::binary);
    if (!in) return fail("Datei nicht lesbar: " + args[0]);
    IcyDemux demux(metaint);
    uint64_t audio = 0, titles = 0;
    const IcyAudioSink onAudio = [&](std::string_view bytes) { audio += bytes.size(); };
    const IcyTitleSink onTitle = [&](std::string_view raw) {
        ++titles;
        printLine(JsonLine().add("position", audio).add("title", stationText(raw)).str());
    };
    std::vector<char> chunk(16384);  // the pieces the network hands on
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        const auto got = size_t(in.gcount());
        if (got == 0) break;
        demux.feed(std::string_view(chunk.data(), got), onAudio, onTitle);
    }
    if (in.bad()) return fail("Lesefehler: " + args[0]);
    printLine(JsonLine().add("audioBytes", audio).add("titles", titles).str());
    return 0;
}

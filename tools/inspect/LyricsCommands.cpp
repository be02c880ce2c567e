// lrc and lyrics-key: the LRC reader and the lyrics cache key on the command line.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "JsonOutput.h"
#include "lyrics/Lyrics.h"
#include "lyrics/LyricsKey.h"

namespace fs = std::filesystem;

int runLrc(const Args& args) {
    if (args.size() != 1) return 2;
    std::error_code ec;
    // Only regular files are read; the error_code overload keeps a bad path from throwing.
    if (!fs::is_regular_file(args[0], ec)) return fail("Datei nicht lesbar: " + args[0]);
    // On error file_size returns the largest uintmax_t, which also exceeds the limit, so
    // unreadable sizes are rejected here too.
    if (fs::file_size(args[0], ec) > kLrcFileLimit) return fail("Datei größer als 512 KiB: " + args[0]);
    const Lyrics lyrics = parseLrc(readTextFile(args[0], kLrcFileLimit));

    // The nested arrays are assembled by hand: each line's words become JSON objects joined into
    // an array and embedded with addRaw. A size above 1 means "[" already has an element, so a
    // comma is needed.
    std::string lines = "[";
    for (const LyricLine& line : lyrics.lines) {
        std::string words = "[";
        for (const LyricWord& word : line.words) {
            if (words.size() > 1) words += ',';
            words += JsonLine().add("time", word.time).add("text", word.text).str();
        }
        words += ']';
        if (lines.size() > 1) lines += ',';
        lines += JsonLine().add("time", line.time).add("text", line.text).addRaw("words", words).str();
    }
    lines += ']';
    const std::string out = JsonLine()
                                .add("file", args[0])
                                .add("synced", lyrics.synced)
                                .add("instrumental", lyrics.instrumental)
                                .addRaw("lines", lines)
                                .str();
    // The whole document is one line: file, the synced and instrumental flags, and every line with
    // its words.
    std::printf("%s\n", out.c_str());
    return 0;
}

// Takes exactly two arguments and prints the key as plain text, not JSON.
int runLyricsKey(const Args& args) {
    if (args.size() != 2) return 2;
    std::printf("%s\n", lyricsKey(args[0], args[1]).c_str());
    return 0;
}

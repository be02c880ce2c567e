// The LRC writer used for the lyrics cache: one time tag per line, word tags when the line has
// words, times rounded to whole centiseconds.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lyrics/Lyrics.h"

namespace {

// "[mm:ss.cc]" or "<mm:ss.cc>"; minutes grow past two digits for long tracks.
void appendTimeTag(std::string& out, double seconds, char open, char close) {
    const long long cs = std::llround(std::clamp(seconds, 0.0, 1e9) * 100.0);
    const long long mm = cs / 6000, ss = cs / 100 - mm * 60, cc = cs % 100;
    char tag[48];
    const int n = std::snprintf(tag, sizeof tag, "%c%02lld:%02lld.%02lld%c", open, mm, ss, cc, close);
    out.append(tag, size_t(n));
}

}  // namespace

std::string writeLrc(const Lyrics& lyrics) {
    if (lyrics.instrumental) return "[instrumental]\n";
    std::string out;
    for (const LyricLine& line : lyrics.lines) {
        if (lyrics.synced) {
            appendTimeTag(out, line.time, '[', ']');
            if (!line.words.empty()) {
                for (const LyricWord& word : line.words) {
                    appendTimeTag(out, word.time, '<', '>');
                    out += word.text;
                }
                out += '\n';
                continue;
            }
        }
        out += line.text;
        out += '\n';
    }
    return out;
}

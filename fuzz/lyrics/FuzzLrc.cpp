// Fuzzes the LRC reader with outside text: any bytes must parse without reading outside the
// input, and what the writer makes of the result must read back as the same lyrics (times to
// the centisecond). LRC cannot keep blanks at the end of a line, nor text before a line's first
// word tag once the words are written, so the comparison leaves exactly those out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lyrics/Lyrics.h"

namespace {

constexpr double kCentisecond = 0.005 + 1e-6;

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The words as a written line gives them back: the end of the line is trimmed, so the last
// word loses trailing blanks, and a last word of blanks alone disappears.
std::vector<LyricWord> writtenWords(std::vector<LyricWord> words) {
    if (words.empty()) return words;
    std::string& text = words.back().text;
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    if (text.empty()) words.pop_back();
    return words;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kLrcFileLimit) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Lyrics first = parseLrc(text);
    const int line = currentLine(first, 12.34);
    const double progress = lineProgress(first, line, 12.34);
    check(line >= -1 && line < int(first.lines.size()) && progress >= 0.0 && progress <= 1.0);

    const Lyrics second = parseLrc(writeLrc(first));
    check(second.instrumental == first.instrumental);
    if (first.instrumental) {
        check(second.lines.empty());
        return 0;
    }
    check(second.synced == first.synced);
    check(second.lines.size() == first.lines.size());
    for (size_t i = 0; i < first.lines.size(); ++i) {
        const LyricLine &a = first.lines[i], &b = second.lines[i];
        check(std::fabs(a.time - b.time) <= kCentisecond);
        if (!first.synced || a.words.empty()) {
            check(b.text == a.text && b.words.empty());
            continue;
        }
        std::string sung;
        for (const LyricWord& w : a.words) sung += w.text;
        check(b.text == trimmed(sung));
        const std::vector<LyricWord> expected = writtenWords(a.words);
        check(b.words.size() == expected.size());
        for (size_t w = 0; w < expected.size(); ++w)
            check(b.words[w].text == expected[w].text && std::fabs(b.words[w].time - expected[w].time) <= kCentisecond);
    }
    return 0;
}

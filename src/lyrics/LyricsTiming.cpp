// Which line is sung at a playback time and how much of it: by the words' own times when the
// line has them, else estimated from the text length.
#include <algorithm>
#include <cmath>

#include "lyrics/Lyrics.h"

namespace {

constexpr double kLastLineSeconds = 4.0;  // assumed length of the last line
constexpr double kSecondsPerByte = 0.09;  // expected singing time per byte of text
constexpr double kSecondsPerLine = 0.8;   // plus this per line
constexpr double kShareOfLine = 0.8;      // the fill completes at 80 % of the line
constexpr double kMinimumDuration = 0.5;  // never fill faster than this
constexpr double kLastWordSeconds = 1.5;  // assumed length of a line's last word

// Half away from zero. Word shares come from differences of decimal times, so an exact half can
// arrive a few ulps short (0.2 / 0.4 of a three-byte word); such values still count as halves.
double roundHalfAway(double x) {
    return std::floor(x + 0.5 + 1e-9);
}

double progressWithoutWords(const Lyrics& lyrics, size_t index, double t) {
    const LyricLine& line = lyrics.lines[index];
    const double start = line.time;
    const double end = index + 1 < lyrics.lines.size() ? lyrics.lines[index + 1].time : start + kLastLineSeconds;
    const double expected = double(line.text.size()) * kSecondsPerByte + kSecondsPerLine;
    const double duration = std::min(expected, end - start) * kShareOfLine;
    return (t - start) / std::max(duration, kMinimumDuration);
}

double progressByWords(const Lyrics& lyrics, size_t index, double t) {
    const std::vector<LyricWord>& words = lyrics.lines[index].words;
    double total = 0;
    for (const LyricWord& w : words) total += double(w.text.size());
    if (total == 0) return 1.0;
    double sung = 0;
    for (size_t i = 0; i < words.size() && words[i].time <= t; ++i) {
        const double start = words[i].time;
        double end = start + kLastWordSeconds;
        if (i + 1 < words.size())
            end = words[i + 1].time;
        else if (index + 1 < lyrics.lines.size())
            end = std::min(end, lyrics.lines[index + 1].time);
        const double share = end <= start ? 1.0 : std::clamp((t - start) / (end - start), 0.0, 1.0);
        sung += roundHalfAway(double(words[i].text.size()) * share);
        if (share < 1.0) break;
    }
    return sung / total;
}

}  // namespace

int currentLine(const Lyrics& lyrics, double t) {
    const auto after = std::upper_bound(lyrics.lines.begin(), lyrics.lines.end(), t,
                                        [](double time, const LyricLine& line) { return time < line.time; });
    return int(after - lyrics.lines.begin()) - 1;
}

double lineProgress(const Lyrics& lyrics, int index, double t) {
    if (index < 0 || size_t(index) >= lyrics.lines.size()) return 0.0;
    const size_t i = size_t(index);
    const double progress =
        lyrics.lines[i].words.empty() ? progressWithoutWords(lyrics, i, t) : progressByWords(lyrics, i, t);
    return std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
}

// The LRC reader: line tags (times, offset, instrumental), word tags in angle brackets, the
// character-set fallback per line and the rules for text without times.
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "library/TagText.h"
#include "lyrics/Lyrics.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n";
constexpr size_t kMaxMinuteDigits = 6;
constexpr size_t kMaxSecondsChars = 16;
constexpr size_t kMaxStampChars = 1 + kMaxMinuteDigits + 1 + kMaxSecondsChars;
constexpr size_t kMaxOffsetDigits = 9;  // about 11 days in milliseconds
// The latest time a written tag reads back as (six minute digits), so writing never makes a tag
// the reader refuses.
constexpr double kLatestTime = 999999.0 * 60.0 + 59.99;
// Cost charged per extra copy of a line besides its text, so a line with thousands of time tags
// cannot make the output grow faster than the input.
constexpr size_t kCopyOverhead = 64;

std::string_view trimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view trimLeft(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "offset:" content: a signed whole number of milliseconds, blanks and one leading "+" allowed.
bool parseOffset(std::string_view text, double& milliseconds) {
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > kMaxOffsetDigits || !allDigits(text)) return false;
    int64_t value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    milliseconds = double(negative ? -value : value);
    return true;
}

double clampTime(double t) {
    return std::clamp(t, 0.0, kLatestTime);
}

// Splits the line text at valid angle-bracket time tags into words. Text before the first tag
// belongs to the line only; empty words are dropped. Each '>' is searched for once, so a line
// full of '<' stays linear.
LyricLine extractWords(std::string_view text) {
    LyricLine line;
    if (text.find('<') == std::string_view::npos) {
        line.text = std::string(text);
        return line;
    }
    std::string all;
    all.reserve(text.size());
    size_t pieceStart = 0;
    size_t close = 0;
    bool closeKnown = false;
    auto takePiece = [&](size_t end) {
        const std::string_view piece = text.substr(pieceStart, end - pieceStart);
        all += piece;
        if (!line.words.empty()) line.words.back().text += piece;
    };
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i)) {
        if (!closeKnown || (close != std::string_view::npos && close <= i)) {
            close = text.find('>', i + 1);
            closeKnown = true;
        }
        if (close == std::string_view::npos) break;
        const size_t length = close - i - 1;
        double t = 0;
        if (length <= kMaxStampChars && parseLrcTimestamp(text.substr(i + 1, length), t)) {
            takePiece(i);
            line.words.push_back({t, {}});
            i = close + 1;
            pieceStart = i;
        } else {
            ++i;
        }
    }
    takePiece(text.size());
    std::erase_if(line.words, [](const LyricWord& w) { return w.text.empty(); });
    line.text = std::string(trimBlanks(all));
    return line;
}

size_t copyCost(const LyricLine& line) {
    size_t cost = kCopyOverhead + line.text.size();
    for (const LyricWord& w : line.words) cost += kCopyOverhead + w.text.size();
    return cost;
}

// Text without times: leading and trailing empty lines go, runs of empty lines become one.
std::vector<LyricLine> unsyncedLines(std::vector<std::string>& plain) {
    std::vector<LyricLine> lines;
    bool pendingEmpty = false;
    for (std::string& text : plain) {
        if (text.empty()) {
            pendingEmpty = !lines.empty();
            continue;
        }
        if (pendingEmpty) lines.push_back({-1, {}, {}});
        pendingEmpty = false;
        lines.push_back({-1, std::move(text), {}});
    }
    return lines;
}

}  // namespace

bool parseLrcTimestamp(std::string_view text, double& seconds) {
    if (text.size() > kMaxStampChars) return false;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view minutes = text.substr(0, colon);
    const bool minus = !minutes.empty() && minutes[0] == '-';
    if (minus) minutes.remove_prefix(1);
    if (minutes.empty() || minutes.size() > kMaxMinuteDigits || !allDigits(minutes)) return false;
    int64_t wholeMinutes = 0;
    for (char c : minutes) wholeMinutes = wholeMinutes * 10 + (c - '0');
    if (minus && wholeMinutes != 0) return false;

    // Further colons are decimal points ("01:02:50" is 1 min 2.5 s); then exactly one decimal
    // number in the "C" notation: digits with at most one point.
    const std::string_view rest = text.substr(colon + 1);
    if (rest.empty() || rest.size() > kMaxSecondsChars) return false;
    char digits[kMaxSecondsChars];
    int points = 0;
    bool anyDigit = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i] == ':' ? '.' : rest[i];
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            anyDigit = true;
        else
            return false;
        digits[i] = c;
    }
    if (points > 1 || !anyDigit) return false;
    double value = 0;
    const auto [end, error] = std::from_chars(digits, digits + rest.size(), value);
    if (error != std::errc() || end != digits + rest.size() || !(value >= 0.0 && value < 60.0)) return false;
    seconds = double(wholeMinutes) * 60.0 + value;
    return true;
}

Lyrics parseLrc(std::string_view text) {
    Lyrics lyrics;
    double offsetMs = 0;
    std::vector<LyricLine> timed;
    std::vector<std::string> plain;
    std::vector<double> stamps;
    size_t copyBudget = 4 * text.size() + 65536;

    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Leading tags; blanks before and between them are skipped, so the text that follows
        // never starts with another tag (a written line reads back the same).
        std::string_view rest = line;
        bool tagged = false;
        stamps.clear();
        for (;;) {
            rest = trimLeft(rest);
            if (rest.empty() || rest[0] != '[') break;
            const size_t close = rest.find(']');
            if (close == std::string_view::npos) break;
            const std::string_view content = rest.substr(1, close - 1);
            tagged = true;
            double t = 0;
            if (parseLrcTimestamp(content, t))
                stamps.push_back(t);
            else if (content.starts_with("offset:"))
                parseOffset(content.substr(7), offsetMs);
            else if (content == "instrumental")
                lyrics.instrumental = true;
            rest.remove_prefix(close + 1);
        }

        if (!stamps.empty()) {
            // One line per time tag, each with a copy of the text.
            const size_t first = timed.size();
            timed.push_back(extractWords(utf8OrLatin1(trimBlanks(rest))));
            timed[first].time = stamps[0];
            const size_t cost = copyCost(timed[first]);
            for (size_t i = 1; i < stamps.size() && cost <= copyBudget; ++i) {
                copyBudget -= cost;
                LyricLine copy = timed[first];
                copy.time = stamps[i];
                timed.push_back(std::move(copy));
            }
        } else if (!tagged) {
            plain.push_back(utf8OrLatin1(trimBlanks(line)));
        }
    }

    if (timed.empty()) {
        lyrics.lines = unsyncedLines(plain);
        return lyrics;
    }
    // A positive offset makes the lyrics earlier.
    const double shift = offsetMs / 1000.0;
    for (LyricLine& line : timed) {
        line.time = clampTime(line.time - shift);
        for (LyricWord& word : line.words) word.time = clampTime(word.time - shift);
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; });
    lyrics.lines = std::move(timed);
    lyrics.synced = true;
    return lyrics;
}

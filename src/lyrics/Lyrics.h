// Lyrics and karaoke: the timed-lyrics model, the LRC reader and writer, and the timing rules
// the overlay and the phone remote use to show which line is sung and how much of it. Pure code.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct LyricWord {
    double time = 0;   // seconds from the start of the track
    std::string text;  // UTF-8, exactly as between its time tag and the next one (spaces included)
};

struct LyricLine {
    double time = -1;              // seconds; -1 for unsynced text
    std::string text;              // UTF-8, without time tags, trimmed
    std::vector<LyricWord> words;  // empty unless the line carried word time tags
};

// No lines and not instrumental means "nothing found".
struct Lyrics {
    std::vector<LyricLine> lines;  // by time; lines of equal time keep their order in the text
    bool synced = false;           // at least one line carried a time tag
    bool instrumental = false;     // the text declared the track instrumental

    bool empty() const { return lines.empty() && !instrumental; }
};

// The largest LRC text read from a file or the cache.
inline constexpr size_t kLrcFileLimit = 512 * 1024;

// Reads LRC text (plain, or word-timed with angle-bracket tags). Lines that are not valid UTF-8
// are read as ISO 8859-1. Never fails: text without time tags gives unsynced lines. Linear in
// the size of the text (repeated time tags on long lines are copied only within a budget
// proportional to the input).
Lyrics parseLrc(std::string_view text);

// LRC text of the model ("[instrumental]" for an instrumental track); times to the centisecond.
std::string writeLrc(const Lyrics& lyrics);

// Index of the last line whose time is at most t, or -1.
int currentLine(const Lyrics& lyrics, double t);

// Fraction 0..1 of the line that has been sung at time t; 0 for an index outside the lines.
double lineProgress(const Lyrics& lyrics, int index, double t);

// The file's bytes without a leading UTF-8 byte-order mark; empty when the file cannot be read
// or is larger than maxBytes.
std::string readTextFile(const std::filesystem::path& path, size_t maxBytes);

// One time tag's content ("01:02.50", "1:02:50"): minutes (at most six digits, never negative),
// a colon, seconds below 60 where every further colon counts as the decimal point. False for
// anything else.
bool parseLrcTimestamp(std::string_view text, double& seconds);

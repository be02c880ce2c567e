// Writing and reading "library.tsv": one "F" line per music folder, then a "T" line with 19 fields
// and a "G" line with 4 fields per track, TAB-separated and escaped.
#include "library/LibraryTsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The counts include the leading tag letter: "T" plus 18 values, "G" plus 3 gains; a line with any
// other count is skipped on reading.
constexpr size_t kTrackFields = 19;
constexpr size_t kGainFields = 4;

// Uses 15 significant digits in general format, e.g. 245.3333333333333 becomes "245.333333333333";
// a float gain such as -6.5f widens to double and prints "-6.5".
void appendNumber(std::string& out, double value) {
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    out.append(buffer, result.ptr);
}

template <class Int>
void appendInteger(std::string& out, Int value) {
    // 24 bytes hold the longest 64-bit integer text, 20 characters.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// A gain that is not a finite number is written as absent: it would silence or blow up the track.
void appendGain(std::string& out, bool present, float value) {
    // The TAB is written even for an absent gain, so a "G" line keeps 4 fields and absence is an
    // empty field, which parseDouble rejects.
    out += '\t';
    if (present && std::isfinite(value)) appendNumber(out, value);
}

// Whole-field integer; anything else (including overflow) gives 0.
template <class Int>
Int parseInteger(std::string_view text) {
    Int value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text such as "12a", a minus sign for an unsigned type, an empty field or a value out of
    // range all give 0.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return 0;
    return value;
}

// Leaves value untouched on failure; from_chars takes "nan" and "inf", which parseGain then
// rejects.
bool parseDouble(std::string_view text, double& value) {
    if (text.empty()) return false;
    double parsed = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    value = parsed;
    return true;
}

double parseDoubleOrZero(std::string_view text) {
    double value = 0;
    return parseDouble(text, value) ? value : 0;
}

// "nan", "inf" and values beyond a float's range count as no gain.
void parseGain(std::string_view text, float& value, bool& present) {
    double parsed = 0;
    // The finite test runs after narrowing to float: "1e39" is a finite double but becomes
    // infinity as a float, so it counts as no gain.
    present = parseDouble(text, parsed) && std::isfinite(static_cast<float>(parsed));
    value = present ? static_cast<float>(parsed) : 0.0f;
}

// Always yields at least one field (an empty line gives one empty field), so fields[0] is valid in
// parseLibrary; "G\t\t\t" gives "G" and three empty fields.
void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
}

// Paths are kept as their UTF-8 bytes (the native form here).
std::filesystem::path pathFromField(std::string_view field) {
    return std::filesystem::path(unescapeField(field));
}

// Without escaping, a TAB or line break inside a tag or path would split a field or a line and
// shift every field after it.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

// The caller has checked for exactly kTrackFields fields, in formatLibrary's order; only "1" sets
// hasCover, and the gains stay absent until a "G" line follows.
LibraryTrack parseTrack(const std::vector<std::string_view>& f) {
    LibraryTrack t;
    t.path = pathFromField(f[1]);
    t.mtime = parseInteger<int64_t>(f[2]);
    t.size = parseInteger<uint64_t>(f[3]);
    t.added = parseDoubleOrZero(f[4]);
    t.playCount = parseInteger<int32_t>(f[5]);
    t.lastPlayed = parseDoubleOrZero(f[6]);
    t.duration = parseDoubleOrZero(f[7]);
    t.hasCover = f[8] == "1";
    t.trackNo = parseInteger<int32_t>(f[9]);
    t.trackTotal = parseInteger<int32_t>(f[10]);
    t.discNo = parseInteger<int32_t>(f[11]);
    t.discTotal = parseInteger<int32_t>(f[12]);
    t.year = unescapeField(f[13]);
    t.genre = unescapeField(f[14]);
    t.title = unescapeField(f[15]);
    t.artist = unescapeField(f[16]);
    t.album = unescapeField(f[17]);
    t.albumArtist = unescapeField(f[18]);
    return t;
}

}  // namespace

std::string escapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

std::string unescapeField(std::string_view text) {
    // Text without a backslash is returned as a plain copy.
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A trailing backslash is kept as it is; otherwise the pair is consumed, so the bytes a\tb
        // give a TAB between a and b and "\x" gives "x".
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

std::string formatLibrary(const std::vector<std::filesystem::path>& folders, const TrackList& tracks) {
    std::string out;
    // The 200 bytes per track only size the first allocation.
    out.reserve(64 + tracks.size() * 200);
    out += kLibraryHeader;
    out += '\n';
    for (const auto& folder : folders) {
        out += "F\t";
        appendEscaped(out, folder.native());
        out += '\n';
    }
    for (const LibraryTrack& t : tracks) {
        out += "T\t";
        appendEscaped(out, t.path.native());
        out += '\t';
        appendInteger(out, t.mtime);
        out += '\t';
        appendInteger(out, t.size);
        out += '\t';
        appendNumber(out, t.added);
        out += '\t';
        appendInteger(out, t.playCount);
        out += '\t';
        appendNumber(out, t.lastPlayed);
        out += '\t';
        appendNumber(out, t.duration);
        // Writes the cover flag together with the TABs on both sides of it.
        out += t.hasCover ? "\t1\t" : "\t0\t";
        appendInteger(out, t.trackNo);
        out += '\t';
        appendInteger(out, t.trackTotal);
        out += '\t';
        appendInteger(out, t.discNo);
        out += '\t';
        appendInteger(out, t.discTotal);
        // The six text fields must keep this order to match fields 13 to 18 in parseTrack.
        for (const std::string* text : {&t.year, &t.genre, &t.title, &t.artist, &t.album, &t.albumArtist}) {
            out += '\t';
            appendEscaped(out, *text);
        }
        // Ends the "T" line and starts its "G" line at once; the reader attaches each "G" line to
        // the track parsed last.
        out += "\nG";
        appendGain(out, t.hasTagTrackGain, t.tagTrackGain);
        appendGain(out, t.hasTagAlbumGain, t.tagAlbumGain);
        appendGain(out, t.hasMeasuredGain, t.measuredGain);
        out += '\n';
    }
    return out;
}

LibraryFile parseLibrary(std::string_view text) {
    LibraryFile file;
    // The header must be followed by the end of the text, a LF or a CR; any other first line
    // parses too, but its mtimes are reset below.
    bool current = text.substr(0, kLibraryHeader.size()) == kLibraryHeader &&
                   (text.size() == kLibraryHeader.size() || text[kLibraryHeader.size()] == '\n' ||
                    text[kLibraryHeader.size()] == '\r');
    bool haveTrack = false;
    std::vector<std::string_view> fields;
    size_t trackLines = 0;
    // Counts "T" lines only to reserve capacity; a "T" at the very start is missed, which only
    // costs a reallocation.
    for (size_t at = text.find("\nT\t"); at != std::string_view::npos; at = text.find("\nT\t", at + 3)) ++trackLines;
    file.tracks.reserve(trackLines);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        splitFields(line, fields);
        // The header, comments and lines with an unknown tag or field count fall through every
        // branch and are ignored.
        if (fields[0] == "F" && fields.size() == 2) {
            file.folders.push_back(pathFromField(fields[1]));
        } else if (fields[0] == "T" && fields.size() == kTrackFields) {
            file.tracks.push_back(parseTrack(fields));
            haveTrack = true;
        } else if (fields[0] == "G" && fields.size() == kGainFields && haveTrack) {
            LibraryTrack& t = file.tracks.back();
            parseGain(fields[1], t.tagTrackGain, t.hasTagTrackGain);
            parseGain(fields[2], t.tagAlbumGain, t.hasTagAlbumGain);
            parseGain(fields[3], t.measuredGain, t.hasMeasuredGain);
        }
    }
    // The scan's reuse test then fails for every file whose reported mtime is not 0, so its tags
    // are read again, while the scan carries over added dates, plays and measured gains.
    if (!current)
        for (LibraryTrack& t : file.tracks) t.mtime = 0;
    // A hand-edited or older file may be out of order or repeat a path: keep the last record of
    // each path, in path order, so lookups by bisection hold.
    bool ascending = true;  // what this program writes: strictly ascending already
    // The strict comparison means a repeated path also ends the fast path.
    for (size_t i = 1; i < file.tracks.size() && ascending; ++i)
        ascending = file.tracks[i - 1].path.native() < file.tracks[i].path.native();
    if (ascending) return file;
    // The stable sort keeps file order among equal paths, and the loop keeps a record only when
    // the next one has another path, so the last one wins: "/b", "/a", "/b"(3 plays) leaves "/a"
    // and the 3-play "/b".
    std::stable_sort(file.tracks.begin(), file.tracks.end(), trackPathLess);
    TrackList unique;
    unique.reserve(file.tracks.size());
    for (size_t i = 0; i < file.tracks.size(); ++i) {
        if (i + 1 < file.tracks.size() && file.tracks[i + 1].path.native() == file.tracks[i].path.native()) continue;
        unique.push_back(std::move(file.tracks[i]));
    }
    file.tracks = std::move(unique);
    return file;
}

const LibraryTrack* findTrack(const TrackList& tracks, const std::filesystem::path& path) {
    // The list must be sorted by native byte order; the pointer stays valid only while that list
    // lives.
    auto it = std::lower_bound(
        tracks.begin(), tracks.end(), path,
        [](const LibraryTrack& t, const std::filesystem::path& p) { return t.path.native() < p.native(); });
    return it != tracks.end() && it->path.native() == path.native() ? &*it : nullptr;
}

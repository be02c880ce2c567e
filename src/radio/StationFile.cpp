// Reading and writing "stations.tsv": escapes for TAB, backslash and line breaks, numbers without
// the locale, and the distinction between a missing and an unreadable file.
#include "radio/StationFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "platform/AtomicFile.h"

namespace {

// Turns StationLists into the text of stations.tsv and back. formatStations writes a header line
// and one 12-field line per station through appendLine. parseStations splits each line with
// splitTabs, rebuilds the station with stationFromFields and files it through a UniqueList, which
// drops repeated urls. loadStations checks the path before reading, so a missing file (Missing) is
// told apart from one that exists but cannot be read (Unreadable), which keepUnreadableStations
// can then rename aside. Twelve is the field count of an S or R line: the kind letter, then eleven
// station fields in appendLine's order.
constexpr size_t kFieldCount = 12;

// Copies runs of plain characters whole; only TAB, backslash and line breaks are rewritten.
void appendEscaped(std::string& out, std::string_view text) {
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\t' && c != '\\' && c != '\r' && c != '\n') continue;
        out.append(text.data() + run, i - run);
        // Each CR or LF becomes one space, so a CR LF pair is written as two spaces. unescaped has
        // no way back to the break, but a field can never end its line early.
        out += c == '\t' ? "\\t" : c == '\\' ? "\\\\" : " ";
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string unescaped(std::string_view text) {
    size_t slash = text.find('\\');
    if (slash == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t run = 0;
    // Each escape is consumed as a pair, so the written text backslash, backslash, t gives a
    // backslash followed by t, not a TAB. A backslash before any other character, or at the very
    // end, is kept as it stands.
    for (; slash != std::string_view::npos; slash = text.find('\\', slash)) {
        if (slash + 1 < text.size() && (text[slash + 1] == 't' || text[slash + 1] == '\\')) {
            out.append(text.data() + run, slash - run);
            out += text[slash + 1] == 't' ? '\t' : '\\';
            run = slash + 2;
            slash += 2;
        } else {
            ++slash;
        }
    }
    out.append(text.data() + run, text.size() - run);
    return out;
}

void appendInt(std::string& out, int32_t value) {
    // Sixteen chars hold the longest int32, "-2147483648", which has 11.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Whole seconds as "%.0f" writes them, without the locale; non-finite times are written as 0.
void appendSeconds(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0;
    // Fixed notation of the largest finite double needs about 309 digits, so 400 chars are enough
    // for any finite value.
    char buffer[400];
    // Precision 0 rounds to whole seconds, e.g. 1712345678.6 is written as "1712345679".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    out.append(buffer, result.ptr);
}

// A leading decimal integer as the C library reads it; 0 when there is none, clamped to int32.
int32_t readInt(std::string_view text) {
    text = trimBlanks(text);
    // from_chars takes no leading '+', so one is removed. Digits stop at the first other
    // character, so "128 kbps" reads 128, while "abc" or an empty field reads 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Too large even for long long: the sign picks the limit, e.g. "-99999999999999999999" gives
    // the int32 minimum.
    if (result.ec == std::errc::result_out_of_range)
        return text.starts_with('-') ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    if (result.ec != std::errc()) return 0;
    // Values that fit long long but not int32 are clamped, e.g. "3000000000" reads 2147483647.
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

double readSeconds(std::string_view text) {
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan". These and out-of-range numbers give 0, like the 0
    // appendSeconds writes for a non-finite time.
    if (result.ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

void appendLine(std::string& out, char kind, const Station& s) {
    out += kind;
    // This order fixes the field numbers stationFromFields reads: 1 to 4 text, 5 bitrate, 6 to 9
    // text, 10 play count, 11 last played. A change must be made in both places.
    for (const std::string* field : {&s.name, &s.url, &s.countrycode, &s.tags}) {
        out += '\t';
        appendEscaped(out, *field);
    }
    out += '\t';
    appendInt(out, s.bitrate);
    for (const std::string* field : {&s.stationuuid, &s.favicon, &s.homepage, &s.group}) {
        out += '\t';
        appendEscaped(out, *field);
    }
    out += '\t';
    appendInt(out, s.playCount);
    out += '\t';
    appendSeconds(out, s.lastPlayed);
    out += '\n';
}

// The first 12 TAB-separated fields of a line and how many fields it has in all.
struct Fields {
    std::array<std::string_view, kFieldCount> field{};
    // Counts every field: a line without TAB has 1, and "a" followed by a TAB has 2, the second
    // empty.
    size_t count = 0;
};

Fields splitTabs(std::string_view line) {
    Fields fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        // Fields after the twelfth are counted but not stored, so parseStations accepts a longer
        // line and reads its first twelve.
        if (fields.count < kFieldCount)
            fields.field[fields.count] =
                line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        ++fields.count;
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

// Needs all 12 fields filled (count at least 12). f[0], the kind, is chosen by the caller and not
// read here.
Station stationFromFields(const std::array<std::string_view, kFieldCount>& f) {
    Station s;
    s.name = unescaped(f[1]);
    s.url = unescaped(f[2]);
    s.countrycode = unescaped(f[3]);
    s.tags = unescaped(f[4]);
    s.bitrate = readInt(f[5]);
    s.stationuuid = unescaped(f[6]);
    s.favicon = unescaped(f[7]);
    s.homepage = unescaped(f[8]);
    s.group = unescaped(f[9]);
    s.playCount = readInt(f[10]);
    s.lastPlayed = readSeconds(f[11]);
    return s;
}

// A list being read with the urls it holds (as written in the text being read, which outlives
// the set), so a repeated url is found without a scan.
struct UniqueList {
    std::vector<Station>& list;
    std::unordered_set<std::string_view> urls{};

    void add(std::string_view written, Station station) {
        // The url is tested before it enters the set, so a rejected line does not block a later
        // valid one, and the first line with a url wins. The key is the url as written (still
        // escaped for S and R lines). Favourites and recent have separate sets, so one url can be
        // in both lists.
        if (!isWebAddress(station.url) || !urls.insert(written).second) return;
        list.push_back(std::move(station));
    }
};

}  // namespace

std::string formatStations(const StationLists& lists) {
    std::string out;
    // A size estimate only, 64 for the header and 256 per station; longer lines just grow the
    // string.
    out.reserve(64 + (lists.favourites.size() + lists.recent.size()) * 256);
    out += kStationsFileHeader;
    out += '\n';
    for (const Station& s : lists.favourites) appendLine(out, 'S', s);
    for (const Station& s : lists.recent) appendLine(out, 'R', s);
    return out;
}

StationLists parseStations(std::string_view text) {
    StationLists lists;
    UniqueList favourites{lists.favourites}, recent{lists.recent};
    // One station per line: room for all of them at once spares the regrowth of lists and sets.
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    lists.favourites.reserve(lines);
    favourites.urls.reserve(lines);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no further '\n', the rest is the last line and is consumed whole. A final '\n'
        // leaves nothing, so no empty last line is read.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // For CRLF text the '\r' is dropped, so it does not end up in the last field.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The header starts with '#' and is skipped like any comment; its text is not checked.
        if (line.empty() || line.front() == '#') continue;
        const Fields fields = splitTabs(line);
        const auto& f = fields.field;
        // A 2-field line is the older name TAB url form. It is trimmed, not unescaped, and always
        // becomes a favourite. Lines with 3 to 11 fields, or with a kind other than S or R, are
        // dropped.
        if (fields.count == 2) {
            Station legacy;
            legacy.name = trimBlanks(f[0]);
            legacy.url = trimBlanks(f[1]);
            favourites.add(trimBlanks(f[1]), std::move(legacy));
        } else if (fields.count >= kFieldCount && (f[0] == "S" || f[0] == "R")) {
            (f[0] == "S" ? favourites : recent).add(f[2], stationFromFields(f));
        }
    }
    // The cut comes after reading, so the first kMaxRecentStations recent lines in file order are
    // kept.
    if (lists.recent.size() > kMaxRecentStations) lists.recent.resize(kMaxRecentStations);
    return lists;
}

StationsLoad loadStations(const std::filesystem::path& path) {
    StationsLoad load;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Tested before ec, so a missing path gives Missing, with empty lists and no error text,
    // whatever ec holds.
    if (status.type() == std::filesystem::file_type::not_found) return load;
    // From here each early return reports Unreadable; only a full read below changes it to Loaded.
    load.status = StationsLoad::Status::Unreadable;
    if (ec) {
        load.error = "Zugriff verweigert: " + ec.message();
        return load;
    }
    // status follows symbolic links, so a link to a regular file passes, while a directory does
    // not.
    if (status.type() != std::filesystem::file_type::regular) {
        load.error = "keine normale Datei";
        return load;
    }
    // If the size cannot be taken, the check is skipped and the ec test below reports Lesefehler.
    // The limit is passed to readFileBounded as well.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kStationsFileLimitBytes) {
        load.error = "größer als 16 MiB";
        return load;
    }
    std::string text;
    if (ec || !readFileBounded(path, kStationsFileLimitBytes, text)) {
        load.error = "Lesefehler";
        return load;
    }
    load.status = StationsLoad::Status::Loaded;
    load.lists = parseStations(text);
    return load;
}

std::string saveStations(const StationLists& lists, const std::filesystem::path& path) {
    return writeFileAtomically(path, formatStations(lists));
}

std::string keepUnreadableStations(const std::filesystem::path& path) {
    std::filesystem::path aside = path;
    aside += ".unreadable";
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link with that name counts as
    // taken. Any type but not_found stops here, because std::filesystem::rename can replace an
    // existing target.
    if (std::filesystem::symlink_status(aside, ec).type() != std::filesystem::file_type::not_found)
        return "„" + aside.filename().string() + "“ gibt es schon";
    std::filesystem::rename(path, aside, ec);
    if (ec) return "Umbenennen fehlgeschlagen: " + ec.message();
    return {};
}

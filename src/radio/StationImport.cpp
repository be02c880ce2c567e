// One parser for M3U and PLS station lists, and the M3U writer.
#include "radio/StationImport.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <unordered_set>

namespace {

// Reads M3U and PLS in one pass. A stream line takes the name of the #EXTINF line before it and is
// added at once. PLS FileN and TitleN values are gathered by entry number and added after the last
// line, in number order. One set of taken urls covers both forms, so the first appearance of a url
// wins, with M3U lines ahead of PLS entries. exportStationList writes favourites as M3U.
struct PlsEntry {
    std::string file;
    std::string title;
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        // prefix must be lower case, since only the text is folded.
        if (c != prefix[i]) return false;
    }
    return true;
}

// "File12" or "title3" (any case) as the field and its entry number; false for other keys.
bool plsKey(std::string_view key, bool& isFile, uint64_t& number) {
    std::string_view digits;
    if (startsWithNoCase(key, "file")) {
        isFile = true;
        digits = key.substr(4);
    } else if (startsWithNoCase(key, "title")) {
        isFile = false;
        digits = key.substr(5);
    } else {
        return false;
    }
    if (digits.empty()) return false;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Unsigned from_chars rejects a sign, and everything after the key word must be digits.
    // "File7" gives 7, while "File7a", "File" and numbers beyond uint64 give false.
    return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

void addStation(std::vector<Station>& out, std::unordered_set<std::string>& taken, std::string_view name,
                std::string_view url) {
    // The url enters the set only after the address test passes. An empty name falls back to the
    // url.
    if (!isWebAddress(url) || !taken.emplace(url).second) return;
    Station station;
    station.url = url;
    station.name = name.empty() ? url : name;
    out.push_back(std::move(station));
}

}  // namespace

std::vector<Station> importStationList(std::string_view text) {
    std::vector<Station> stations;
    std::map<uint64_t, PlsEntry> entries;   // by entry number: numbers may be sparse or huge
    std::unordered_set<std::string> taken;  // urls already in the result
    std::string pendingTitle;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trimBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with("#EXTINF:")) {
            const size_t comma = line.find(',');
            // The title is what follows the first comma, e.g. "#EXTINF:-1,Radio X" gives "Radio
            // X". It waits for the next web address, and comments or PLS lines in between do not
            // clear it.
            pendingTitle =
                comma == std::string_view::npos ? std::string() : std::string(trimBlanks(line.substr(comma + 1)));
            continue;
        }
        if (line.starts_with('#')) continue;
        if (isWebAddress(line)) {
            addStation(stations, taken, pendingTitle, line);
            pendingTitle.clear();
            continue;
        }
        const size_t equals = line.find('=');
        bool isFile = false;
        uint64_t number = 0;
        if (equals == std::string_view::npos || !plsKey(line.substr(0, equals), isFile, number)) continue;
        // A repeated key overwrites the earlier value. A Title without a File line leaves file
        // empty.
        PlsEntry& entry = entries[number];
        (isFile ? entry.file : entry.title) = trimBlanks(line.substr(equals + 1));
    }
    for (const auto& [number, entry] : entries) addStation(stations, taken, entry.title, entry.file);
    return stations;
}

std::string exportStationList(const std::vector<Station>& favourites) {
    std::string out = "#EXTM3U\n";
    const auto appendLine = [&out](std::string_view text) {
        // CR and LF become spaces, so a name or url cannot split its two-line pair.
        for (const char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
        out += '\n';
    };
    for (const Station& station : favourites) {
        out += "#EXTINF:-1,";
        appendLine(station.name);
        appendLine(station.url);
    }
    return out;
}

// Line-by-line reader of the changelog subset the update notice shows.
#include "update/ReleaseNotes.h"

namespace update {

namespace {

// Removes trailing blanks and '\r', so CRLF text reads like LF text.
std::string_view trimEnd(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

std::string_view trimStart(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// Leading blanks, '-' and the Unicode dashes U+2010..U+2015 and U+2212 before a release date.
std::string_view stripDashes(std::string_view text) {
    // Loops until nothing more comes off, so a mixed run of blanks and dashes such as " - – " is
    // removed entirely.
    for (;;) {
        text = trimStart(text);
        if (!text.empty() && text.front() == '-') {
            text.remove_prefix(1);
        } else if (text.size() >= 3 && uint8_t(text[0]) == 0xE2 && uint8_t(text[1]) == 0x80 &&
                   uint8_t(text[2]) >= 0x90 && uint8_t(text[2]) <= 0x95) {
            text.remove_prefix(3);
        } else if (text.substr(0, 3) == "\xE2\x88\x92") {
            text.remove_prefix(3);
        } else {
            return text;
        }
    }
}

// Drops "**" and "`", and turns "[text](target)" into "text".
std::string plainItem(std::string_view item) {
    std::string out;
    // "**" skips two characters (the ++i plus the loop's increment), and each backtick vanishes. A
    // '[' becomes link text only when "(" directly follows its first ']' and a ')' comes later;
    // "see [docs](x)!" gives "see docs!". Otherwise the '[' is copied as is.
    for (size_t i = 0; i < item.size(); ++i) {
        if (item.substr(i, 2) == "**") {
            ++i;
            continue;
        }
        if (item[i] == '`') continue;
        if (item[i] == '[') {
            const size_t close = item.find(']', i);
            if (close != std::string_view::npos && close + 1 < item.size() && item[close + 1] == '(') {
                const size_t end = item.find(')', close + 2);
                if (end != std::string_view::npos) {
                    // The link text is cleaned recursively, so "[**a**](u)" gives "a". i jumps to
                    // the ')' and the loop's increment steps past it.
                    out += plainItem(item.substr(i + 1, close - i - 1));
                    i = end;
                    continue;
                }
            }
        }
        out += item[i];
    }
    return out;
}

}  // namespace

// A single pass over the lines. Releases collect sections and sections collect items, and `item`
// points at the last item so that continuation lines can append to it.
std::vector<Release> parseChangelog(std::string_view text) {
    std::vector<Release> releases;
    std::string* item = nullptr;  // the open item, continued by lines starting with two spaces
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view raw = trimEnd(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::string_view line = trimStart(raw);

        // A continuation line must start with two raw spaces, must not be blank and must not
        // itself be a "- " item. It is joined to the open item with one space. Any other line
        // closes the open item.
        if (item && raw.substr(0, 2) == "  " && !line.empty() && line.substr(0, 2) != "- ") {
            *item += ' ';
            *item += plainItem(line);
            continue;
        }
        item = nullptr;
        if (line.substr(0, 4) == "## [") {
            const size_t close = line.find(']', 4);
            // A "## [" heading without ']' is ignored, so the sections that follow attach to the
            // previous release.
            if (close == std::string_view::npos) continue;
            releases.push_back(
                {std::string(line.substr(4, close - 4)), std::string(stripDashes(line.substr(close + 1))), {}});
        } else if (line.substr(0, 4) == "### " && !releases.empty()) {
            releases.back().sections.push_back({std::string(trimStart(line.substr(4))), {}});
        } else if (line.substr(0, 2) == "- " && !releases.empty() && !releases.back().sections.empty()) {
            auto& items = releases.back().sections.back().items;
            // An item is kept only once a release and a section exist; "- " lines before them are
            // dropped.
            items.push_back(plainItem(trimStart(line.substr(2))));
            // `item` is reset to null before any later line can add to `items`, so it names the
            // last element whenever it is used.
            item = &items.back();
        }
    }
    // Drops releases without sections, including a heading whose section lines never came.
    std::erase_if(releases, [](const Release& release) { return release.sections.empty(); });
    return releases;
}

// Releases whose version does not parse are skipped, and the changelog order is kept.
std::vector<Release> releasesNewerThan(const std::vector<Release>& releases, const Version& current) {
    std::vector<Release> newer;
    for (const Release& release : releases) {
        const std::optional<Version> version = parseVersion(release.version);
        if (version && current < *version) newer.push_back(release);
    }
    return newer;
}

}  // namespace update

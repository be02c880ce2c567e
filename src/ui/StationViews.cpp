// Filter chooser entries, matching and sizes; the station manager's filters and orders.
#include "ui/StationViews.h"

#include <algorithm>

namespace {

// Only ASCII A-Z are folded. Other bytes, including UTF-8 sequences, pass unchanged, so case is
// ignored only for ASCII letters.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// Unequal lengths fail before any characters are compared.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

std::vector<FilterEntry> countryEntries(const std::vector<Country>& countries) {
    std::vector<FilterEntry> entries;
    entries.reserve(countries.size());
    for (const Country& c : countries) entries.push_back({c.code, c.name, c.stationCount});
    return entries;
}

std::vector<FilterEntry> tagEntries(const std::vector<Tag>& tags) {
    std::vector<FilterEntry> entries;
    entries.reserve(tags.size());
    for (const Tag& t : tags) entries.push_back({t.key, t.label, t.stationCount});
    return entries;
}

// Stations without a group are skipped, and groups keep the order of their first station. [Rock,
// "", Jazz, Rock] gives Rock (2), then Jazz (1). The linear find makes the work grow with stations
// times groups.
std::vector<FilterEntry> groupEntries(const std::vector<Station>& favourites) {
    std::vector<FilterEntry> entries;
    for (const Station& s : favourites) {
        if (s.group.empty()) continue;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const FilterEntry& e) { return e.key == s.group; });
        if (it == entries.end())
            entries.push_back({s.group, s.group, 1});
        else
            ++it->count;
    }
    return entries;
}

std::string filterPreview(const std::vector<FilterEntry>& entries, std::string_view value, std::string_view allLabel) {
    // An empty value means no filter, so the "all" label is shown even if an entry has an empty
    // key.
    if (value.empty()) return std::string(allLabel);
    for (const FilterEntry& e : entries)
        if (e.key == value) return e.label;
    return std::string(value);
}

// An empty filter lets every index through. Otherwise label and key are lowered again on each call
// and searched for the lowered needle.
std::vector<size_t> matchingEntries(const std::vector<FilterEntry>& entries, std::string_view filter) {
    std::vector<size_t> out;
    const std::string needle = lowered(filter);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (needle.empty() || lowered(entries[i].label).find(needle) != std::string::npos ||
            lowered(entries[i].key).find(needle) != std::string::npos)
            out.push_back(i);
    }
    return out;
}

PopupSize filterPopupSize(float boxWidth, float scale) {
    // A box 300 wide at scale 1 gives min 300, max 300, height 420. A box 200 wide at scale 2
    // gives min 200, max 520, height 840.
    return {boxWidth, std::max(boxWidth, 260.0f * scale), 420.0f * scale};
}

// The list is split at commas and each piece is trimmed before it is compared. For "Rock, Jazz"
// and "jazz", the second piece " Jazz" trims to a match. With a trailing comma the loop ends once
// nothing is left, and an empty list gives false.
bool hasTag(std::string_view tags, std::string_view tag) {
    while (!tags.empty()) {
        const size_t comma = tags.find(',');
        if (equalsNoCase(trimBlanks(tags.substr(0, comma)), tag)) return true;
        if (comma == std::string_view::npos) break;
        tags.remove_prefix(comma + 1);
    }
    return false;
}

// All three filters must pass. The group must match exactly, including case. The country code
// ignores ASCII case, and the tag must be one of the comma-separated words. stable_sort keeps the
// stored order among ties, and Own does not sort at all.
std::vector<size_t> orderedStations(const std::vector<Station>& stations, StationOrder order,
                                    const StationFilter& filter) {
    std::vector<size_t> out;
    for (size_t i = 0; i < stations.size(); ++i) {
        const Station& s = stations[i];
        if (!filter.group.empty() && s.group != filter.group) continue;
        if (!filter.countrycode.empty() && !equalsNoCase(s.countrycode, filter.countrycode)) continue;
        if (!filter.tag.empty() && !hasTag(s.tags, filter.tag)) continue;
        out.push_back(i);
    }
    const auto by = [&](auto less) {
        std::stable_sort(out.begin(), out.end(), [&](size_t a, size_t b) { return less(stations[a], stations[b]); });
    };
    switch (order) {
        case StationOrder::Name:
            by([](const Station& a, const Station& b) { return lowered(a.name) < lowered(b.name); });
            break;
        case StationOrder::LastPlayed:
            by([](const Station& a, const Station& b) { return a.lastPlayed > b.lastPlayed; });
            break;
        case StationOrder::MostPlayed:
            by([](const Station& a, const Station& b) { return a.playCount > b.playCount; });
            break;
        case StationOrder::Own:
            break;
    }
    return out;
}

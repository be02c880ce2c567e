// What the radio panel and the station manager show, as pure functions: the entries of a filter
// chooser and which of them match the typed text, the chooser's preview and popup size, and the
// favourites filtered and put in one of the manager's four orders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "radio/DirectoryData.h"
#include "radio/Station.h"

struct FilterEntry {
    std::string key;    // the value picking it sets
    std::string label;  // as shown
    int count = 0;      // stations; shown as "%s  (%d)" when at least 1
};

std::vector<FilterEntry> countryEntries(const std::vector<Country>& countries);
std::vector<FilterEntry> tagEntries(const std::vector<Tag>& tags);
// The favourites' groups in order of first use, each with the number of its stations.
std::vector<FilterEntry> groupEntries(const std::vector<Station>& favourites);

// The label of the first entry whose key is `value`, `allLabel` for an empty value, else the
// value itself.
std::string filterPreview(const std::vector<FilterEntry>& entries, std::string_view value, std::string_view allLabel);
// Indices of the entries whose label or key contains `filter`, both compared in lower case.
std::vector<size_t> matchingEntries(const std::vector<FilterEntry>& entries, std::string_view filter);

struct PopupSize {
    float minWidth = 0, maxWidth = 0, maxHeight = 0;
};
// At least the box's width, at most max(width, 260 · scale) wide and 420 · scale high.
PopupSize filterPopupSize(float boxWidth, float scale);

enum class StationOrder { Own = 0, Name = 1, LastPlayed = 2, MostPlayed = 3 };

struct StationFilter {
    std::string group{};        // empty = every group
    std::string countrycode{};  // empty = every country
    std::string tag{};          // a word of the station's tags, empty = every genre
};

// Indices into `stations` of those the filter lets through, in the chosen order (ties keep the
// stored order).
std::vector<size_t> orderedStations(const std::vector<Station>& stations, StationOrder order,
                                    const StationFilter& filter);

// True when the comma-separated `tags` hold `tag` (ASCII case ignored, blanks around words too).
bool hasTag(std::string_view tags, std::string_view tag);

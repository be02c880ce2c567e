// The station directory's requests and answers as pure functions: the search query, the station,
// country and tag lists taken from its JSON, and the built-in countries and tags shown before
// (or instead of) the downloaded ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "radio/Station.h"

struct SearchFilter {
    std::string name{};         // part of the station name; trimmed before sending
    std::string countrycode{};  // two letters, empty = any
    std::string tag{};          // genre word, empty = any
    int bitrateMin = 0;         // kbit/s, 0 = any
    int order = 0;              // 0 most clicked, 1 by name, 2 highest bitrate
    bool operator==(const SearchFilter&) const = default;
};

struct Country {
    std::string code;  // two upper-case letters
    std::string name;
    int stationCount = 0;  // 0 for the built-in entries
};

struct Tag {
    std::string key;    // lower-case word as the directory uses it
    std::string label;  // the key with its first letter upper-cased
    int stationCount = 0;
};

// "/json/stations/search?codec=MP3&hidebroken=true&limit=120" with the order and the filters.
std::string searchPath(const SearchFilter& filter);
inline constexpr std::string_view kCountriesPath = "/json/countries?hidebroken=true";
inline constexpr std::string_view kTagsPath = "/json/tags?order=stationcount&reverse=true&limit=400&hidebroken=true";
// The directory's click counter for a station id.
std::string clickPath(std::string_view stationuuid);

// MP3 stations of a search answer (a JSON array), one per url; empty for anything else.
std::vector<Station> parseSearchResults(std::string_view json);
// Countries with at least 5 stations (repeated codes added up), DE, AT and CH first, then by
// name; with `german` the names of the built-in table where it has the code.
std::vector<Country> parseCountries(std::string_view json, bool german);
// At most 150 genre words with at least 30 stations, the most used ones, sorted by key.
std::vector<Tag> parseTags(std::string_view json);

std::vector<Country> builtInCountries(bool german);
std::vector<Tag> builtInTags();

// The station record shared by directory results, favourites and recently heard stations, and
// the lists the media controller keeps. The url is a station's identity within a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Station {
    std::string name;         // display name, trimmed
    std::string url;          // stream or playlist address, "http://" or "https://"
    std::string countrycode;  // ISO 3166-1 alpha-2 code from the directory
    std::string tags;         // comma-separated genre words from the directory
    int32_t bitrate = 0;      // kbit/s, 0 when unknown
    std::string stationuuid;  // the directory's id, empty for stations from elsewhere
    std::string favicon;      // address of the station logo
    std::string homepage;     // station web page
    std::string group;        // user-chosen group of a favourite, empty = none
    int32_t playCount = 0;    // how often the station was started
    double lastPlayed = 0;    // last start, seconds since 1970-01-01 UTC

    bool operator==(const Station&) const = default;
};

struct StationLists {
    std::vector<Station> favourites;  // in the user's order
    std::vector<Station> recent;      // most recent first, at most kMaxRecentStations
    bool operator==(const StationLists&) const = default;
};

inline constexpr size_t kMaxRecentStations = 20;

// True when the address starts with "http://" or "https://" (case-sensitive, as stored).
bool isWebAddress(std::string_view url);
// The text without leading and trailing blanks, tabs, CR and LF.
std::string_view trimBlanks(std::string_view text);
// Index of the station with this url, or the list's size when there is none.
size_t findStation(const std::vector<Station>& list, std::string_view url);

// Fuzzes the extraction of stations, countries and genres from directory answers: stations are
// http(s) with a trimmed, non-empty name and unique addresses; countries have two upper-case
// letters and at least 5 stations; at most 150 genres, sorted, none of them excluded words.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "radio/DirectoryData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<Station> stations = parseSearchResults(text);
    for (size_t i = 0; i < stations.size(); ++i) {
        if (!isWebAddress(stations[i].url) || stations[i].name.empty() ||
            trimBlanks(stations[i].name) != stations[i].name)
            __builtin_trap();
        for (size_t j = 0; j < i; ++j)
            if (stations[j].url == stations[i].url) __builtin_trap();
    }
    for (const bool german : {false, true}) {
        for (const Country& c : parseCountries(text, german)) {
            if (c.code.size() != 2 || c.code[0] < 'A' || c.code[0] > 'Z' || c.code[1] < 'A' || c.code[1] > 'Z' ||
                c.stationCount < 5 || c.name.empty())
                __builtin_trap();
        }
    }
    const std::vector<Tag> tags = parseTags(text);
    if (tags.size() > 150) __builtin_trap();
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].key.size() < 3 || tags[i].key.size() > 24 || tags[i].stationCount < 30 || tags[i].key == "radio")
            __builtin_trap();
        if (i > 0 && !(tags[i - 1].key < tags[i].key)) __builtin_trap();
    }
    return 0;
}

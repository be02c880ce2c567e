// Small helpers over station records.
#include "radio/Station.h"

bool isWebAddress(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

std::string_view trimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    // find_last_not_of cannot return npos once a non-blank was found. For "  ab " first is 2 and
    // last is 3, which gives "ab".
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A linear scan for the exact url, in which the first match wins among duplicates.
size_t findStation(const std::vector<Station>& list, std::string_view url) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].url == url) return i;
    return list.size();
}

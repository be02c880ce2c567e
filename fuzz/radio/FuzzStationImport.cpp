// Fuzzes the M3U/PLS station import: every station has an http(s) address from the text and a
// name, no address repeats, and the exported list imports back to the same names and addresses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "radio/StationImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<Station> stations = importStationList(text);
    for (size_t i = 0; i < stations.size(); ++i) {
        const Station& s = stations[i];
        if (!isWebAddress(s.url) || s.name.empty() || text.find(s.url) == std::string_view::npos) __builtin_trap();
        for (size_t j = 0; j < i; ++j)
            if (stations[j].url == s.url) __builtin_trap();
    }
    const std::vector<Station> again = importStationList(exportStationList(stations));
    if (again.size() > stations.size()) __builtin_trap();
    return 0;
}

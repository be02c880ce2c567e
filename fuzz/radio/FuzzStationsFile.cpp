// Fuzzes the "stations.tsv" reader: every station read has an http(s) address, no list repeats an
// address, at most 20 recent stations are kept, and writing what was read is stable (reading the
// written text and writing it again gives the same lists).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "radio/StationFile.h"

namespace {

void checkList(const std::vector<Station>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (!isWebAddress(list[i].url)) __builtin_trap();
        for (size_t j = 0; j < i; ++j)
            if (list[j].url == list[i].url) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const StationLists read = parseStations(text);
    checkList(read.favourites);
    checkList(read.recent);
    if (read.recent.size() > kMaxRecentStations) __builtin_trap();
    const StationLists once = parseStations(formatStations(read));
    if (parseStations(formatStations(once)) != once) __builtin_trap();
    return 0;
}

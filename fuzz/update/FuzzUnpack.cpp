// Fuzzes the update unpacker: the first byte picks how much of the rest serves as the old file
// (the patch prefix); whatever the frame, the output stays within its bound or is empty.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "update/Unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    const size_t prefixBytes = std::min<size_t>(rest.size(), size_t(data[0]) * 16);
    constexpr uint64_t kBound = 1 << 20;
    std::vector<uint8_t> out;
    const std::string error = update::unpackFrame(rest.subspan(prefixBytes), rest.first(prefixBytes), kBound, out);
    if (out.size() > kBound || (!error.empty() && !out.empty())) __builtin_trap();
    return 0;
}

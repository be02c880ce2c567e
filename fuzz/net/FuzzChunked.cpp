// Fuzzes the LAN client's answer parsing: chunked decoding never reads past the data, never
// grows the body beyond the input, and the status/body split stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/Lan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    if (net::decodeChunkedBody(raw).size() > size) __builtin_trap();
    const net::LanResponse response = net::parseLanResponse(raw);
    if (response.body.size() > size || response.status < 0) __builtin_trap();
    return 0;
}

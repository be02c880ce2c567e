// Fuzzes the activation message decoder: any bytes, and every decoded path list must encode back
// to exactly the bytes it came from.
#include <cstdint>
#include <string_view>

#include "platform/ActivationMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ActivationDecode decoded = decodeActivation(bytes);
    if (decoded.state == ActivationDecode::State::Paths) {
        if (decoded.paths.empty() || decoded.paths.size() > kMaxHandedPaths) __builtin_trap();
        if (encodeActivation(decoded.paths) != bytes.substr(0, decoded.consumed)) __builtin_trap();
    }
    return 0;
}

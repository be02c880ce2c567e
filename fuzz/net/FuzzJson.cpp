// Fuzzes the JSON reader: any bytes must parse or fail without reading outside the input, and
// every string in an accepted document must survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/Json.h"

namespace {

void walk(const net::JsonValue& value, int depth) {
    if (depth > 70) __builtin_trap();  // deeper than the reader allows
    if (value.kind() == net::JsonKind::String) {
        std::string written;
        net::appendJsonString(written, value.text());
        const auto reread = net::parseJson(written);
        if (!reread || reread->text() != value.text()) __builtin_trap();
    }
    for (const net::JsonValue& item : value.items()) walk(item, depth + 1);
    for (const net::JsonMember& member : value.members()) {
        if (net::find(value, member.key) == nullptr) __builtin_trap();
        walk(member.value, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto value = net::parseJson(text)) walk(*value, 0);
    return 0;
}

// Feeds arbitrary bytes to parseSettings: it must not crash, every value must lie within its
// range, and writing the record and reading it back must give the same record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

template <class Value>
void requireInRange(const Value& value, const SettingsKey& key) {
    if constexpr (std::is_arithmetic_v<Value>) {
        if constexpr (!std::is_same_v<Value, bool>) {
            require(!std::isnan(double(value)));
            if (key.rule == SettingsRule::Range) require(double(value) >= key.min && double(value) <= key.max);
        }
    } else if constexpr (!std::is_same_v<Value, std::string>) {
        for (float component : value) {
            require(std::isfinite(component));
            if (key.rule == SettingsRule::Range) require(component >= key.min && component <= key.max);
        }
    }
}

// What writing and reading back does to a string: line breaks become spaces, and the value is
// trimmed of spaces and tabs again.
void asReadBack(std::string& value) {
    for (char& c : value) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    size_t start = value.find_first_not_of(" \t");
    if (start == std::string::npos) {
        value.clear();
        return;
    }
    value = value.substr(start, value.find_last_not_of(" \t") - start + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Settings parsed = parseSettings(std::string_view(reinterpret_cast<const char*>(data), size));

    for (const SettingsKey& key : settingsKeys()) {
        std::visit([&](auto member) { requireInRange(parsed.*member, key); }, key.field);
    }
    Settings clampedAgain = parsed;
    clampSettings(clampedAgain);
    require(clampedAgain == parsed);

    Settings expected = parsed;
    for (const SettingsKey& key : settingsKeys()) {
        if (auto member = std::get_if<std::string Settings::*>(&key.field)) asReadBack(expected.**member);
    }
    clampSettings(expected);
    require(parseSettings(formatSettings(parsed)) == expected);
    return 0;
}

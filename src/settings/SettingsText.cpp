// Reading and writing the text of "settings.ini": line splitting, the value syntax of each field
// type, and the written form (numbers in the "C" locale, floats in their shortest exact form).
#include <charconv>
#include <cmath>
#include <type_traits>

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

namespace {

constexpr std::string_view kHeaderLine = "# Pulsoria Einstellungen";

std::string_view trimLeft(std::string_view text, std::string_view chars) {
    size_t start = text.find_first_not_of(chars);
    return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

std::string_view trimRight(std::string_view text, std::string_view chars) {
    size_t end = text.find_last_not_of(chars);
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view trim(std::string_view text, std::string_view chars) {
    return trimRight(trimLeft(text, chars), chars);
}

// ---- reading values: each returns false and leaves `out` alone when the text does not parse ----

bool readValue(std::string_view text, bool& out) {
    if (text == "1" || text == "true") {
        out = true;
        return true;
    }
    if (text == "0" || text == "false") {
        out = false;
        return true;
    }
    return false;
}

// Integers, floats and doubles: std::from_chars never depends on the user's locale; the whole text
// must be consumed and the number must be finite.
template <class Number>
requires std::is_arithmetic_v<Number>
bool readValue(std::string_view text, Number& out) {
    if (text.empty()) return false;
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    if constexpr (std::is_floating_point_v<Number>) {
        if (!std::isfinite(value)) return false;
    }
    out = value;
    return true;
}

// Exactly N floats separated by ","; each piece is trimmed of spaces, tabs and CR.
template <size_t N>
bool readValue(std::string_view text, std::array<float, N>& out) {
    std::array<float, N> values{};
    for (size_t i = 0; i < N; ++i) {
        size_t comma = text.find(',');
        bool last = i + 1 == N;
        if (last != (comma == std::string_view::npos)) return false;  // too few or too many pieces
        std::string_view piece = last ? text : text.substr(0, comma);
        if (!readValue(trim(piece, " \t\r"), values[i])) return false;
        if (!last) text.remove_prefix(comma + 1);
    }
    out = values;
    return true;
}

bool readValue(std::string_view text, std::string& out) {
    out.assign(text);
    return true;
}

// ---- writing values ----

void writeValue(std::string& out, bool value) {
    out += value ? "true" : "false";
}

// Integers in decimal; floats and doubles in the shortest form that reads back to the same value.
template <class Number>
requires std::is_arithmetic_v<Number>
void writeValue(std::string& out, Number value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;  // 64 characters hold any int, float or double
    out.append(buffer, end);
}

template <size_t N>
void writeValue(std::string& out, const std::array<float, N>& values) {
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) out += ',';
        writeValue(out, values[i]);
    }
}

// A line break inside a string would split the line; it is written as a space.
void writeValue(std::string& out, const std::string& value) {
    for (char c : value) out += (c == '\r' || c == '\n') ? ' ' : c;
}

void applyLine(Settings& settings, std::string_view line) {
    line = trimRight(trimLeft(line, " \t"), " \t\r\n");
    if (line.empty() || line.front() == '#') return;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const SettingsKey* key = findSettingsKey(trim(line.substr(0, equals), " \t"));
    if (!key) return;
    std::string_view value = trim(line.substr(equals + 1), " \t");
    std::visit([&](auto member) { readValue(value, settings.*member); }, key->field);
}

}  // namespace

Settings parseSettings(std::string_view text) {
    Settings settings;
    while (!text.empty()) {
        size_t lineEnd = text.find('\n');
        applyLine(settings, text.substr(0, lineEnd));
        if (lineEnd == std::string_view::npos) break;
        text.remove_prefix(lineEnd + 1);
    }
    clampSettings(settings);
    return settings;
}

std::string formatSettings(const Settings& settings) {
    std::string out;
    out.reserve(4096);
    out += kHeaderLine;
    out += '\n';
    for (const SettingsKey& key : settingsKeys()) {
        out += key.name;
        out += '=';
        std::visit([&](auto member) { writeValue(out, settings.*member); }, key.field);
        out += '\n';
    }
    return out;
}

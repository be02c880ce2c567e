// Building JSON lines for the inspector's output: one object per line, keys in call order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/Json.h"

class JsonLine {
public:
    JsonLine& add(std::string_view key, std::string_view text);
    JsonLine& add(std::string_view key, const char* text) { return add(key, std::string_view(text)); }
    JsonLine& add(std::string_view key, double number);
    JsonLine& add(std::string_view key, int64_t number);
    JsonLine& add(std::string_view key, int number) { return add(key, int64_t(number)); }
    JsonLine& add(std::string_view key, uint64_t number) { return add(key, int64_t(number)); }
    JsonLine& add(std::string_view key, uint32_t number) { return add(key, int64_t(number)); }
    JsonLine& add(std::string_view key, bool value);
    JsonLine& addRaw(std::string_view key, std::string_view json);  // an already encoded value
    std::string str() const { return text_ + "}"; }

private:
    void key(std::string_view name);
    std::string text_ = "{";
};

// Shortest text that reads back as the same double; non-finite numbers become null.
std::string jsonNumber(double value);
// A parsed value written back compactly (members in document order, duplicates kept).
void appendJsonValue(std::string& out, const net::JsonValue& value);

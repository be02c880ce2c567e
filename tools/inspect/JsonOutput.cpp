// JSON text for the inspector's output.
#include "JsonOutput.h"

#include <charconv>
#include <cmath>

// std::to_chars without a format gives the shortest text that reads back to the same double, which
// fits in 32 chars. JSON has no NaN or infinity, so those become null.
std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// text_ starts as "{", so a size above 1 means a member is already present. After add("t", 1)
// text_ is {"t":1, and the next key is prefixed with a comma.
void JsonLine::key(std::string_view name) {
    if (text_.size() > 1) text_ += ',';
    net::appendJsonString(text_, name);
    text_ += ':';
}

JsonLine& JsonLine::add(std::string_view name, std::string_view text) {
    key(name);
    net::appendJsonString(text_, text);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, double number) {
    key(name);
    text_ += jsonNumber(number);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, int64_t number) {
    key(name);
    text_ += std::to_string(number);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, bool value) {
    key(name);
    text_ += value ? "true" : "false";
    return *this;
}

// The value is copied in unchecked, so the caller must pass well-formed JSON.
JsonLine& JsonLine::addRaw(std::string_view name, std::string_view json) {
    key(name);
    text_ += json;
    return *this;
}

// Recurses once per nesting level of the parsed value, so output depth follows the input document.
void appendJsonValue(std::string& out, const net::JsonValue& value) {
    switch (value.kind()) {
        case net::JsonKind::Null:
            out += "null";
            break;
        case net::JsonKind::Bool:
            out += value.boolean() ? "true" : "false";
            break;
        case net::JsonKind::Number:
            out += jsonNumber(value.number());
            break;
        case net::JsonKind::String:
            net::appendJsonString(out, value.text());
            break;
        case net::JsonKind::Array: {
            out += '[';
            bool first = true;
            for (const net::JsonValue& item : value.items()) {
                if (!first) out += ',';
                first = false;
                appendJsonValue(out, item);
            }
            out += ']';
            break;
        }
        case net::JsonKind::Object: {
            out += '{';
            bool first = true;
            for (const net::JsonMember& member : value.members()) {
                if (!first) out += ',';
                first = false;
                net::appendJsonString(out, member.key);
                out += ':';
                appendJsonValue(out, member.value);
            }
            out += '}';
            break;
        }
    }
}

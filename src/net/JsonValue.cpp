// Accessors and lookups of the JSON value tree, and the JSON string writer.
#include <cstdio>

#include "net/Json.h"

namespace net {

bool JsonValue::boolean() const {
    // get_if yields null for a node of another kind, which selects the fallback; the other
    // accessors work the same way.
    const bool* value = std::get_if<bool>(&data_);
    return value ? *value : false;
}

double JsonValue::number() const {
    const double* value = std::get_if<double>(&data_);
    return value ? *value : 0.0;
}

const std::string& JsonValue::text() const {
    // A static empty string gives non-string nodes a reference that stays valid for the program's
    // life.
    static const std::string empty;
    const std::string* value = std::get_if<std::string>(&data_);
    return value ? *value : empty;
}

std::span<const JsonValue> JsonValue::items() const {
    const auto* value = std::get_if<std::vector<JsonValue>>(&data_);
    return value ? std::span<const JsonValue>(*value) : std::span<const JsonValue>();
}

std::span<const JsonMember> JsonValue::members() const {
    const auto* value = std::get_if<std::vector<JsonMember>>(&data_);
    return value ? std::span<const JsonMember>(*value) : std::span<const JsonMember>();
}

const JsonValue* find(const JsonValue& object, std::string_view key) {
    // Linear scan in document order that stops at the first matching key; a non-object has no
    // members, so it gives null.
    for (const JsonMember& member : object.members())
        if (member.key == key) return &member.value;
    return nullptr;
}

std::string getString(const JsonValue& object, std::string_view key, std::string_view fallback) {
    const JsonValue* value = find(object, key);
    // Only the first member with the key is checked, so for {"a":1,"a":"x"} the fallback comes
    // back.
    if (!value || value->kind() != JsonKind::String) return std::string(fallback);
    return value->text();
}

double getNumber(const JsonValue& object, std::string_view key, double fallback) {
    const JsonValue* value = find(object, key);
    if (!value || value->kind() != JsonKind::Number) return fallback;
    return value->number();
}

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // The byte is compared as unsigned, so UTF-8 bytes of 128 and above, which are
                // negative where char is signed, pass through unchanged.
                if (static_cast<unsigned char>(c) < 32) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace net

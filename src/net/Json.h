// JSON reader and writer shared by every network feature: a compact value tree, a strict parser
// for received documents, lookups with defaults, and the one string-quoting routine writers use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace net {

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

struct JsonMember;

// One node of a parsed document. Children are owned by value; an object keeps its members in
// document order, duplicates included. Only the alternative of the node's kind is stored, and
// containers are sized exactly, so a document costs a small multiple of its text.
class JsonValue {
public:
    // Defined below, where JsonMember is complete (clang instantiates the variant eagerly).
    JsonValue();  // Null
    explicit JsonValue(bool value);
    explicit JsonValue(double value);
    explicit JsonValue(std::string text);
    explicit JsonValue(std::vector<JsonValue> items);
    explicit JsonValue(std::vector<JsonMember> members);

    JsonKind kind() const { return static_cast<JsonKind>(data_.index()); }
    bool isNull() const { return kind() == JsonKind::Null; }

    // Each accessor gives its kind's value, or false / 0 / empty for a node of another kind.
    bool boolean() const;
    double number() const;
    const std::string& text() const;
    std::span<const JsonValue> items() const;
    std::span<const JsonMember> members() const;

private:
    std::variant<std::monostate, bool, double, std::string, std::vector<JsonValue>, std::vector<JsonMember>> data_;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

inline JsonValue::JsonValue() = default;
inline JsonValue::JsonValue(bool value) : data_(value) {}
inline JsonValue::JsonValue(double value) : data_(value) {}
inline JsonValue::JsonValue(std::string text) : data_(std::move(text)) {}
inline JsonValue::JsonValue(std::vector<JsonValue> items) : data_(std::move(items)) {}
inline JsonValue::JsonValue(std::vector<JsonMember> members) : data_(std::move(members)) {}

// Parses a whole document: exactly one value, optionally surrounded by blank, tab, CR and LF.
// Empty result for anything else; never throws for bad input and never reads outside `text`.
// Containers nest at most 65 deep.
std::optional<JsonValue> parseJson(std::string_view text);

// Lookups on an Object by exact key; the first member with the key wins. A non-object, a
// missing member and a first member of another kind all give the fallback (or null).
const JsonValue* find(const JsonValue& object, std::string_view key);
std::string getString(const JsonValue& object, std::string_view key, std::string_view fallback = {});
double getNumber(const JsonValue& object, std::string_view key, double fallback = 0.0);

// Appends `text` as one quoted JSON string literal. Tab, LF and CR become \t \n \r, quote and
// backslash are escaped, other bytes below 32 become \u00XX; everything else (UTF-8, 127, the
// solidus) passes unchanged.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace net

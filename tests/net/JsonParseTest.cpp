// The strict JSON reader: every rule of its grammar accepted once and refused once, the edge
// cases that callers rely on, the shape of the tree and the lookups.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "net/Json.h"

using net::JsonKind;
using net::JsonValue;
using net::parseJson;

namespace {

// rule names the case in failure traces; text is a std::string so cases can hold an embedded NUL
// or be built at run time; accepted is the expected has_value of parseJson.
struct GrammarCase {
    const char* rule;
    std::string text;
    bool accepted;
};

// Wraps inner in depth copies of open and close, e.g. nested(2, "[", "1", "]") gives "[[1]]".
std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(JsonGrammar, AcceptsAndRefusesEachRule) {
    using namespace std::string_literals;
    // Each grammar rule appears at least once accepted and once refused, grouped by rule.
    const GrammarCase cases[] = {
        // whitespace is exactly blank, tab, LF and CR
        {"whitespace set", " \t\r\n1 \t\r\n", true},
        {"form feed is not whitespace", "\f1", false},
        {"vertical tab is not whitespace", "1\v", false},
        {"no-break space is not whitespace",
         "\xC2\xA0"
         "1",
         false},
        {"whitespace only", " \t ", false},
        {"empty text", "", false},
        // literals compare only their word; the enclosing rule judges what follows
        {"true", "true", true},
        {"false", " false ", true},
        {"null", "null", true},
        {"literals in an array", "[true,false,null]", true},
        {"capitalised literal", "True", false},
        {"cut literal", "tru", false},
        {"cut null", "nul", false},
        {"literal with trailing letters", "truex", false},
        {"literal with trailing letters in array", "[nullx]", false},
        // numbers: the longest run of +-0123456789.eE, converted whole, finite
        {"zero", "0", true},
        {"negative zero", "-0", true},
        {"fraction and exponent", "-1.5e-3", true},
        {"upper-case exponent with sign", "1E+2", true},
        {"leading plus", "+1", true},
        {"leading zeros", "00012", true},
        {"leading point", ".5", true},
        {"trailing point", "5.", true},
        {"tiny underflows to a finite value", "1e-400", true},
        {"long run", "1" + std::string(70, '0'), true},
        {"lone minus", "-", false},
        {"two points", "1.2.3", false},
        {"exponent without digits", "1e", false},
        {"exponent only", "e5", false},
        {"double minus", "--1", false},
        {"minus inside", "1-2", false},
        {"hex digits", "0x10", false},
        {"infinity word", "Infinity", false},
        {"nan word", "NaN", false},
        {"too large for a double", "1e400", false},
        {"too many digits for a double", std::string(400, '9'), false},
        // strings and escapes
        {"empty string", "\"\"", true},
        {"every simple escape", R"("\"\\\/\b\f\n\r\t")", true},
        {"unicode escape, lower case", R"("\u00e9")", true},
        {"unicode escape, upper case", R"("\u00E9")", true},
        {"surrogate pair", R"("\uD83D\uDE00")", true},
        {"lone high surrogate before a letter", R"("\uD83Dx")", true},
        {"lone low surrogate", R"("\uDE00")", true},
        {"raw control byte",
         "\"a\x01"
         "b\"",
         true},
        {"invalid UTF-8 taken over", "\"\xFF\xFE\"", true},
        {"unknown escape", R"("\x41")", false},
        {"unicode escape with two digits", R"("\u12")", false},
        {"unicode escape cut by the end", R"("\u12)", false},
        {"unicode escape with a non-hex digit", R"("\u12G4")", false},
        {"high surrogate then a non-low escape", R"("\uD83D\u0041")", false},
        {"high surrogate then a cut escape", R"("\uD83D\uDE")", false},
        {"unclosed string", "\"abc", false},
        {"backslash at the end", "\"\\", false},
        // containers
        {"empty array", "[]", true},
        {"empty object", "{}", true},
        {"nested", R"({"a":{"b":[1,{"c":null}]},"d":[]})", true},
        {"spaces everywhere", " { \"a\" : [ 1 , 2 ] , \"b\" : { } } ", true},
        {"unclosed array", "[1", false},
        {"unclosed object", "{\"a\":1", false},
        {"closing bracket alone", "]", false},
        {"missing comma", "[1 2]", false},
        {"missing colon", "{\"a\" 1}", false},
        {"unquoted key", "{a:1}", false},
        {"number key", "{1:2}", false},
        {"missing value", "{\"a\":}", false},
        {"leading comma", "[,1]", false},
        {"double comma", "[1,,2]", false},
        {"comma only", "{,}", false},
        {"trailing comma in array", "[1,2,]", false},
        {"trailing comma in object", "{\"a\":1,}", false},
        {"members without comma", "{\"a\":1 \"b\":2}", false},
        {"wrong closer", "[1}", false},
        // nesting depth: at most 65 containers
        {"65 nested arrays", nested(65, "[", "", "]"), true},
        {"66 nested arrays", nested(66, "[", "", "]"), false},
        {"65 nested objects", nested(64, "{\"k\":", "{}", "}"), true},
        {"66 nested objects", nested(65, "{\"k\":", "{}", "}"), false},
        {"a value inside 64 arrays", nested(64, "[", "1", "]"), true},
        // only whitespace after the top-level value
        {"surrounded by blanks", "  {}  ", true},
        {"blank and a letter after", "{} x", false},
        {"two values", "1 2", false},
        {"extra closer", "{}}", false},
        {"two strings", "\"a\"\"b\"", false},
        {"NUL after the value", "null\0"s, false},
    };
    // SCOPED_TRACE labels each failure with its rule, so the loop keeps going and reports every
    // case that failed.
    for (const GrammarCase& c : cases) {
        SCOPED_TRACE(c.rule);
        // Only acceptance is checked here; the values come from the tests below.
        EXPECT_EQ(parseJson(c.text).has_value(), c.accepted);
    }
}

// EXPECT_EQ compares the doubles exactly, so each text must round to the same nearest double the
// literal gives.
TEST(JsonValues, NumbersConvertExactly) {
    const std::pair<const char*, double> cases[] = {{"01", 1.0},
                                                    {"-0", -0.0},
                                                    {"+1", 1.0},
                                                    {"123456789012345", 123456789012345.0},
                                                    {"1234567890123456789", 1234567890123456789.0},
                                                    {"-2.5E3", -2500.0},
                                                    {".5", 0.5},
                                                    {"1e-400", 0.0},
                                                    {"0.1", 0.1},
                                                    {"-9007199254740993", -9007199254740992.0}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto value = parseJson(text);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->kind(), JsonKind::Number);
        EXPECT_EQ(value->number(), expected);
        // -0.0 == 0.0 holds, so only signbit shows that "-0" keeps its sign.
        EXPECT_EQ(std::signbit(value->number()), std::signbit(expected));
    }
}

TEST(JsonValues, StringsResolveEscapesToUtf8) {
    const std::pair<const char*, std::string> cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uD83Dx")", "\xED\xA0\xBDx"},
        {R"("\uDE00")", "\xED\xB8\x80"},
        {R"("\u0000")", std::string(1, '\0')},
        {"\"a\x01\xFF\"", "a\x01\xFF"},
        {R"("plain text without escapes")", "plain text without escapes"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto value = parseJson(text);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->kind(), JsonKind::String);
        EXPECT_EQ(value->text(), expected);
    }
}

TEST(JsonValues, TreeKeepsKindsAndDocumentOrder) {
    // The key "z" appears twice on purpose, to check that duplicates are kept rather than merged.
    const auto root = parseJson(R"({"z":[true,false,null,1.5,"s",[],{}],"a":{"k":"v"},"z":0})");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->kind(), JsonKind::Object);
    // Three members, not two: a duplicate key is kept as a separate member in document order.
    ASSERT_EQ(root->members().size(), 3u);
    EXPECT_EQ(root->members()[0].key, "z");
    EXPECT_EQ(root->members()[1].key, "a");
    EXPECT_EQ(root->members()[2].key, "z");

    const auto items = root->members()[0].value.items();
    ASSERT_EQ(items.size(), 7u);
    const JsonKind kinds[] = {JsonKind::Bool,   JsonKind::Bool,  JsonKind::Null,  JsonKind::Number,
                              JsonKind::String, JsonKind::Array, JsonKind::Object};
    // The << i names the position that failed among the seven items.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].kind(), kinds[i]) << i;
    EXPECT_TRUE(items[0].boolean());
    EXPECT_FALSE(items[1].boolean());
    EXPECT_EQ(items[3].number(), 1.5);
    EXPECT_EQ(items[4].text(), "s");
    // Accessors of another kind give neutral values rather than failing.
    EXPECT_EQ(items[4].number(), 0.0);
    // A Number gives an empty text, and a String gives no items.
    EXPECT_TRUE(items[3].text().empty());
    EXPECT_TRUE(items[4].items().empty());
}

TEST(JsonLookups, FirstMemberWinsAndWrongKindsFallBack) {
    // Every key used below is duplicated or of a chosen kind, so each lookup checks one rule.
    const auto root = parseJson(R"({"name":"first","name":"second","n":3,"n":4,"s":"7","x":null,"o":{"i":1}})");
    ASSERT_TRUE(root);
    // Lookups take the first member with the key, so "first" and 3 win over the later duplicates.
    EXPECT_EQ(net::getString(*root, "name", "-"), "first");
    EXPECT_EQ(net::getNumber(*root, "n", -1), 3.0);
    // A member of the wrong kind gives the fallback; no conversion from "7" to 7 takes place.
    EXPECT_EQ(net::getNumber(*root, "s", -1), -1.0);  // a String is not a Number
    EXPECT_EQ(net::getString(*root, "n", "fallback"), "fallback");
    EXPECT_EQ(net::getString(*root, "missing", "fallback"), "fallback");
    EXPECT_EQ(net::getString(*root, "NAME", "case"), "case");  // keys compare byte for byte
    // find returns a pointer to a Null member, so a present null and a missing key stay apart.
    ASSERT_NE(net::find(*root, "x"), nullptr);
    EXPECT_TRUE(net::find(*root, "x")->isNull());
    ASSERT_NE(net::find(*root, "o"), nullptr);
    // getNumber with no fallback argument reads the nested object once find has returned it.
    EXPECT_EQ(net::getNumber(*net::find(*root, "o"), "i"), 1.0);
    EXPECT_EQ(net::find(*root, "i"), nullptr);  // no search into nested objects

    // Top-level array whose only element holds the key, to show that lookups do not step into
    // arrays.
    const auto array = parseJson(R"([{"name":"x"}])");
    ASSERT_TRUE(array);
    EXPECT_EQ(net::find(*array, "name"), nullptr);  // lookups work on objects only
    EXPECT_EQ(net::getString(*array, "name", "none"), "none");
}

}  // namespace

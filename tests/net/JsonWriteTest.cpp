// appendJsonString: the escapes it writes, and that the reader gives back what was written.
#include <string>

#include <gtest/gtest.h>

#include "net/Json.h"

namespace {

TEST(JsonWrite, EscapesExactlyTheSpecialBytes) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"tab\tlf\ncr\r", R"("tab\tlf\ncr\r")"},
        {"quote\" backslash\\", R"("quote\" backslash\\")"},
        {"\x01", R"("\u0001")"},
        {"\x08\x0C\x1F", R"("\u0008\u000c\u001f")"},
        {"nul\0end"s, R"("nul\u0000end")"},
        {"/ stays", R"("/ stays")"},
        {"\x7F", "\"\x7F\""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
    };
    for (const auto& [text, expected] : cases) {
        std::string out = "prefix:";
        net::appendJsonString(out, text);
        EXPECT_EQ(out, "prefix:" + expected);
    }
}

// Every byte value from 0 to 255, including NUL and bytes that are not valid UTF-8, must come back
// unchanged after writing and reading.
TEST(JsonWrite, ReaderGivesBackEveryByte) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    std::string document;
    net::appendJsonString(document, all);
    const auto value = net::parseJson(document);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), all);
}

}  // namespace

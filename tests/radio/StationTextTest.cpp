// Texts a station sends: strict UTF-8 is kept, anything else is read as ISO 8859-1, long texts are
// shortened on character boundaries, and format characters stay plain text.
#include <string>

#include <gtest/gtest.h>

#include "platform/Utf8.h"
#include "radio/RadioTexts.h"

namespace {

TEST(StationText, TheUtf8CheckRefusesOverlongFormsSurrogatesAndCodePointsAboveTheLimit) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ASCII", true},
        {"K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x8e\xb5", true},  // ö, €, a 4-byte character
        {"\xf4\x8f\xbf\xbf", true},                           // U+10FFFF, the last one
        {"\xc0\xaf", false},                                  // overlong "/"
        {"\xe0\x80\xaf", false},                              // overlong, 3 bytes
        {"\xf0\x80\x80\xaf", false},                          // overlong, 4 bytes
        {"\xed\xa0\x80", false},                              // U+D800, a surrogate
        {"\xed\xbf\xbf", false},                              // U+DFFF
        {"\xf4\x90\x80\x80", false},                          // U+110000
        {"\xf8\x88\x80\x80\x80", false},                      // a five-byte form
        {"caf\xe9", false},                                   // Latin-1 é
        {"\xc3", false},                                      // cut short
        {"\x80", false},                                      // a continuation byte alone
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(StationText, KeepsUtf8AndReadsEverythingElseAsLatin1) {
    EXPECT_EQ(stationText("Caf\xe9 M\xfcller \xa9"), "Café Müller ©");
    EXPECT_EQ(stationText("Café Müller"), "Café Müller");
    EXPECT_EQ(stationText("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xc2\x80");  // a surrogate is not UTF-8
    EXPECT_EQ(stationText("{} %s%n {0}"), "{} %s%n {0}");
}

TEST(StationText, ShortensOnlyBetweenCharacters) {
    std::string umlauts;
    for (int i = 0; i < 400; ++i) umlauts += "ä";  // two bytes each
    const std::string shortened = stationText("x" + umlauts);
    EXPECT_EQ(shortened.size(), kStationTextMaxBytes - 1);  // "x" and 255 whole "ä"
    EXPECT_TRUE(isValidUtf8(shortened));

    EXPECT_EQ(shortenUtf8("ab€", 4), "ab");  // the euro sign needs three bytes
    EXPECT_EQ(shortenUtf8("ab€", 5), "ab€");
    EXPECT_EQ(shortenUtf8("🎵🎵", 7), "🎵");
    EXPECT_EQ(shortenUtf8("abc", 0), "");
}

TEST(StationText, FailureTextsCarryTheValueAsText) {
    EXPECT_EQ(serverStatusText(404), "Server antwortet mit 404");
    EXPECT_EQ(unsupportedFormatText("audio/aacp"),
              "Dieses Stream-Format (audio/aacp) wird nicht unterstützt – bitte einen MP3-Stream wählen");
    EXPECT_EQ(unsupportedFormatText("audio/ogg; x=\xe9"),
              "Dieses Stream-Format (audio/ogg; x=é) wird nicht unterstützt – bitte einen MP3-Stream wählen");
}

}  // namespace

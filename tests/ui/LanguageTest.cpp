// tr() and the embedded German–English table: language switch, exact-text lookup, missing texts.
#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ui/Language.h"
#include "ui/TranslationTable.h"

namespace {

// Restores the process-wide language flag so tests do not leak it into each other.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = englishInterface(); }
    void TearDown() override { setEnglishInterface(previous_); }

private:
    bool previous_ = false;
};

struct Case {
    std::string_view german;
    std::string_view english;
};

// Plain words, umlauts and ß, typographic quotes, dashes, the ellipsis and printf placeholders.
constexpr Case kCases[] = {
    {"Abgebrochen", "Cancelled"},
    {"Einstellungen", "Settings"},
    {"Glättung", "Smoothing"},
    {"Größe", "Size"},
    {"Playlist „%s“ löschen?", "Delete playlist “%s”?"},
    {"WLED „%s“ gefunden: %d LEDs", "WLED “%s” found: %d LEDs"},
    {"Musikordner wird eingelesen …", "Reading music folder …"},
    {"Schlaf-Timer: %d Minuten", "Sleep timer: %d minutes"},
    {"Noch %d:%02d – in der letzten Minute werden Ton und Bild langsam dunkel.",
     "%d:%02d left – during the last minute sound and picture fade out."},
    {"Laufender Modus: %.1f ms pro Bild auf der Grafikkarte, %d %% Auflösung",
     "Current mode: %.1f ms per frame on the graphics card, %d %% resolution"},
    {"%.1f-fache Echtzeit", "%.1f× real time"},
    {"Screenshot gespeichert: ", "Screenshot saved: "},  // trailing space is part of the key
    {"‹ Alle Alben", "‹ All albums"},
    {"Überspringen", "Skip"},  // sorts after every ASCII text
};

TEST_F(LanguageTest, GermanInterfaceReturnsTheInputItself) {
    setEnglishInterface(false);
    for (const Case& c : kCases) {
        const std::string_view shown = tr(c.german);
        EXPECT_EQ(shown, c.german);
        EXPECT_EQ(shown.data(), c.german.data()) << "German mode must not copy or look up";
    }
    const std::string unknown = "Kein Eintrag für diesen Text";
    EXPECT_EQ(tr(unknown).data(), unknown.data());
}

TEST_F(LanguageTest, EnglishInterfaceReturnsTheEnglishText) {
    setEnglishInterface(true);
    for (const Case& c : kCases) EXPECT_EQ(tr(c.german), c.english) << c.german;
}

TEST_F(LanguageTest, LookupMatchesOnlyTheExactGermanText) {
    setEnglishInterface(true);
    // Missing texts come back in German, never blank; near misses of real keys are not matched.
    constexpr std::string_view kMissing[] = {
        "Diesen Text gibt es nicht",
        "",
        "Screenshot gespeichert:",          // key without its trailing space
        "einstellungen",                    // case differs
        "Musikordner wird eingelesen ...",  // three dots instead of the ellipsis
        "Playlist \"%s\" löschen?",         // straight instead of typographic quotes
        "Abgebrochen ",
        "Zzzz – nach dem letzten Eintrag",
        "\xc3",  // truncated UTF-8 must not crash the comparison
    };
    for (std::string_view german : kMissing) {
        const std::string copy(german);
        EXPECT_EQ(tr(copy), copy);
        EXPECT_EQ(translateToEnglish(copy), copy);
    }
}

TEST_F(LanguageTest, TranslateToEnglishIgnoresTheLanguageFlag) {
    setEnglishInterface(false);
    EXPECT_EQ(translateToEnglish("Sprache"), "Language");
    EXPECT_EQ(tr("Sprache"), "Sprache");
}

TEST(TranslationTable, EverySideFilledSortedAndUnique) {
    const auto table = translationTable();
    ASSERT_FALSE(table.empty());
    for (const TextPair& pair : table) {
        EXPECT_FALSE(pair.german.empty());
        EXPECT_FALSE(pair.english.empty()) << pair.german;
    }
    const auto unordered = std::adjacent_find(
        table.begin(), table.end(), [](const TextPair& a, const TextPair& b) { return !(a.german < b.german); });
    EXPECT_EQ(unordered, table.end()) << "out of order or repeated: " << unordered->german;
    // Every entry is reachable through the lookup (binary search over byte order).
    for (const TextPair& pair : table) EXPECT_EQ(translateToEnglish(pair.german), pair.english) << pair.german;
}

}  // namespace

// The title card and the lyrics overlay as pure code: timers, stagger and exits of the card, the
// lyrics' fades, glide, shrink and fill, and the text helpers, with a fixed-width measure.
#include <string>

#include <gtest/gtest.h>

#include "lyrics/Lyrics.h"
#include "ui/LyricsOverlay.h"
#include "ui/OverlayGeometry.h"
#include "ui/ServiceHost.h"
#include "ui/TitleCard.h"

namespace {

// Every UTF-8 character is half the font size wide.
float measureChars(std::string_view text, float size) {
    int chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return 0.5f * size * float(chars);
}

CardFrame cardFrame(bool cover = true) {
    CardFrame frame;
    frame.width = 1280;
    frame.height = 720;
    frame.coverAvailable = cover;
    frame.measure = measureChars;
    return frame;
}

CardSnapshot snapshot(std::string title, std::string artist = "Artist", std::string album = "Album") {
    return {std::move(title), std::move(artist), std::move(album), "", false};
}

// Runs the card for `seconds` in steps of `dt`; returns the seconds until it was gone (or −1).
float runUntilGone(TitleCard& card, float seconds, float dt, int titleSeconds, bool* releasedPrevious = nullptr) {
    for (float t = 0; t < seconds; t += dt) {
        card.advance(dt, true);
        bool release = false;
        card.layout(cardFrame(), titleSeconds, release);
        if (release && releasedPrevious) *releasedPrevious = true;
        if (!card.showing()) return t;
    }
    return -1;
}

TEST(TextFitting, ShortensByWholeCharactersWithEllipsis) {
    EXPECT_EQ(fitText("Hallo", 100, 10, measureChars), "Hallo");
    // 5 px per character: "Grü…" is 20 px, "Grün…" 25 px.
    EXPECT_EQ(fitText("Grünland", 22, 10, measureChars), "Grü…");
    EXPECT_EQ(fitText("äöü", 1, 10, measureChars), "…");
    const std::string cut = fitText("日本語のタイトル", 31, 10, measureChars);
    EXPECT_EQ(cut, "日本語のタ…");
}

TEST(TextFitting, PatternTakesTheArgumentAsTextAndCutsOnACharacterBoundary) {
    EXPECT_EQ(fillPattern("gewünscht von %s", "Anna %s %d", 159), "gewünscht von Anna %s %d");
    std::string name;
    for (int i = 0; i < 100; ++i) name += "ü";  // 200 bytes
    const std::string line = fillPattern("gewünscht von %s", name, 159);
    EXPECT_LE(line.size(), 159u);
    EXPECT_EQ(line.size(), 159u - 0u - (159u - 15u) % 2u);  // 15 bytes of pattern, then whole "ü"s
    EXPECT_EQ(line.back() & 0xC0, 0x80);                    // ends on the second byte of a "ü"
}

TEST(TitleCard, WaitsForTheCoverAtMostSixTenthsOfASecond) {
    TitleCard card;
    card.onChange(false, 6);
    EXPECT_TRUE(card.pending());
    EXPECT_FALSE(card.advance(0.3f, false));
    EXPECT_FALSE(card.advance(0.29f, false));
    EXPECT_TRUE(card.advance(0.05f, false));  // 0.64 s
    TitleCard settled;
    settled.onChange(false, 6);
    EXPECT_TRUE(settled.advance(0.016f, true));
}

TEST(TitleCard, NoCardForAnEmptyTitleOrWithTitlesOff) {
    TitleCard card;
    card.onChange(true, 6);
    EXPECT_FALSE(card.pending());
    card.onChange(false, 0);
    EXPECT_FALSE(card.pending());
    // A card that shows when titles are switched off goes at once.
    card.start(snapshot("T"), "", false, 6);
    bool release = false;
    EXPECT_FALSE(card.layout(cardFrame(), 0, release).visible);
    EXPECT_FALSE(card.showing());
}

TEST(TitleCard, StayTimeCountsTheItemsAndTheCardLeavesAfterItsFade) {
    TitleCard card;
    card.start(snapshot("Title"), "Gast", true, 6);
    EXPECT_EQ(card.itemCount(), 4);  // cover, subtitle, wish line, artist
    EXPECT_NEAR(card.stay(), 0.09f * 4 + 0.55f + 6, 1e-5f);
    const float gone = runUntilGone(card, 20, 0.01f, 6);
    // n × 0.09 + stay + 0.5
    EXPECT_NEAR(gone, 4 * 0.09f + card.stay() + 0.5f, 0.03f);
}

TEST(TitleCard, ItemsRiseInStaggeredAndFadeInAboutAQuarterSecondOutTwiceAsFast) {
    TitleCard card;
    card.start(snapshot("Title", "Artist", ""), "", false, 6);
    bool release = false;
    card.advance(0.1f, true);
    TitleCardLayout early = card.layout(cardFrame(false), 6, release);
    ASSERT_EQ(early.texts.size(), 2u);
    const CardText& title = early.texts[1];
    const CardText& artist = early.texts[0];
    EXPECT_EQ(title.role, CardText::Title);
    EXPECT_GT(title.color.a, artist.color.a);  // the artist (k = 1) starts 0.09 s later
    // Rest positions after the entry: the title sits above the artist.
    card.advance(1.0f, true);
    const TitleCardLayout rest = card.layout(cardFrame(false), 6, release);
    EXPECT_NEAR(rest.texts[1].color.a, 1.0f, 1e-4f);
    EXPECT_LT(rest.texts[1].y, rest.texts[0].y);
    EXPECT_GT(early.texts[1].y, rest.texts[1].y);        // rising from below
    EXPECT_NEAR(rest.accent.width(), 84 * 0.8f, 1e-3f);  // 84 e at full progress
}

TEST(TitleCard, TwoChangesWithinASecondLeaveFastWithTheOwnCoverThenTheNextCardStarts) {
    TitleCard card;
    card.onChange(false, 6);
    ASSERT_TRUE(card.advance(0.05f, true));
    card.start(snapshot("First"), "", true, 6);
    bool release = false;
    card.advance(0.5f, true);
    card.layout(cardFrame(), 6, release);
    // The second title arrives 0.55 s after the first.
    card.onChange(false, 6);
    EXPECT_EQ(card.coverKind(), 2);  // keeps its picture from the previous slot
    EXPECT_TRUE(card.fastExit());
    EXPECT_NEAR(card.stay(), 0.5f, 1e-5f);
    EXPECT_TRUE(card.pending());
    TitleCardLayout leaving = card.layout(cardFrame(), 6, release);
    EXPECT_TRUE(leaving.drawCover);
    EXPECT_EQ(leaving.coverKind, 2);
    // Gone after n × 0.04 + stay + 0.3 (n = 2: cover and subtitle... and artist: 3).
    bool released = false;
    float t = 0.5f;
    bool startedNext = false;
    for (; t < 3; t += 0.01f) {
        if (card.advance(0.01f, true)) {
            startedNext = true;
            break;
        }
        bool r = false;
        card.layout(cardFrame(), 6, r);
        released |= r;
    }
    EXPECT_TRUE(released);  // the previous cover went with the card
    EXPECT_TRUE(startedNext);
    EXPECT_NEAR(t, 3 * 0.04f + 0.5f + 0.3f, 0.03f);
}

TEST(TitleCard, CoverIsCentreCroppedAndTheTextColumnMovesBesideIt) {
    TitleCard card;
    card.start(snapshot("T"), "", true, 6);
    card.advance(2, true);
    bool release = false;
    CardFrame wide = cardFrame();
    wide.coverAspect = 2;
    const TitleCardLayout a = card.layout(wide, 6, release);
    ASSERT_TRUE(a.drawCover);
    EXPECT_FLOAT_EQ(a.u0, 0.25f);
    EXPECT_FLOAT_EQ(a.u1, 0.75f);
    EXPECT_FLOAT_EQ(a.v0, 0);
    CardFrame tall = cardFrame();
    tall.coverAspect = 0.5f;
    const TitleCardLayout b = card.layout(tall, 6, release);
    EXPECT_FLOAT_EQ(b.v0, 0.25f);
    EXPECT_FLOAT_EQ(b.v1, 0.75f);
    // H = 720 at s = 1: k′ = 0.8, e = 0.8, c = 120, m = 32.
    EXPECT_NEAR(a.cover.width(), 120, 1e-3f);
    EXPECT_NEAR(a.cover.x0, 32, 1e-3f);
    EXPECT_NEAR(a.cover.y1, 720 - 32, 1e-3f);
    EXPECT_NEAR(a.texts.back().x, 32 + 22 * 0.8f + 120, 1e-3f);
    // Without the texture (a slot that was deleted) the picture is skipped but the column stays.
    CardFrame missing = cardFrame(false);
    EXPECT_FALSE(card.layout(missing, 6, release).drawCover);
}

TEST(TitleCard, LongTextsAreShortenedToTheColumnAndTheWishPillHoldsTheName) {
    TitleCard card;
    const std::string longTitle(200, 'x');
    card.start(snapshot(longTitle), "Jürgen", false, 6);
    card.advance(2, true);
    bool release = false;
    const TitleCardLayout layout = card.layout(cardFrame(false), 6, release);
    const float right = std::min(820.0f, 0.7f * 1280);  // r; the column ends there
    for (const CardText& text : layout.texts) EXPECT_LE(text.x + measureChars(text.text, text.fontSize), right + 0.01f);
    const CardText& title = layout.texts.back();
    EXPECT_NE(title.text, longTitle);
    EXPECT_EQ(title.text.substr(title.text.size() - 3), "…");
    ASSERT_TRUE(layout.drawPill);
    EXPECT_EQ(layout.texts[0].role, CardText::Wish);
    EXPECT_EQ(layout.texts[0].text, "gewünscht von Jürgen");
    EXPECT_GE(layout.pill.x1, layout.texts[0].x + measureChars(layout.texts[0].text, layout.texts[0].fontSize));
}

TEST(TitleCard, SubtitleOfAnotherApplicationNamesIt) {
    TitleCard card;
    card.start({"T", "A", "Album", "spotify", true}, "", false, 6);
    EXPECT_EQ(card.subtitle(), "Album  ·  spotify");
    card.start({"T", "A", "", "spotify", true}, "", false, 6);
    EXPECT_EQ(card.subtitle(), "spotify");
    card.start({"T", "A", "Album", "spotify", false}, "", false, 6);
    EXPECT_EQ(card.subtitle(), "Album");
}

// ---- lyrics -------------------------------------------------------------------------

Lyrics tenLines() {
    Lyrics lyrics;
    lyrics.synced = true;
    for (int i = 0; i < 10; ++i) lyrics.lines.push_back({double(i * 2), "line " + std::to_string(i), {}});
    return lyrics;
}

LyricsFrame lyricsFrame(const Lyrics& lyrics, double position, float dt = 1.0f / 60) {
    LyricsFrame frame;
    frame.wanted = true;
    frame.lyrics = &lyrics;
    frame.position = position;
    frame.dt = dt;
    frame.width = 1280;
    frame.height = 720;
    frame.theme = {Color3{1, 0, 0}, Color3{0, 1, 0}, Color3{0, 0, 1}};
    frame.measure = measureChars;
    return frame;
}

TEST(LyricsOverlay, FadesInInAboutAQuarterSecondAndOutTwiceAsFast) {
    const Lyrics lyrics = tenLines();
    LyricsOverlay overlay;
    float t = 0;
    while (overlay.visibility() < 0.63f && t < 2) {
        overlay.update(lyricsFrame(lyrics, 3));
        t += 1.0f / 60;
    }
    EXPECT_NEAR(t, 0.25f, 0.03f);  // 1 − e^−1 after 1/4 s
    for (int i = 0; i < 200; ++i) overlay.update(lyricsFrame(lyrics, 3));
    LyricsFrame off = lyricsFrame(lyrics, 3);
    off.wanted = false;
    t = 0;
    while (overlay.visibility() > 1 - 0.63f && t < 2) {
        overlay.update(off);
        t += 1.0f / 60;
    }
    EXPECT_NEAR(t, 0.125f, 0.03f);
}

TEST(LyricsOverlay, ANextLineGlidesInAndAJumpOverThreeLinesDoesNot) {
    const Lyrics lyrics = tenLines();
    LyricsOverlay overlay;
    for (int i = 0; i < 120; ++i) overlay.update(lyricsFrame(lyrics, 2.5));
    EXPECT_EQ(overlay.currentLine(), 1);
    // 3.9 + 0.12 lead: line 2 starts.
    LyricsLayout next = overlay.update(lyricsFrame(lyrics, 3.9));
    EXPECT_EQ(overlay.currentLine(), 2);
    EXPECT_GT(overlay.scroll(), 0.85f);  // one line, less one frame's glide
    const LyricsLine* current = nullptr;
    for (const LyricsLine& line : next.lines)
        if (line.current) current = &line;
    ASSERT_NE(current, nullptr);
    const float E = 0.052f * 720;
    EXPECT_GT(current->y, 0.68f * 720 - E / 2 + 0.8f * 1.45f * E);  // still most of a line below its place
    for (int i = 0; i < 120; ++i) overlay.update(lyricsFrame(lyrics, 4.5));
    EXPECT_LT(overlay.scroll(), 0.01f);
    // A seek from line 2 to line 7.
    overlay.update(lyricsFrame(lyrics, 14.5));
    EXPECT_EQ(overlay.currentLine(), 7);
    EXPECT_LT(overlay.scroll(), 0.01f);
}

TEST(LyricsOverlay, FourLinesAroundTheCurrentOneWithTheirSizesAndAlphas) {
    const Lyrics lyrics = tenLines();
    LyricsOverlay overlay;
    LyricsLayout layout;
    for (int i = 0; i < 300; ++i) layout = overlay.update(lyricsFrame(lyrics, 8.5));
    ASSERT_EQ(layout.lines.size(), 4u);
    const float E = 0.052f * 720;
    EXPECT_EQ(layout.lines[0].index, 3);
    EXPECT_EQ(layout.lines[1].index, 4);
    EXPECT_TRUE(layout.lines[1].current);
    EXPECT_NEAR(layout.lines[1].size, E, 1e-3f);
    EXPECT_NEAR(layout.lines[0].size, 0.6f * E, 1e-3f);
    EXPECT_NEAR(layout.lines[0].alpha, 0.9f * 0.35f * 0.7f, 0.01f);  // the line before, at I = −1
    EXPECT_NEAR(layout.lines[3].alpha, 0.9f * 0.2f, 0.01f);          // I = 2
    EXPECT_NEAR(layout.lines[1].y, 0.68f * 720 - E / 2, 0.5f);
    EXPECT_NEAR(layout.lines[1].x, (1280 - layout.lines[1].width) / 2, 1e-3f);
}

TEST(LyricsOverlay, ALineWiderThanTheScreenShrinksToAtMost55Percent) {
    Lyrics lyrics;
    lyrics.synced = true;
    lyrics.lines.push_back({0, std::string(60, 'w'), {}});   // 60 × 18.7 px = 1123 px > 0.86 W
    lyrics.lines.push_back({5, std::string(200, 'w'), {}});  // far too wide
    LyricsOverlay overlay;
    LyricsLayout layout;
    const float E = 0.052f * 720;
    for (int i = 0; i < 100; ++i) layout = overlay.update(lyricsFrame(lyrics, 1));
    ASSERT_FALSE(layout.lines.empty());
    EXPECT_NEAR(layout.lines[0].width, 0.86f * 1280, 0.5f);
    for (int i = 0; i < 100; ++i) layout = overlay.update(lyricsFrame(lyrics, 6));
    const LyricsLine& wide = layout.lines.back();
    ASSERT_TRUE(wide.current);
    EXPECT_NEAR(wide.size, 0.55f * E, 1e-3f);
    EXPECT_GT(wide.width, 0.86f * 1280);  // may still overflow
}

TEST(LyricsOverlay, TheFillCoversTheSungPartInSixthsOfTheThemeColours) {
    Lyrics lyrics;
    lyrics.synced = true;
    lyrics.lines.push_back({0, "abcdefghijkl", {}});
    lyrics.lines.push_back({10, "next", {}});
    // A moment at which 45 % of the line is sung (0.12 s ahead of the position).
    double at = 0;
    while (lineProgress(lyrics, 0, at + 0.12) < 0.45) at += 0.001;
    const double sung = lineProgress(lyrics, 0, at + 0.12);
    LyricsOverlay overlay;
    LyricsLayout layout;
    for (int i = 0; i < 200; ++i) layout = overlay.update(lyricsFrame(lyrics, at));
    ASSERT_TRUE(layout.hasFill);
    const LyricsLine& line = layout.lines[0];
    EXPECT_NEAR(layout.fill.clip.x1, line.x + float(sung) * line.width, 0.5f);
    EXPECT_LT(layout.fill.clip.x0, line.x);  // from the glow's left edge
    EXPECT_EQ(layout.fill.partCount, 3);     // the fourth sixth starts beyond the sung part
    // Sixth 0 sits at t = 1/12 on A → B (at 1/6), lightened towards white by 0.35.
    const float red = 1 - 1.0f / 6, green = 1.0f / 6;
    EXPECT_NEAR(layout.fill.parts[0].color.r, red + (1 - red) * 0.35f, 1e-3f);
    EXPECT_NEAR(layout.fill.parts[0].color.g, green + (1 - green) * 0.35f, 1e-3f);
    EXPECT_NEAR(layout.fill.parts[0].color.b, 0.35f, 1e-3f);
    EXPECT_GT(layout.fill.parts[2].color.g, layout.fill.parts[0].color.g);
    EXPECT_GT(layout.glow.a, 0);
}

TEST(LyricsOverlay, NothingWithoutSyncedLyricsAndTheLineIsForgotten) {
    Lyrics plain;
    plain.lines.push_back({-1, "unsynced", {}});
    LyricsOverlay overlay;
    const LyricsLayout layout = overlay.update(lyricsFrame(plain, 3));
    EXPECT_FALSE(layout.visible);
    EXPECT_EQ(overlay.currentLine(), -1);
}

}  // namespace

namespace {

TEST(ServiceHost, TheHostNameOfAnAddress) {
    const struct {
        const char* address;
        const char* host;
    } cases[] = {{"https://lyrics.example.org", "lyrics.example.org"},
                 {"http://127.0.0.1:9", "127.0.0.1"},
                 {"https://user@host.example:8443/api?x=1", "host.example"},
                 {"http://[::1]:8080/", "[::1]"},
                 {"host-only", "host-only"},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(serviceHostName(c.address), c.host) << c.address;
}

}  // namespace

// The LRC model: time tags, word tags, offsets, unsynced text, the writer's round trip, the
// current line and the progress through it, and reading lyrics files.
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "lyrics/Lyrics.h"

namespace {

// Collects the start time of each parsed line in order, so a test can compare all of them with one
// vector; unsynced lines show up as -1.
std::vector<double> timesOf(const Lyrics& lyrics) {
    std::vector<double> times;
    for (const LyricLine& line : lyrics.lines) times.push_back(line.time);
    return times;
}

// Collects the text of each parsed line in order, the counterpart of timesOf for comparing whole
// results.
std::vector<std::string> textsOf(const Lyrics& lyrics) {
    std::vector<std::string> texts;
    for (const LyricLine& line : lyrics.lines) texts.push_back(line.text);
    return texts;
}

// Each case is the bare text between the brackets of a time tag; the seconds are compared only
// when the case is valid.
TEST(LrcTimestamp, GrammarTable) {
    struct Case {
        const char* text;
        bool valid;
        double seconds;
    };
    const Case cases[] = {
        {"01:02.50", true, 62.5},
        {"01:02:50", true, 62.5},  // a further colon is the decimal point
        {"1:05", true, 65},
        {"00:59.999", true, 59.999},
        {"123456:00", true, 123456 * 60.0},
        {"-0:01.00", true, 1},  // minus zero is not negative
        {"1:.5", true, 60.5},
        {"1:5.", true, 65},
        {"-1:00.00", false, 0},
        {"01:61.00", false, 0},
        {"00:60", false, 0},
        {"1234567:00", false, 0},                  // more than six minute digits
        {"00:01.00000000000000000001", false, 0},  // absurdly long seconds
        {"1:2.3.4", false, 0},
        {"1:2:3:4", false, 0},
        {"1:2e1", false, 0},
        {"1:+5", false, 0},
        {" 1:05", false, 0},
        {"1:05 ", false, 0},
        {"1:", false, 0},
        {":05", false, 0},
        {"ar:Artist", false, 0},
        {"1:0x10", false, 0},
        {"1:inf", false, 0},
    };
    for (const Case& c : cases) {
        // Preset to a value no valid case yields, so a valid case that leaves the output unwritten
        // still fails.
        double seconds = -7;
        EXPECT_EQ(parseLrcTimestamp(c.text, seconds), c.valid) << c.text;
        if (c.valid) {
            EXPECT_NEAR(seconds, c.seconds, 1e-9) << c.text;
        }
    }
}

TEST(LrcParse, WordTagsMakeOneLineWithItsWords) {
    const Lyrics lyrics = parseLrc("[00:10.00]<00:10.00>Hel<00:10.40>lo\n");
    ASSERT_EQ(lyrics.lines.size(), 1u);
    const LyricLine& line = lyrics.lines[0];
    EXPECT_EQ(line.text, "Hello");
    ASSERT_EQ(line.words.size(), 2u);
    EXPECT_EQ(line.words[0].text, "Hel");
    EXPECT_DOUBLE_EQ(line.words[0].time, 10.0);
    EXPECT_EQ(line.words[1].text, "lo");
    EXPECT_DOUBLE_EQ(line.words[1].time, 10.4);
    // Here the first word runs from 10.0 to 10.4 s, so 10.2 s is its midpoint, and progress counts
    // bytes of the whole line text.
    EXPECT_DOUBLE_EQ(lineProgress(lyrics, 0, 10.2), 0.4);  // 1.5 bytes sung round to 2 of 5
}

TEST(LrcParse, WordTextKeepsSpacesAndTextBeforeTheFirstTagBelongsToTheLineOnly) {
    // Words begin only at a word tag, so "Oh " is line text but no word, and the unparsable
    // "<bad>" stays inside the word it sits in.
    const Lyrics lyrics = parseLrc("[00:01.00]Oh <00:01.50>say <00:02.00><bad>can<00:02.50>\n");
    ASSERT_EQ(lyrics.lines.size(), 1u);
    EXPECT_EQ(lyrics.lines[0].text, "Oh say <bad>can");
    ASSERT_EQ(lyrics.lines[0].words.size(), 2u);  // the empty last word is dropped
    EXPECT_EQ(lyrics.lines[0].words[0].text, "say ");
    EXPECT_EQ(lyrics.lines[0].words[1].text, "<bad>can");
}

TEST(LrcParse, OffsetMovesEveryLineAndWordAndStopsAtZero) {
    const Lyrics lyrics = parseLrc("[00:00.20]first\n[00:03.00]<00:03.10>second\n[offset:+500]\n");
    // A positive offset moves times earlier even though the tag comes after the lines: 0.2 s minus
    // 0.5 s clamps at 0, 3.0 s becomes 2.5 s and the word at 3.1 s becomes 2.6 s.
    EXPECT_EQ(timesOf(lyrics), (std::vector<double>{0.0, 2.5}));
    EXPECT_DOUBLE_EQ(lyrics.lines[1].words[0].time, 2.6);

    struct Case {
        const char* tag;
        double first;
    };
    // Each tag is put before a line at 10 s: -250 moves it to 10.25 s, +250 with or without sign
    // or spaces to 9.75 s, and any form the parser refuses leaves 10 s.
    const Case offsets[] =
        {
            {"[offset:-250]", 10.25},      {"[offset: +250 ]", 9.75}, {"[offset:250]", 9.75},
            {"[offset:++250]", 10.0},      {"[offset:2.5]", 10.0},    {"[offset:]", 10.0},
            {"[offset:1234567890]", 10.0},  // beyond nine digits: ignored
        };
    for (const Case& c : offsets)
        EXPECT_DOUBLE_EQ(parseLrc(std::string(c.tag) + "\n[00:10.00]x").lines.at(0).time, c.first) << c.tag;
}

TEST(LrcParse, InvalidTimesAndForeignTagsDropTheLine) {
    // Lines with an impossible or negative stamp go entirely; one valid stamp is enough for the
    // lyrics to count as synced.
    const Lyrics lyrics = parseLrc("[ar:Someone]\n[01:61.00]too late\n[-1:00.00]negative\n[00:01.00]kept\n");
    EXPECT_EQ(textsOf(lyrics), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(lyrics.synced);
}

TEST(LrcParse, TagsWithPlainTextGiveUnsyncedLines) {
    // Without any time tag the plain lines are kept, trimmed and free of CR; a run of blank lines
    // becomes one empty line, and blank lines at the start and end go.
    const Lyrics lyrics = parseLrc("[ar:Artist]\r\n[ti:Title]\r\n\r\nFirst line\r\n\r\n\r\n  Second line  \r\n\r\n");
    EXPECT_FALSE(lyrics.synced);
    EXPECT_EQ(textsOf(lyrics), (std::vector<std::string>{"First line", "", "Second line"}));
    EXPECT_EQ(timesOf(lyrics), (std::vector<double>{-1, -1, -1}));

    // A line with a foreign tag counts as tagged and goes, even with text after the tag.
    EXPECT_EQ(textsOf(parseLrc("[by:me] credits\nsung")), (std::vector<std::string>{"sung"}));
    // A bracket that never closes is text.
    EXPECT_EQ(textsOf(parseLrc("[Chorus\nla")), (std::vector<std::string>{"[Chorus", "la"}));
}

TEST(LrcParse, SeveralStampsGiveSeveralLinesInStableTimeOrder) {
    // The last line has two stamps with a space between them, and both still apply to "d".
    const Lyrics lyrics = parseLrc("[00:05.00]a\n[00:03.00][00:07.00]b\n[00:07.00]c\n[00:01.00] [00:07.00]d\n");
    // The sort is stable: the three lines at 7 s keep the order in which their stamps appear in
    // the input, b, c, d.
    EXPECT_EQ(timesOf(lyrics), (std::vector<double>{1, 3, 5, 7, 7, 7}));
    EXPECT_EQ(textsOf(lyrics), (std::vector<std::string>{"d", "b", "a", "b", "c", "d"}));
}

TEST(LrcParse, InstrumentalAndEmptyText) {
    const Lyrics instrumental = parseLrc("[ti:Interlude]\n[instrumental]\n");
    EXPECT_TRUE(instrumental.instrumental);
    EXPECT_TRUE(instrumental.lines.empty());
    // empty() is false although lines is empty, so the instrumental flag alone counts as content,
    // and the writer emits nothing but that flag.
    EXPECT_FALSE(instrumental.empty());
    EXPECT_EQ(writeLrc(instrumental), "[instrumental]\n");

    EXPECT_TRUE(parseLrc("").empty());
    EXPECT_TRUE(parseLrc("\n\n[ar:x]\n").empty());
    // A timed line without text is kept (a pause in the song).
    EXPECT_EQ(textsOf(parseLrc("[00:01.00]\n[00:02.00]x")), (std::vector<std::string>{"", "x"}));
}

TEST(LrcParse, LinesThatAreNotUtf8AreReadAsLatin1) {
    // The first line holds bytes that are not valid UTF-8 and is converted as a whole, its word
    // included; the second is valid UTF-8 and stays as it is; the untimed third line is dropped
    // because the lyrics are synced.
    const Lyrics lyrics = parseLrc(
        "[00:01.00]Gr\xFC\xDF"
        "e <00:01.50>\xE0 \n[00:02.00]Grüße\nplain \xE9t\xE9");
    EXPECT_EQ(textsOf(lyrics), (std::vector<std::string>{"Grüße à", "Grüße"}));
    EXPECT_EQ(lyrics.lines[0].words.at(0).text, "à");
    // The choice is made per line: the invalid first line is converted while the valid UTF-8 line
    // after it is not.
    EXPECT_EQ(textsOf(parseLrc("\xE9t\xE9\nsch\xC3\xB6n")), (std::vector<std::string>{"été", "schön"}));
}

TEST(LrcWrite, WritesTagsToTheCentisecondAndWordsInsteadOfTheText) {
    Lyrics lyrics;
    lyrics.synced = true;
    // 62.504 s prints as 01:02.50 and 3725.456 s as 62:05.46, so minutes run past 60 and fractions
    // round to the centisecond; a line with words is written as its word tags, not its text.
    lyrics.lines = {{62.504, "plain", {}}, {3725.0, "Hello", {{3725.0, "Hel"}, {3725.456, "lo"}}}};
    EXPECT_EQ(writeLrc(lyrics), "[01:02.50]plain\n[62:05.00]<62:05.00>Hel<62:05.46>lo\n");

    Lyrics unsynced;
    unsynced.lines = {{-1, "one", {}}, {-1, "", {}}, {-1, "two", {}}};
    // Unsynced lyrics are written as bare lines, the empty one included.
    EXPECT_EQ(writeLrc(unsynced), "one\n\ntwo\n");
}

TEST(LrcWrite, ParsedLyricsSurviveAWriteAndASecondParse) {
    // Three-digit fractions, a one-digit fraction, an offset and a Latin-1 line must all come back
    // the same after the writer rounds to centiseconds.
    const std::string text =
        "[ti:Round trip]\n[offset:-120]\n"
        "[00:12.345]<00:12.345>Word <00:12.994>timed <00:13.5>line\n"
        "[00:14.00][01:14.00]  chorus, twice  \n"
        "[00:15.006]Gr\xFC\xDF"
        "e\n"
        "[02:00.00]<02:00.00>last\n";
    const Lyrics first = parseLrc(text);
    const Lyrics second = parseLrc(writeLrc(first));
    EXPECT_EQ(second.synced, first.synced);
    ASSERT_EQ(second.lines.size(), first.lines.size());
    for (size_t i = 0; i < first.lines.size(); ++i) {
        const LyricLine &a = first.lines[i], &b = second.lines[i];
        // Half a centisecond plus rounding slack, the most the writer's rounding can move a time.
        EXPECT_NEAR(a.time, b.time, 0.005 + 1e-9) << i;
        EXPECT_EQ(a.text, b.text) << i;
        ASSERT_EQ(a.words.size(), b.words.size()) << i;
        for (size_t w = 0; w < a.words.size(); ++w) {
            EXPECT_NEAR(a.words[w].time, b.words[w].time, 0.005 + 1e-9);
            EXPECT_EQ(a.words[w].text, b.words[w].text);
        }
    }
    // The line text is the concatenation of its words, spaces included.
    EXPECT_EQ(first.lines.at(0).text, "Word timed line");
}

TEST(LrcTiming, CurrentLineIsTheLastOneStarted) {
    const Lyrics lyrics = parseLrc("[00:01.00]a\n[00:02.00]b\n[00:02.00]c\n[00:05.00]d\n");
    // At 2.0 s the later of the two lines at that time, c at index 2, is current; before the first
    // stamp the result is -1 and past the last it stays on the last line.
    const std::pair<double, int> cases[] = {{0.0, -1}, {0.99, -1}, {1.0, 0}, {1.5, 0},
                                            {2.0, 2},  {4.99, 2},  {5.0, 3}, {1e9, 3}};
    for (const auto& [t, index] : cases) EXPECT_EQ(currentLine(lyrics, t), index) << t;
    EXPECT_EQ(currentLine(Lyrics{}, 3.0), -1);
}

TEST(LrcTiming, ProgressWithoutWordsIsEstimatedFromTheText) {
    // 10 bytes: expected 1.7 s, 80 % of it is 1.36 s.
    const Lyrics short_ = parseLrc("[00:10.00]abcdefghij\n[00:20.00]next");
    // 10.68 s is 0.68 s into the line, half of the 1.36 s over which it fills; before the line it
    // is 0 and long after it is 1.
    EXPECT_NEAR(lineProgress(short_, 0, 10.68), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(lineProgress(short_, 0, 9.0), 0.0);
    EXPECT_DOUBLE_EQ(lineProgress(short_, 0, 30.0), 1.0);
    // The last line lasts 4 s: 50 bytes would need 5.3 s, so 80 % of 4 s counts.
    const Lyrics last = parseLrc("[00:10.00]" + std::string(50, 'x'));
    // 80 % of the 4 s is 3.2 s, and 11.6 s is 1.6 s into it.
    EXPECT_NEAR(lineProgress(last, 0, 11.6), 0.5, 1e-12);
    // Lines 0.2 s apart still fill over 0.5 s.
    const Lyrics dense = parseLrc("[00:01.00]abc\n[00:01.20]def");
    // 1.25 s is 0.25 s in, half of the 0.5 s minimum, although the next line starts at 1.2 s.
    EXPECT_NEAR(lineProgress(dense, 0, 1.25), 0.5, 1e-12);
    // An index past the last line or a negative one gives 0 instead of failing.
    EXPECT_EQ(lineProgress(dense, 2, 1.25), 0.0);
    EXPECT_EQ(lineProgress(dense, -1, 1.25), 0.0);
}

TEST(LrcTiming, ProgressWithWordsFollowsTheWords) {
    // Six bytes in all: ab from 10 to 11 s, cdef from 11 s to the next line at 11.8 s.
    const Lyrics lyrics = parseLrc("[00:10.00]<00:10.00>ab<00:11.00>cdef\n[00:11.80]next\n");
    // The last word ends at the next line (0.8 s), not 1.5 s later.
    const std::pair<double, double> cases[] = {
        {9.0, 0.0},      {10.0, 0.0},     {10.25, 1.0 / 6},  // 0.5 byte rounds away from zero
        {10.5, 1.0 / 6}, {11.0, 2.0 / 6}, {11.2, 3.0 / 6},   // 1 of 4 bytes
        {11.4, 4.0 / 6}, {11.8, 1.0},     {20.0, 1.0},
    };
    // Each value is sung bytes over six: at 11.2 s cdef is 0.2 of its 0.8 s in, one of four bytes,
    // plus the two of ab, giving 3/6.
    for (const auto& [t, progress] : cases) EXPECT_NEAR(lineProgress(lyrics, 0, t), progress, 1e-12) << t;
    // A last word without a next line lasts 1.5 s; words at one time count as sung at once.
    const Lyrics alone = parseLrc("[00:10.00]<00:10.00>ab<00:10.00>cd");
    // Both words start at 10.0 s, so at that instant ab counts as sung, 2 of 4 bytes.
    EXPECT_DOUBLE_EQ(lineProgress(alone, 0, 10.0), 0.5);
    // At 10.75 s cd is 0.75 of its 1.5 s in, one of its two bytes, so 3 of 4.
    EXPECT_DOUBLE_EQ(lineProgress(alone, 0, 10.75), 0.75);
}

TEST(LrcParse, HostileInputStaysLinearAndBounded) {
    std::string manyStamps;
    // 30000 stamps in front of one text of 200000 bytes.
    for (int i = 0; i < 30000; ++i) manyStamps += "[00:01.00]";
    manyStamps += std::string(200000, 'x');
    // Each input stresses one thing: repeated stamps, unclosed word brackets, opening then closing
    // word brackets, unclosed line brackets, stray closing brackets, a huge digit run in a word
    // tag, and nothing but line ends.
    std::vector<std::string> inputs = {
        manyStamps,
        "[00:01.00]" + std::string(500000, '<'),
        "[00:01.00]" + std::string(250000, '<') + std::string(250000, '>'),
        std::string(500000, '['),
        "[" + std::string(500000, ']'),
        "[00:01.00]<" + std::string(500000, '9') + ">",
        std::string(500000, '\n'),
    };
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& input : inputs) {
        const Lyrics lyrics = parseLrc(input);
        size_t bytes = 0;
        // Text bytes plus 64 per line as a rough cost of each line; the bound allows six times the
        // input plus a fixed margin.
        for (const LyricLine& line : lyrics.lines) bytes += line.text.size() + 64;
        EXPECT_LE(bytes, 6 * input.size() + 100000);
    }
    // A copy per tag would be 6 GB here; a quadratic scan would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The bound is not met by dropping everything: the many stamps still give at least one line.
    EXPECT_GE(parseLrc(manyStamps).lines.size(), 1u);
}

TEST(TextFile, ReadsWithoutTheByteOrderMarkAndRefusesLargeFiles) {
    TempDir dir;
    const fs::path file = dir.path() / "song.lrc";
    // Three marker bytes plus twelve bytes of text, fifteen in all.
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF[00:01.00]x\n";
    // With a limit of 100 the marker is removed and the rest comes back unchanged, so the first
    // tag is recognised.
    EXPECT_EQ(readTextFile(file, 100), "[00:01.00]x\n");
    EXPECT_TRUE(parseLrc(readTextFile(file, 100)).synced);
    // A limit of 10 is below the file size, so nothing is returned rather than a cut text; a
    // missing file or a directory also gives an empty string.
    EXPECT_EQ(readTextFile(file, 10), "");
    EXPECT_EQ(readTextFile(dir.path() / "missing.lrc", 100), "");
    EXPECT_EQ(readTextFile(dir.path(), 100), "");
}

}  // namespace

// The ICY demultiplexer: audio and titles come out the same however the stream is cut into
// chunks, metadata lengths are read from the right byte, empty blocks are skipped; and the title
// inside a metadata block.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "radio/IcyDemux.h"

namespace {

// Gathers what both callbacks emit, so two runs can be compared as a whole.
struct Output {
    std::string audio;
    std::vector<std::string> titles;
};

// A single demux takes all chunks in order, so any state left partway through a metadata block or
// an audio interval must carry over from one feed call to the next.
Output feedAll(uint32_t metaint, const std::vector<std::string>& chunks) {
    IcyDemux demux(metaint);
    Output out;
    for (const auto& chunk : chunks)
        demux.feed(
            chunk, [&](std::string_view a) { out.audio.append(a); },
            [&](std::string_view t) { out.titles.emplace_back(t); });
    return out;
}

std::string metadataBlock(const std::string& text) {
    // The length byte counts 16-byte units, rounded up: 22 characters give (22 + 15) / 16 = 2, so
    // 1 + 32 bytes with zero padding.
    const size_t blocks = (text.size() + 15) / 16;
    std::string block(1, char(blocks));
    block += text;
    block.resize(1 + blocks * 16, '\0');
    return block;
}

std::string audioBytes(size_t count, size_t offset) {
    std::string bytes;
    // The letters depend on the absolute stream offset, so the audio of each interval differs and
    // a byte dropped or repeated anywhere shows up.
    for (size_t i = 0; i < count; ++i) bytes += char('a' + (offset + i) % 26);
    return bytes;
}

TEST(IcyDemux, OneChunkOfMetaintPlusOneStoresTheAudioAndReadsTheLastByteAsTheLength) {
    IcyDemux demux(16000);
    std::string audio;
    std::vector<std::string> titles;
    auto onAudio = [&](std::string_view a) { audio.append(a); };
    auto onTitle = [&](std::string_view t) { titles.emplace_back(t); };
    std::string first = audioBytes(16000, 0);
    first += char(2);  // two 16-byte blocks of metadata follow
    demux.feed(first, onAudio, onTitle);
    EXPECT_EQ(audio, audioBytes(16000, 0));
    EXPECT_TRUE(titles.empty());

    std::string text = "StreamTitle='Erster Titel';";
    // Padded to exactly the 32 bytes announced; the "xyz" after them starts the next audio
    // interval.
    text.resize(32, '\0');
    demux.feed(text + "xyz", onAudio, onTitle);
    EXPECT_EQ(audio.size(), 16003u);
    EXPECT_EQ(audio.substr(16000), "xyz");  // the metadata is not audio
    EXPECT_EQ(titles, std::vector<std::string>{"Erster Titel"});
}

TEST(IcyDemux, EverySplitGivesTheSameAudioAndTitles) {
    constexpr uint32_t kMetaint = 50;
    std::string stream, audio;
    const std::vector<std::string> metadata = {"StreamTitle='A - One';",        "", "StreamUrl='http://x';", "",
                                               "StreamTitle='B';StreamUrl='';", ""};
    for (size_t k = 0; k < metadata.size(); ++k) {
        const std::string piece = audioBytes(kMetaint, k * kMetaint);
        stream += piece;
        audio += piece;
        // The two StreamUrl blocks contain no StreamTitle, so only two titles come out.
        stream += metadata[k].empty() ? std::string(1, '\0') : metadataBlock(metadata[k]);  // empty blocks between
    }
    // A tail shorter than one interval, with no length byte after it.
    stream += audioBytes(17, 999);
    audio += audioBytes(17, 999);
    const std::vector<std::string> titles = {"A - One", "B"};

    const Output whole = feedAll(kMetaint, {stream});
    EXPECT_EQ(whole.audio, audio);
    EXPECT_EQ(whole.titles, titles);
    // Cuts run from 0 up to the full size, so an empty first or last chunk is covered as well.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        const Output split = feedAll(kMetaint, {stream.substr(0, cut), stream.substr(cut)});
        ASSERT_EQ(split.audio, audio) << "cut at " << cut;
        ASSERT_EQ(split.titles, titles) << "cut at " << cut;
    }
    std::vector<std::string> bytes;
    // One byte per chunk stops the demux at every state boundary.
    for (char c : stream) bytes.emplace_back(1, c);
    const Output byteByByte = feedAll(kMetaint, bytes);
    EXPECT_EQ(byteByByte.audio, audio);
    EXPECT_EQ(byteByByte.titles, titles);
}

TEST(IcyDemux, WithoutMetaintEveryByteIsAudio) {
    // With metaint 0, a title-like text and a zero byte are passed through as plain audio.
    const std::string bytes = "StreamTitle='not a title';" + std::string(1, '\0') + "\xff\x01";
    const Output out = feedAll(0, {bytes, bytes});
    EXPECT_EQ(out.audio, bytes + bytes);
    EXPECT_TRUE(out.titles.empty());
}

TEST(IcyDemux, ExtractsTheStreamTitle) {
    struct Case {
        std::string block, title;
    };
    const std::vector<Case> cases = {
        {"StreamTitle='Artist - Song';StreamUrl='';", "Artist - Song"},
        {"StreamTitle='It's here';", "It's here"},  // an apostrophe inside: the value ends at "';"
        {"StreamTitle='No terminator'    ", "No terminator"},
        {"StreamTitle='Open ended without quote", ""},
        {std::string("StreamTitle='  Padded  \0\0';", 28) + std::string(4, '\0'), "Padded"},
        {"StreamTitle='';StreamUrl='x';", ""},
        {"StreamUrl='http://example';", ""},
        {"StreamTitle=", ""},  // 12 bytes: too short to hold a title
        {"xxStreamTitle='{} %s %n';", "{} %s %n"},
    };
    for (const auto& c : cases) EXPECT_EQ(extractStreamTitle(c.block), c.title) << c.block;
}

}  // namespace

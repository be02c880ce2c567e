// Playlist addresses, the stream picked from M3U and PLS texts, and the decision on a stream
// response's head.
#include <string>

#include <gtest/gtest.h>

#include "radio/StreamAddress.h"

namespace {

TEST(StreamAddress, RecognisesPlaylistsByTheirAddress) {
    // Only the path before "?" counts: it must end in .m3u, .m3u8 or .pls, in any letter case. A
    // path that is just "m3u", with no dot, is not a playlist.
    const std::pair<const char*, bool> cases[] = {
        {"http://host/list.m3u", true},
        {"http://host/LIST.PLS", true},
        {"https://host/live.m3u8?token=1.mp3", true},
        {"http://host/stream.mp3?list.m3u", false},  // only the part before "?" counts
        {"http://host/stream", false},
        {"http://host/m3u", false},
    };
    for (const auto& [url, playlist] : cases) EXPECT_EQ(isPlaylistAddress(url), playlist) << url;
}

TEST(StreamAddress, PicksTheFirstHttpStreamOfAPlaylist) {
    struct Case {
        const char* name;
        std::string text, url;
    };
    // The first absolute http or https url wins. PLS keys match in any case, and blanks around "="
    // and around the value are trimmed. M3U comment lines are skipped even when they hold a url,
    // and leading spaces are trimmed. Relative paths, upper-case schemes and HLS lists with EXT-X
    // tags give the empty string, meaning no stream.
    const Case cases[] = {
        {"pls", "[playlist]\r\nNumberOfEntries=2\r\nFile1=http://a.example/one\r\nTitle1=One\r\nFile2=http://b/two\r\n",
         "http://a.example/one"},
        {"pls with blanks", "[playlist]\nfile1 = https://a.example/s \n", "https://a.example/s"},
        {"m3u with comments", "#EXTM3U\n#EXTINF:-1,Station\n# http://commented.example/\n  http://real.example/s\n",
         "http://real.example/s"},
        {"relative paths only", "#EXTM3U\nstream.mp3\n../other.mp3\nFile1=local.mp3\n", ""},
        {"hls", "#EXTM3U\n#EXT-X-VERSION:3\nhttp://host/chunk1.ts\n", ""},
        {"upper-case scheme", "HTTP://host/stream\n", ""},
        {"skips other schemes", "ftp://host/x\nhttps://host/y\n", "https://host/y"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pickStreamUrl(c.text), c.url) << c.name;
}

TEST(StreamAddress, DecidesOnTheHeadInOrder) {
    using Kind = HeadDecision::Kind;
    struct Case {
        int status;
        std::string contentType;
        Kind kind;
        std::string failure;
    };
    // The status is checked before the content type, so 404 with a playlist type is refused with
    // the status text. Both 200 and 204 count as success, and an empty or text/html type is still
    // taken as a stream. Three playlist types lead to Playlist, while AAC, Ogg, MP4 and Opus are
    // refused with a text naming the type.
    const Case cases[] = {
        {200, "audio/mpeg", Kind::Stream, ""},
        {200, "", Kind::Stream, ""},
        {204, "text/html", Kind::Stream, ""},
        {404, "audio/x-mpegurl", Kind::Refused, "Server antwortet mit 404"},  // the status comes first
        {500, "audio/mpeg", Kind::Refused, "Server antwortet mit 500"},
        {200, "audio/x-mpegurl", Kind::Playlist, ""},
        {200, "application/vnd.apple.mpegurl", Kind::Playlist, ""},
        {200, "audio/x-scpls", Kind::Playlist, ""},
        {200, "audio/aacp", Kind::Refused,
         "Dieses Stream-Format (audio/aacp) wird nicht unterstützt – bitte einen MP3-Stream wählen"},
        {200, "application/ogg", Kind::Refused,
         "Dieses Stream-Format (application/ogg) wird nicht unterstützt – bitte einen MP3-Stream wählen"},
        {200, "audio/mp4", Kind::Refused,
         "Dieses Stream-Format (audio/mp4) wird nicht unterstützt – bitte einen MP3-Stream wählen"},
        {200, "audio/opus", Kind::Refused,
         "Dieses Stream-Format (audio/opus) wird nicht unterstützt – bitte einen MP3-Stream wählen"},
    };
    for (const auto& c : cases) {
        // Only status and content type are set; every other head field keeps its default.
        http::ResponseInfo head;
        head.status = c.status;
        head.contentType = c.contentType;
        const HeadDecision d = decideHead(head);
        EXPECT_EQ(d.kind, c.kind) << c.status << " " << c.contentType;
        EXPECT_EQ(d.failure, c.failure) << c.status << " " << c.contentType;
    }
}

}  // namespace

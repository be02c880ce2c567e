// The activation socket's messages: round trips, partial reads, and the bounds that refuse a
// path list whole before it is read.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ActivationMessage.h"

namespace {

using State = ActivationDecode::State;

std::string word(uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
    return out;
}

// A path message with a hand-made body, for the malformed cases.
std::string pathsMessage(const std::string& body) {
    return std::string(kPathsLine) + word(uint32_t(body.size())) + body;
}

}  // namespace

TEST(ActivationMessage, RoundTripsAndPartialReads) {
    const std::vector<std::vector<std::string>> lists = {
        {},
        {"/music/a b.flac"},
        {"/m/ä ö.mp3", "/m/line\nbreak.ogg", "/m/folder", std::string(5000, 'x')},
    };
    for (const auto& paths : lists) {
        const std::string message = encodeActivation(paths);
        const ActivationDecode whole = decodeActivation(message);
        ASSERT_EQ(whole.state, paths.empty() ? State::Activate : State::Paths) << message.size();
        EXPECT_EQ(whole.paths, paths);
        EXPECT_EQ(whole.consumed, message.size());
        // Every shorter piece, as a non-blocking read may deliver it, asks for more.
        for (size_t cut = 0; cut < message.size(); ++cut)
            ASSERT_EQ(decodeActivation(std::string_view(message).substr(0, cut)).state, State::NeedMore)
                << "cut at " << cut << " of " << message.size();
    }
}

TEST(ActivationMessage, BoundsRefuseTheWholeListEarly) {
    // Exactly at the bounds: 4096 paths, and a body of exactly 1 MiB.
    EXPECT_EQ(decodeActivation(encodeActivation(std::vector<std::string>(kMaxHandedPaths, "/a"))).paths.size(),
              kMaxHandedPaths);
    const std::string longest(kMaxHandedBytes - 8, 'p');
    EXPECT_EQ(decodeActivation(encodeActivation({longest})).state, State::Paths);

    // One over: refused from the header alone, before the body is there to read.
    const std::string tooMany = encodeActivation(std::vector<std::string>(kMaxHandedPaths + 1, "/a"));
    const ActivationDecode many = decodeActivation(std::string_view(tooMany).substr(0, kPathsLine.size() + 8));
    EXPECT_EQ(many.state, State::Refused);
    EXPECT_TRUE(many.paths.empty());
    EXPECT_NE(many.error.find("4097"), std::string::npos) << many.error;

    const std::string tooLong = encodeActivation({std::string(kMaxHandedBytes - 7, 'p')});
    const ActivationDecode big = decodeActivation(std::string_view(tooLong).substr(0, kPathsLine.size() + 4));
    EXPECT_EQ(big.state, State::Refused);
    EXPECT_NE(big.error.find("zu groß"), std::string::npos) << big.error;
}

TEST(ActivationMessage, MalformedMessagesAreRefused) {
    const std::string onePath = word(1) + word(2) + "/a";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"unknown word", "hello\n"},
        {"other case", "Activate\n"},
        {"no count", pathsMessage("")},
        {"zero paths", pathsMessage(word(0))},
        {"path longer than the body", pathsMessage(word(1) + word(9) + "/a")},
        {"fewer paths than counted", pathsMessage(word(2) + word(2) + "/a")},
        {"bytes after the last path", pathsMessage(onePath + "zz")},
        {"empty path", pathsMessage(word(1) + word(0))},
        {"zero byte in a path", pathsMessage(word(1) + word(3) + std::string("/a\0", 3))},
    };
    for (const auto& c : cases) {
        const ActivationDecode decoded = decodeActivation(c.bytes);
        EXPECT_EQ(decoded.state, State::Refused) << c.name;
        EXPECT_TRUE(decoded.paths.empty()) << c.name;
        EXPECT_FALSE(decoded.error.empty()) << c.name;
    }
    EXPECT_EQ(decodeActivation(pathsMessage(onePath)).paths, std::vector<std::string>{"/a"});
}

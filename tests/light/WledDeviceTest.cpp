// Reading a WLED controller's answers (info, firmware version, effect metadata), the host names we
// accept, and the per-frame decisions about the device's own effects.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "light/WledDevice.h"
#include "light/WledHost.h"
#include "light/WledNative.h"

using namespace light;

namespace {

TEST(WledAnswers, InfoGivesCountNameAndVersionWithinLimits) {
    // The response is passed as a status code and a body.
    WledInfo info = readWledInfo({200, R"({"leds":{"count":144,"pwr":0},"name":"Regal","ver":"0.14.4"})"});
    EXPECT_TRUE(info.found);
    EXPECT_EQ(info.ledCount, 144);
    EXPECT_EQ(info.name, "Regal");
    EXPECT_EQ(info.version, "0.14.4");

    // A device cannot make us size buffers for millions of LEDs.
    EXPECT_EQ(readWledInfo({200, R"({"leds":{"count":5000000}})"}).ledCount, 4096);
    EXPECT_EQ(readWledInfo({200, R"({"leds":{"count":1e300}})"}).ledCount, 4096);
    // A negative count, a count given as a string, a missing leds object, a body that is not JSON,
    // a JSON array, a non-200 status and an empty status-0 answer all give found false and a count
    // of 0.
    for (const net::LanResponse& bad : std::vector<net::LanResponse>{{200, R"({"leds":{"count":-3}})"},
                                                                     {200, R"({"leds":{"count":"60"}})"},
                                                                     {200, R"({"name":"x"})"},
                                                                     {200, "not json"},
                                                                     {200, "[1,2]"},
                                                                     {404, R"({"leds":{"count":60}})"},
                                                                     {0, ""}}) {
        const WledInfo none = readWledInfo(bad);
        EXPECT_FALSE(none.found) << bad.body;
        EXPECT_EQ(none.ledCount, 0) << bad.body;
    }
}

TEST(WledAnswers, SyncModeFollowsTheFirmwareVersion) {
    struct Case {
        const char* version;
        int mode;
    };
    // Versions from 0.15 on, including a pre-release suffix, 1.0 and one with a leading space, map
    // to mode 6, as does "-1.20"; 0.14 and older, empty or unparseable text map to 2.
    for (const Case c :
         {Case{"0.14.4", 2}, Case{"0.15.0", 6}, Case{"0.15.0-b3", 6}, Case{"1.0", 6}, Case{"0.13", 2}, Case{" 0.16", 6},
          Case{"0.14", 2}, Case{"", 2}, Case{"abc", 2}, Case{"0", 2}, Case{"0.", 2}, Case{"-1.20", 6}}) {
        EXPECT_EQ(audioSyncModeFor(c.version), c.mode) << '"' << c.version << '"';
    }
    // The config body enables AudioReactive and sets the given sync mode.
    EXPECT_EQ(audioSyncConfigBody(6), R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":6}}}})");
}

TEST(WledAnswers, SoundReactiveEffectsByFlagsAndNameSortedByBytes) {
    // Names and metadata are read by index, so the two arrays must line up entry for entry.
    const auto names = net::parseJson(
        R"(["Solid","Blink","RSVD","-","Zebra","Wave","Gravimeter","GEQ","Äther","Bass",7,"Pixels","Tail"])");
    const auto metadata = net::parseJson(
        R"(["", "!;!;;1v", "!;!;;1v", "!;;;1f", "!;!;!;1v;sx=8", "!;!;!;2", "!;!;!;1f", "!;!;!;12v", "!;;;1v", "!;!;!;1", "!;;;1v", 5, ";;;v1"])");
    ASSERT_TRUE(names && metadata);
    const std::vector<WledEffect> effects = soundReactiveEffects(*names, *metadata);
    std::vector<std::string> seen;
    // Each entry is written as "index name", which checks the kept indices as well as the order.
    for (const WledEffect& e : effects) seen.push_back(std::to_string(e.index) + " " + e.name);
    // "1v" and "1f" qualify, "2" and "1" alone do not, "RSVD" and "-" never; entries that are not
    // strings are skipped; "GEQ" before "Gravimeter" (bytes), "Äther" (UTF-8) after ASCII.
    EXPECT_EQ(seen, (std::vector<std::string>{"1 Blink", "7 GEQ", "6 Gravimeter", "12 Tail", "4 Zebra", "8 Äther"}));

    // Prefixes first; arrays of different lengths use the shorter.
    const auto shortNames = net::parseJson(R"(["Ripple Peak","Ripple","Extra"])");
    const auto shortMeta = net::parseJson(R"(["!;;;1v","!;;;1v"])");
    const std::vector<WledEffect> two = soundReactiveEffects(*shortNames, *shortMeta);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].name, "Ripple");
    EXPECT_EQ(two[1].name, "Ripple Peak");
}

TEST(WledHost, OnlyPlainHostNamesAndAddresses) {
    // Letters, digits, dots and hyphens pass; a port, a path, spaces, CR/LF, non-ASCII, brackets
    // and a scheme are rejected, and the length may be at most 253.
    for (const char* good : {"wled.local", "127.0.0.5", "WLED-Kitchen", "a"})
        EXPECT_TRUE(isValidWledHost(good)) << good;
    for (const char* bad : {"", "host:80", "host/x", "a b", "wled\r\nX: y", "höst", "[::1]", "http://wled"})
        EXPECT_FALSE(isValidWledHost(bad)) << bad;
    EXPECT_TRUE(isValidWledHost(std::string(253, 'a')));
    EXPECT_FALSE(isValidWledHost(std::string(254, 'a')));

    const auto loopback = parseDottedIpv4("127.0.0.5");
    ASSERT_TRUE(loopback);
    // The first byte in memory holds 127 and the last holds 5, so the address stays in the written
    // order.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&*loopback);  // network order: as written
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[3], 5);
    // Rejected: too few or too many parts, a part above 255, empty parts, a trailing dot, four
    // digits, letters and empty text.
    for (const char* bad : {"1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "1.2.3.", "1234.1.1.1", "a.b.c.d", ""})
        EXPECT_FALSE(parseDottedIpv4(bad)) << bad;
    // Digits and dots are enough for looksNumeric, even when the text is not a valid address.
    EXPECT_TRUE(looksNumeric("1.2.3"));
    EXPECT_FALSE(looksNumeric("wled1"));
}

// ---- the device's own effects, frame by frame ----

std::vector<WledEffect> effectList(int count) {
    // Ids start at 10 and step by 3, so an effect id never equals its position in the list.
    std::vector<WledEffect> list;
    for (int i = 0; i < count; ++i) list.push_back({10 + i * 3, "fx" + std::to_string(i)});
    return list;
}

TEST(DeviceEffects, ANewTrackNeverKeepsTheEffect) {
    for (const int count : {2, 3, 7}) {
        const std::vector<WledEffect> list = effectList(count);
        NativeState state;
        std::string pending;
        const PaletteColors palette{};
        NativeInput input;
        input.effects = list;
        input.palette = &palette;
        input.dt = 0.016f;
        std::set<int> used;
        // Each of 300 tracks must switch to a different effect, and a second step with the same
        // track must report nothing to send.
        for (int track = 0; track < 300; ++track) {
            const std::string id = "track " + std::to_string(track);
            input.track = id;
            const int before = state.effect;
            ASSERT_TRUE(stepNativeEffects(state, input, pending));
            EXPECT_NE(state.effect, before) << count << " effects, track " << track;
            used.insert(state.effect);
            EXPECT_FALSE(stepNativeEffects(state, input, pending));  // the same track: nothing new
        }
        // Over 300 tracks every effect in the list is used at least once.
        EXPECT_EQ(used.size(), size_t(count));  // every effect comes up
    }
}

TEST(DeviceEffects, WithoutAutoTheFirstEffectStaysAndStateTextFollows) {
    const std::vector<WledEffect> list = effectList(4);
    NativeState state;
    std::string pending;
    const PaletteColors palette{Color3{1, 0, 0}, Color3{0, 1, 0}, Color3{0, 0, 1}};
    NativeInput input;
    input.autoEffect = false;
    input.colors = false;
    input.brightness = 0.5f;
    input.effects = list;
    input.palette = &palette;
    input.track = "a";
    ASSERT_TRUE(stepNativeEffects(state, input, pending));
    // Brightness 0.5 becomes 128 (0.5 × 255 = 127.5, rounded), fx is the first id 10, and with
    // colours off no col is sent.
    EXPECT_EQ(pending, R"({"on":true,"bri":128,"seg":{"fx":10}})");
    input.track = "b";
    // Without Auto a new track changes nothing, so the step returns false and the effect stays 10.
    EXPECT_FALSE(stepNativeEffects(state, input, pending));
    EXPECT_EQ(state.effect, 10);
    input.brightness = 0.0f;  // never below 1
    // A brightness change makes the step send again, and 0 is still sent as 1.
    ASSERT_TRUE(stepNativeEffects(state, input, pending));
    EXPECT_EQ(pending, R"({"on":true,"bri":1,"seg":{"fx":10}})");
    // No effects known yet: brightness and colours only.
    NativeState fresh;
    input.effects = {};
    input.colors = true;
    ASSERT_TRUE(stepNativeEffects(fresh, input, pending));
    // With an empty effect list, no fx is sent; colours go out as pal 4 and three byte triples.
    EXPECT_EQ(pending, R"({"on":true,"bri":1,"seg":{"pal":4,"col":[[255,0,0],[0,255,0],[0,0,255]]}})");
}

TEST(DeviceEffects, ColoursAreRefreshedAfterASecondWhenTheyMoved) {
    const std::vector<WledEffect> list = effectList(1);
    NativeState state;
    std::string pending;
    PaletteColors palette{Color3{0.5f, 0.5f, 0.5f}, Color3{0.2f, 0.2f, 0.2f}, Color3{0.9f, 0.9f, 0.9f}};
    NativeInput input;
    input.effects = list;
    input.palette = &palette;
    // A step of 0.25 s means four steps make one second.
    input.dt = 0.25f;
    ASSERT_TRUE(stepNativeEffects(state, input, pending));
    palette[1].g = 0.3f;                                                                      // moved by 0.1
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(stepNativeEffects(state, input, pending)) << i;  // 0.75 s
    EXPECT_TRUE(stepNativeEffects(state, input, pending));                                    // 1.0 s
    // The moved colour is sent as bytes: 0.2 × 255 = 51 and 0.3 × 255 = 76.5, rounded to 77.
    EXPECT_NE(pending.find("[51,77,51]"), std::string::npos) << pending;
    // The earlier change of 0.1 was enough to resend, but 0.03 is below the threshold, so nothing
    // is sent even after two seconds.
    palette[2].b = 0.93f;  // 0.03: too small
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(stepNativeEffects(state, input, pending));
    // Without the colour option a moved palette changes nothing.
    input.colors = false;
    palette[0].r = 0.0f;
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(stepNativeEffects(state, input, pending));
}

}  // namespace

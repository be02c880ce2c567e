// The WLED link against the fixture device on 127.0.0.N (its JSON interface on port 80, recorders
// on the UDP ports): audio-sync set-up by firmware, the effect list, the learnt LED count,
// realtime frames and audio-sync packets as they arrive, host changes and refused hosts.
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureServer.h"
#include "LightTestFrames.h"
#include "light/RoomLight.h"
#include "light/WledDevice.h"
#include "net/Json.h"
#include "platform/Log.h"
#include "settings/Settings.h"

using namespace light;

namespace {

// Each test stands its device on its own loopback address; nothing listens on kNobody.
constexpr const char* kNobody = "127.0.0.189";

// Builds the fixture's route table as JSON text and fills its three placeholders with the LED
// count, the firmware version and the text of the "um" object. The effect names and the fxdata
// entries line up by index, so index 6 of fxdata is a bare number and index 2 is named "RSVD"; the
// set-up test relies on both.
std::string deviceRoutes(const std::string& version, const std::string& audioReactive, int leds = 30) {
    std::string routes = R"({"routes": [
      {"path": "/json/info", "body_json": {"leds": {"count": LEDS}, "name": "Fixture", "ver": "VERSION"}},
      {"path": "/json/cfg", "method": "GET", "body_json": {"id": {"name": "Fixture"}, "um": {AUDIO}}},
      {"path": "/json/cfg", "method": "POST", "body_json": {"success": true}},
      {"path": "/json/state", "method": "POST", "body_json": {"success": true}},
      {"path": "/json/eff", "body_json": ["Solid", "Blink", "RSVD", "GEQ", "Gravimeter", "Wave", "Aurora", "Ripple Peak"]},
      {"path": "/json/fxdata", "body_json": ["", "!;!;;1v", "!;;;1v", "!;!;!;1f", "!;!;!;12v", "!;!;!;2", 7, "!;!;!;1v"]}
    ]})";
    // Each placeholder occurs once and is replaced over its own length (4, 7, 5 characters); if
    // find() returned npos, std::string::replace would throw std::out_of_range.
    routes.replace(routes.find("LEDS"), 4, std::to_string(leds));
    routes.replace(routes.find("VERSION"), 7, version);
    routes.replace(routes.find("AUDIO"), 5, audioReactive);
    return routes;
}

// The fixture serves HTTP on port 80 of the given loopback address and records UDP on the realtime
// and audio-sync ports, so a test can read back both datagram streams separately.
std::vector<std::string> deviceArgs(const std::string& host) {
    return {"--host", host,
            "--port", "80",
            "--udp",  std::to_string(kRealtimePort),
            "--udp",  std::to_string(kAudioSyncPort)};
}

// The requests the device saw with this method and path, as parsed JSON log entries.
std::vector<net::JsonValue> requestsTo(const FixtureServer& device, const std::string& method,
                                       const std::string& path) {
    // Log lines that do not parse as JSON are skipped; matches keep their order in the log.
    std::vector<net::JsonValue> found;
    for (const std::string& line : device.requestLog()) {
        std::optional<net::JsonValue> entry = net::parseJson(line);
        if (entry && net::getString(*entry, "method") == method && net::getString(*entry, "path") == path)
            found.push_back(std::move(*entry));
    }
    return found;
}

// One recorded datagram: the port it reached, the fixture's time stamp in seconds (only
// differences are compared) and the raw payload decoded from base64.
struct Datagram {
    int port = 0;
    double time = 0;
    std::string bytes;
};

// Decodes with the standard alphabet and stops at the first character outside it, so '=' padding
// ends the output. Each character adds 6 bits, and a byte is emitted once 8 or more are held.
// Example: characters at alphabet positions 19 and 16 give value 19 << 6 | 16 = 1232 with 12 bits;
// one byte (1232 >> 4) & 0xff = 77 is emitted and 4 bits stay.
std::string base64Decode(const std::string& text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, value = 0;
    for (const char c : text) {
        const size_t at = kAlphabet.find(c);
        if (at == std::string::npos) break;
        value = (value << 6) | int(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((value >> bits) & 0xff));
        }
    }
    return out;
}

// Keeps only the entries for one port, in log order; unparsable lines are ignored.
std::vector<Datagram> datagramsTo(const FixtureServer& device, int port) {
    std::vector<Datagram> found;
    for (const std::string& line : device.datagramLog()) {
        const std::optional<net::JsonValue> entry = net::parseJson(line);
        if (!entry || int(net::getNumber(*entry, "port")) != port) continue;
        found.push_back({port, net::getNumber(*entry, "time"), base64Decode(net::getString(*entry, "base64"))});
    }
    return found;
}

// The fixture logs a datagram a moment after it was sent: wait until the log of one port stops growing.
std::vector<Datagram> settledDatagramsTo(const FixtureServer& device, int port) {
    // Polls every 50 ms and stops only after four polls in a row without a new entry, which is at
    // least 200 ms of quiet; any growth resets the count. The last snapshot is returned.
    std::vector<Datagram> found = datagramsTo(device, port);
    for (int quiet = 0; quiet < 4;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<Datagram> now = datagramsTo(device, port);
        quiet = now.size() == found.size() ? quiet + 1 : 0;
        found = now;
    }
    return found;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the whole set-up on the calling thread with a cancel flag that stays false, so the result
// is final when this returns.
SetupResult setUp(const std::string& host) {
    const std::atomic<bool> cancelled{false};
    return runWledSetup(lanRequestTo(host), cancelled);
}

// The cases pin down the sync mode the set-up wants: 2 on 0.14.x firmware, 6 from 0.15 on. It
// writes the configuration only when the mode differs or the module is switched off, and each
// write also turns the module on.
TEST(WledSetup, SyncModeByFirmwareAndConfigWrittenOnlyWhenNeeded) {
    struct Case {
        const char* version;
        const char* audioReactive;
        const char* postedBody;  // null: no configuration write
    };
    const Case cases[] = {
        {"0.14.3", R"("AudioReactive": {"enabled": true, "sync": {"mode": 0}})",
         R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":2}}}})"},
        {"0.15.0", R"("AudioReactive": {"enabled": true, "sync": {"mode": 1}})",
         R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":6}}}})"},
        {"0.15.1", R"("AudioReactive": {"enabled": true, "sync": {"mode": 6}})", nullptr},
        {"0.14.0", R"("AudioReactive": {"sync": {"mode": 2}})", nullptr},  // "enabled" absent counts as on
        {"0.15.0", R"("AudioReactive": {"enabled": false, "sync": {"mode": 6}})",
         R"({"um":{"AudioReactive":{"enabled":true,"sync":{"mode":6}}}})"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh fixture on the same address; the previous one is destroyed at the
        // end of its iteration before this one binds.
        FixtureServer device(deviceRoutes(c.version, c.audioReactive), deviceArgs("127.0.0.181"));
        const SetupResult result = setUp("127.0.0.181");
        EXPECT_EQ(result.status, kSetupReady) << c.version;
        const std::vector<net::JsonValue> posts = requestsTo(device, "POST", "/json/cfg");
        if (c.postedBody) {
            ASSERT_EQ(posts.size(), 1u) << c.version;
            EXPECT_EQ(net::getString(posts[0], "body"), c.postedBody);
        } else {
            // googletest evaluates the streamed message only when the expectation fails, that is,
            // when posts is not empty, so posts[0] exists whenever it is read.
            EXPECT_TRUE(posts.empty()) << c.version << ": " << net::getString(posts[0], "body");
        }
        // "1v" and "1f" qualify, "2" does not, "RSVD" never, a number is skipped; sorted by name.
        std::vector<std::string> names;
        // Formatting index and name together checks that each effect keeps its device index after
        // the sort by name.
        for (const WledEffect& e : result.effects) names.push_back(std::to_string(e.index) + " " + e.name);
        EXPECT_EQ(names, (std::vector<std::string>{"1 Blink", "3 GEQ", "4 Gravimeter", "7 Ripple Peak"}));
    }
}

// Without an AudioReactive entry the set-up stops after reading the configuration and lists no
// effects. The second half needs an address nobody listens on, so the connection is refused rather
// than timed out.
TEST(WledSetup, NoAudioModuleAndNoDevice) {
    {
        FixtureServer device(deviceRoutes("0.15.0", R"("Other": {})"), deviceArgs("127.0.0.181"));
        const SetupResult result = setUp("127.0.0.181");
        EXPECT_EQ(result.status, kSetupNoAudio);
        EXPECT_TRUE(result.effects.empty());
        EXPECT_EQ(device.requestLog().size(), 1u);  // only the configuration was read
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(setUp(kNobody).status, kSetupUnreachable);
    EXPECT_FALSE(detectWled(kNobody).found);
    EXPECT_EQ(queryLedCount(lanRequestTo(kNobody)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));  // refused at once
}

// Runs the frame loop's calls at about 60 frames a second for `seconds`, with music that moves.
void runFrames(RoomLight& light, TestFrame& music, double seconds, int& frame, const std::string& track = "") {
    // Advances about 60 frames a second by sleeping 16 ms, with dt measured from the real clock so
    // oversleeping is included. `frame` is taken by reference so successive calls continue one
    // sequence: the music keeps moving and the beat stays on every 30th frame overall.
    const PaletteColors palette = testPalette();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        const auto now = std::chrono::steady_clock::now();
        LightFrameInput input;
        for (size_t i = 0; i < music.bands.size(); ++i)
            music.bands[i] = 0.5f + 0.45f * std::sin(float(frame) * 0.2f + float(i) * 0.4f);
        music.frame.level = 0.5f + 0.3f * std::sin(float(frame) * 0.1f);
        // A beat falls on frame 0, 30, 60 and so on; between beats the pulse rests at 0.4.
        music.frame.beat = frame % 30 == 0;
        music.frame.beatPulse = music.frame.beat ? 1.0f : 0.4f;
        input.analysis = &music.get();
        input.palette = palette;
        input.track = track;
        input.dt = std::chrono::duration<float>(now - last).count();
        last = now;
        light.update(input);
        ++frame;
    }
}

// The link starts with 1 LED configured while the device reports 30. It must learn the 30 through
// the frame loop within 100 rounds of 0.05 s and log the change. After the new count is
// configured, only full-length frames are checked.
TEST(WledLink, LearnsTheLedCountAndSendsRealtimeFrames) {
    FixtureServer device(deviceRoutes("0.15.0", R"("AudioReactive": {})", 30), deviceArgs("127.0.0.182"));
    TempDir dir;
    ASSERT_TRUE(openLogFile(dir.path() / "pulsoria.log"));
    Settings settings;
    settings.light_wled = true;
    settings.wled_host = "127.0.0.182";
    settings.wled_leds = 1;
    settings.wled_effect = int(LightEffect::Spectrum);
    RoomLight light;
    TestFrame music;
    int frame = 0;
    light.configure(settings);
    EXPECT_TRUE(light.linked());
    std::optional<int> learnt;
    // Up to 100 rounds of about 0.05 s give the link roughly five seconds to report.
    for (int i = 0; i < 100 && !learnt; ++i) {
        runFrames(light, music, 0.05, frame);
        learnt = light.takeLearntLedCount();
    }
    ASSERT_EQ(learnt, 30);
    EXPECT_FALSE(light.takeLearntLedCount());  // reported once
    settings.wled_leds = *learnt;
    light.configure(settings);
    runFrames(light, music, 1.0, frame);
    closeLogFile();
    EXPECT_NE(readFile(dir.path() / "pulsoria.log").find("[info] WLED: 30 LEDs (vorher 1)\n"), std::string::npos);

    std::vector<Datagram> frames = datagramsTo(device, kRealtimePort);
    // Only frames of 2 + 3 × 30 = 92 bytes count; datagrams sent while one LED was configured (2 +
    // 3 = 5 bytes) are dropped.
    std::erase_if(frames, [](const Datagram& d) { return d.bytes.size() != 2 + 3 * 30; });
    ASSERT_GE(frames.size(), 20u);
    EXPECT_LE(frames.size(), 42u);  // at most 40 a second
    std::set<std::string> distinct;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Same header as in the packet tests: DRGB, then the 2-second return to the device's own
        // mode.
        EXPECT_EQ(frames[i].bytes[0], 2);
        EXPECT_EQ(frames[i].bytes[1], 2);
        if (i > 0) {
            EXPECT_GE(frames[i].time - frames[i - 1].time, 0.024) << i;  // 1 ms for the stamp
        }
        distinct.insert(frames[i].bytes);
    }
    EXPECT_GT(distinct.size(), frames.size() / 2);  // the colours follow the music
    // With the mode left at its default, nothing goes to the audio-sync port.
    EXPECT_TRUE(datagramsTo(device, kAudioSyncPort).empty());
}

// In DeviceEffects mode the set-up runs in the background and is polled through the frame loop.
// The device then runs its own effects: each new track sets a different effect, the link streams
// audio-sync packets at up to 50 a second, and it sends no realtime frames.
TEST(WledLink, DeviceEffectsGetAudioSyncAndANewEffectPerTrack) {
    FixtureServer device(deviceRoutes("0.15.0", R"("AudioReactive": {"enabled": true, "sync": {"mode": 6}})", 30),
                         deviceArgs("127.0.0.183"));
    Settings settings;
    settings.light_wled = true;
    settings.wled_host = "127.0.0.183";
    settings.wled_leds = 30;
    settings.wled_mode = int(WledMode::DeviceEffects);
    RoomLight light;
    TestFrame music;
    int frame = 0;
    light.configure(settings);
    EXPECT_EQ(light.setupStatus(), kSetupRunning);
    // Up to 100 rounds of 0.05 s; the track stays "A" so later track changes are the first ones.
    for (int i = 0; i < 100 && light.setupStatus() != kSetupReady; ++i) runFrames(light, music, 0.05, frame, "A");
    ASSERT_EQ(light.setupStatus(), kSetupReady);
    // Four, because only Blink, GEQ, Gravimeter and Ripple Peak qualify in the route table.
    ASSERT_EQ(light.deviceEffects().size(), 4u);

    // Each new track posts a different effect, with our brightness and colours.
    std::vector<int> effects;
    for (const char* track : {"B", "C", "D", "E"}) {
        runFrames(light, music, 0.3, frame, track);
        effects.push_back(light.deviceEffect());
    }
    for (size_t i = 1; i < effects.size(); ++i) EXPECT_NE(effects[i], effects[i - 1]);
    const std::vector<net::JsonValue> posts = requestsTo(device, "POST", "/json/state");
    ASSERT_GE(posts.size(), 4u);
    const std::string last = net::getString(posts.back(), "body");
    // rfind(..., 0) == 0 is a starts-with test: brightness 204, the latest effect, palette 4 and
    // the start of the colour list.
    EXPECT_EQ(
        last.rfind(R"({"on":true,"bri":204,"seg":{"fx":)" + std::to_string(effects.back()) + R"(,"pal":4,"col":[[)", 0),
        0u)
        << last;
    EXPECT_TRUE(requestsTo(device, "POST", "/json/cfg").empty());  // already listening on mode 6

    const std::vector<Datagram> sync = datagramsTo(device, kAudioSyncPort);
    ASSERT_GE(sync.size(), 20u);
    for (size_t i = 0; i < sync.size(); ++i) {
        // Each sync packet is 44 bytes with the same six-byte header the packet tests check.
        ASSERT_EQ(sync[i].bytes.size(), 44u);
        EXPECT_EQ(sync[i].bytes.substr(0, 6), std::string("00002\0", 6));
        // The counter starts at 0 and goes up by one per packet; casting i to uint8_t keeps the
        // comparison right after the counter wraps at 256.
        EXPECT_EQ(uint8_t(sync[i].bytes[17]), uint8_t(i));  // the frame counter
        if (i > 0) {
            EXPECT_GE(sync[i].time - sync[i - 1].time, 0.019) << i;  // at most 50 a second
        }
    }
    EXPECT_TRUE(datagramsTo(device, kRealtimePort).empty());  // no realtime frames in this mode

    // Another host forgets the effect list, the status and the sync socket of the old one.
    settings.wled_host = kNobody;
    light.configure(settings);
    EXPECT_TRUE(light.deviceEffects().empty());
    // Waiting for the log to settle keeps datagrams already in flight out of the comparison made
    // after the new host is refused.
    const size_t before = settledDatagramsTo(device, kAudioSyncPort).size();
    for (int i = 0; i < 100 && light.setupStatus() == kSetupRunning; ++i) runFrames(light, music, 0.05, frame, "E");
    EXPECT_EQ(light.setupStatus(), kSetupUnreachable);
    runFrames(light, music, 0.2, frame, "F");
    // After the set-up reports unreachable and 0.2 s more of frames, the old device has received
    // no further sync packets.
    EXPECT_EQ(settledDatagramsTo(device, kAudioSyncPort).size(), before);
}

// Each host string is a near miss of the device's address: a port, a path, a space, three parts
// and an octet with four digits. No link is made, detection still answers with found false, and
// the fixture logs no request and no datagram.
TEST(WledLink, RefusedHostsAreNeverContacted) {
    FixtureServer device(deviceRoutes("0.15.0", R"("AudioReactive": {})"), deviceArgs("127.0.0.184"));
    for (const char* host : {"127.0.0.184:80", "127.0.0.184/json", "127.0.0.184 x", "127.0.0", "127.0.0.1844"}) {
        Settings settings;
        settings.light_wled = true;
        settings.wled_host = host;
        settings.wled_leds = 10;
        RoomLight light;
        light.configure(settings);
        EXPECT_FALSE(light.linked()) << host;
        TestFrame music;
        int frame = 0;
        runFrames(light, music, 0.1, frame);
        // startDetection accepts even a refused host; the result comes back through takeDetection,
        // polled every 5 ms up to 100 times.
        ASSERT_TRUE(light.startDetection(host));
        std::optional<WledInfo> info;
        for (int i = 0; i < 100 && !info; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            info = light.takeDetection();
        }
        ASSERT_TRUE(info) << host;
        EXPECT_FALSE(info->found) << host;
    }
    EXPECT_TRUE(device.requestLog().empty());
    EXPECT_TRUE(device.datagramLog().empty());
}

TEST(WledLink, DetectionAndOwnedTasks) {
    // Sixty LEDs here, so the detected count cannot be confused with the default of 30 from
    // deviceRoutes.
    FixtureServer device(deviceRoutes("0.15.0", R"("AudioReactive": {})", 60), deviceArgs("127.0.0.185"));
    RoomLight light;
    ASSERT_TRUE(light.startDetection("127.0.0.185"));
    std::optional<WledInfo> info;
    // Up to 200 polls of 10 ms, about two seconds, for the detection result.
    for (int i = 0; i < 200 && !info; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        info = light.takeDetection();
    }
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->found);
    EXPECT_EQ(info->ledCount, 60);
    EXPECT_EQ(info->name, "Fixture");
    EXPECT_EQ(info->version, "0.15.0");

    // A device that never answers: going away waits for the running request, no longer than its
    // time-out, and nothing is left writing into the destroyed object.
    FixtureServer silent(R"({"routes": {"/json/info": {"silent": true}, "/json/cfg": {"silent": true}}})",
                         deviceArgs("127.0.0.186"));
    // The clock starts before the block, so the measured time includes destroying the RoomLight
    // while its detection and set-up requests are still hanging on the silent device.
    const auto start = std::chrono::steady_clock::now();
    {
        Settings settings;
        settings.light_wled = true;
        settings.wled_host = "127.0.0.186";
        settings.wled_leds = 10;
        settings.wled_mode = int(WledMode::DeviceEffects);
        auto busy = std::make_unique<RoomLight>();
        busy->configure(settings);
        busy->startDetection("127.0.0.186");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(busy->detecting());
        EXPECT_EQ(busy->setupStatus(), kSetupRunning);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(3500));  // the set-up stops after its first request
    EXPECT_GE(requestsTo(silent, "GET", "/json/info").size(), 2u);
    // No request reached the effect list, so the set-up never got past its first step before the
    // object went away.
    EXPECT_TRUE(requestsTo(silent, "GET", "/json/eff").empty());
}

}  // namespace

// Talking to a WLED controller's JSON interface: detection, the LED count, and the set-up of its
// audio sync with the list of its sound-reactive effects. The readers of the device's answers are
// pure; the requests are blocking and run on the room light's background tasks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/Json.h"
#include "net/Lan.h"

namespace light {

inline constexpr int kInfoTimeoutMs = 2000;
inline constexpr int kConfigTimeoutMs = 3000;  // /json/cfg, /json/eff, /json/fxdata
inline constexpr int kStateTimeoutMs = 1500;
inline constexpr int kMaxWledLeds = 4096;  // a device's count beyond the setting's range is clamped

struct WledInfo {
    bool found = false;    // the device answered with an LED count above 0
    int32_t ledCount = 0;  // "leds"."count", clamped to 0..4096
    std::string name;      // "name"
    std::string version;   // "ver"
};

struct WledEffect {
    int index = 0;     // the effect's number on the device
    std::string name;  // as the device names it (shown as text only)
};

// Setup status texts of the device's own effects.
inline constexpr std::string_view kSetupRunning = "setup";
inline constexpr std::string_view kSetupReady = "ready";
inline constexpr std::string_view kSetupNoAudio = "noaudio";
inline constexpr std::string_view kSetupUnreachable = "unreachable";

struct SetupResult {
    std::string status;               // one of the texts above
    std::vector<WledEffect> effects;  // sound-reactive effects, sorted by name
};

// One request to the device: method, path, body, time-out in ms. The real one is lanRequest on
// the host; tests stand in the fixture device the same way.
using WledRequest = std::function<net::LanResponse(std::string_view method, std::string_view path,
                                                   std::string_view body, int timeoutMs)>;
WledRequest lanRequestTo(std::string host);

// ---- readers of device answers (pure) ----

// The info document of a 200 answer; anything else is "not found".
WledInfo readWledInfo(const net::LanResponse& response);
// Sync mode for firmware "ver": 6 from 0.15 on (major > 0 or minor > 14), else 2, also when the
// version does not read as "%d.%d".
int audioSyncModeFor(std::string_view version);
// Effects of "/json/eff" whose "/json/fxdata" flags (fourth ";" field) contain "1" and also "v"
// or "f", whose name is neither "RSVD" nor "-"; entries that are not strings are skipped. Sorted
// by name, byte by byte.
std::vector<WledEffect> soundReactiveEffects(const net::JsonValue& names, const net::JsonValue& metadata);
// The body that switches the AudioReactive module on and to receiving in `mode`.
std::string audioSyncConfigBody(int mode);

// ---- requests (blocking) ----

// GET "/json/info" (2000 ms) on a valid host name; not found for anything else.
WledInfo detectWled(const std::string& host);
// The device's LED count, 0 on any failure.
int queryLedCount(const WledRequest& request);
// The chain that makes the device listen to our audio sync: configuration, firmware version, a
// configuration write only when needed, the effect list. `cancelled` is looked at between
// requests, so an owner going away waits for one request at most.
SetupResult runWledSetup(const WledRequest& request, const std::atomic<bool>& cancelled);

}  // namespace light

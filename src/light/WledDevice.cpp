// WLED's JSON interface: detection, LED count, and the audio-sync set-up chain.
#include "light/WledDevice.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "light/WledHost.h"
#include "platform/Log.h"

namespace light {
namespace {

// Any status other than 200 yields no document without parsing the body.
std::optional<net::JsonValue> jsonOf(const net::LanResponse& response) {
    if (response.status != 200) return std::nullopt;
    return net::parseJson(response.body);
}

// Reads "%d" as the C library does: optional blanks, an optional sign, digits.
bool readInt(std::string_view& text, int& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return false;
    text.remove_prefix(size_t(end - text.data()));
    return true;
}

// The fourth ";"-separated field of an effect's metadata, empty when there is none.
std::string_view flagsOf(std::string_view metadata) {
    // Skips three semicolons: "a;b;c;1f;d" gives "1f", and fewer than three fields give an empty
    // view.
    for (int field = 0; field < 3; ++field) {
        const size_t semicolon = metadata.find(';');
        if (semicolon == std::string_view::npos) return {};
        metadata.remove_prefix(semicolon + 1);
    }
    return metadata.substr(0, metadata.find(';'));
}

}  // namespace

WledRequest lanRequestTo(std::string host) {
    // The host is moved into the closure, so the request can run on a task thread while the
    // owner's host changes.
    return [host = std::move(host)](std::string_view method, std::string_view path, std::string_view body,
                                    int timeoutMs) { return net::lanRequest(host, method, path, body, timeoutMs); };
}

WledInfo readWledInfo(const net::LanResponse& response) {
    WledInfo info;
    const std::optional<net::JsonValue> document = jsonOf(response);
    // Without a document the default info is returned, and readWledInfo then reports found only if
    // that default count is positive.
    if (!document) return info;
    if (const net::JsonValue* leds = net::find(*document, "leds")) {
        const double count = net::getNumber(*leds, "count", 0.0);
        // A device cannot make us size buffers beyond what the setting allows.
        if (std::isfinite(count)) info.ledCount = int32_t(std::clamp(count, 0.0, double(kMaxWledLeds)));
    }
    info.name = net::getString(*document, "name");
    info.version = net::getString(*document, "ver");
    // A count that is negative clamps to 0 and so marks the device as not found.
    info.found = info.ledCount > 0;
    return info;
}

int audioSyncModeFor(std::string_view version) {
    int major = 0, minor = 0;
    std::string_view rest = version;
    const bool read =
        readInt(rest, major) && !rest.empty() && rest.front() == '.' && (rest.remove_prefix(1), readInt(rest, minor));
    if (!read) return 2;
    // "0.15.0" gives major 0, minor 15 and thus 6; "0.14.4" and any text that does not start with
    // "number.number" give 2.
    return major > 0 || minor > 14 ? 6 : 2;
}

std::vector<WledEffect> soundReactiveEffects(const net::JsonValue& names, const net::JsonValue& metadata) {
    std::vector<WledEffect> effects;
    const auto nameItems = names.items();
    const auto metaItems = metadata.items();
    // Names and metadata are paired by position up to the shorter list; the position becomes the
    // effect's id.
    const size_t count = std::min(nameItems.size(), metaItems.size());
    for (size_t i = 0; i < count; ++i) {
        if (nameItems[i].kind() != net::JsonKind::String || metaItems[i].kind() != net::JsonKind::String) continue;
        const std::string_view flags = flagsOf(metaItems[i].text());
        // Reactive means the flags field holds a '1' together with a 'v' or an 'f'.
        const bool reactive = flags.find('1') != std::string_view::npos &&
                              (flags.find('v') != std::string_view::npos || flags.find('f') != std::string_view::npos);
        const std::string& name = nameItems[i].text();
        if (!reactive || name == "RSVD" || name == "-") continue;
        effects.push_back({int(i), name});
    }
    // std::string compares its bytes as unsigned characters: a prefix sorts first.
    std::stable_sort(effects.begin(), effects.end(),
                     [](const WledEffect& a, const WledEffect& b) { return a.name < b.name; });
    return effects;
}

std::string audioSyncConfigBody(int mode) {
    return "{\"um\":{\"AudioReactive\":{\"enabled\":true,\"sync\":{\"mode\":" + std::to_string(mode) + "}}}}";
}

WledInfo detectWled(const std::string& host) {
    if (!isValidWledHost(host)) return {};
    return readWledInfo(net::lanRequest(host, "GET", "/json/info", "", kInfoTimeoutMs));
}

// A failed request yields the default info's count, which collectTasks ignores unless it is
// positive.
int queryLedCount(const WledRequest& request) {
    return readWledInfo(request("GET", "/json/info", "", kInfoTimeoutMs)).ledCount;
}

SetupResult runWledSetup(const WledRequest& request, const std::atomic<bool>& cancelled) {
    // The status stays unreachable on every early return, cancellation included.
    SetupResult result{std::string(kSetupUnreachable), {}};
    const std::optional<net::JsonValue> config = jsonOf(request("GET", "/json/cfg", "", kConfigTimeoutMs));
    if (!config) return result;
    const net::JsonValue* modules = net::find(*config, "um");
    const net::JsonValue* audio = modules ? net::find(*modules, "AudioReactive") : nullptr;
    if (!audio) {
        result.status = kSetupNoAudio;
        return result;
    }
    if (cancelled) return result;

    const WledInfo info = readWledInfo(request("GET", "/json/info", "", kInfoTimeoutMs));
    const int wanted = audioSyncModeFor(info.version);
    const net::JsonValue* sync = net::find(*audio, "sync");
    const double mode = sync ? net::getNumber(*sync, "mode", 0.0) : 0.0;
    const net::JsonValue* enabled = net::find(*audio, "enabled");
    // A missing or non-boolean "enabled" counts as on.
    const bool on = !enabled || enabled->kind() != net::JsonKind::Bool || enabled->boolean();
    // A missing sync mode reads as 0 and so always leads to the configuration post.
    if ((mode != 2.0 && mode != 6.0) || !on) {
        if (cancelled) return result;
        if (request("POST", "/json/cfg", audioSyncConfigBody(wanted), kConfigTimeoutMs).status != 200) return result;
        logInfo("WLED: Audio-Sync auf Empfang gestellt (Modus {})", wanted);
    }

    if (cancelled) return result;
    const std::optional<net::JsonValue> names = jsonOf(request("GET", "/json/eff", "", kConfigTimeoutMs));
    if (cancelled) return result;
    const std::optional<net::JsonValue> metadata = jsonOf(request("GET", "/json/fxdata", "", kConfigTimeoutMs));
    // Effects are listed only when both replies are arrays; otherwise the set-up still ends ready
    // with an empty list.
    if (names && metadata && names->kind() == net::JsonKind::Array && metadata->kind() == net::JsonKind::Array)
        result.effects = soundReactiveEffects(*names, *metadata);
    result.status = kSetupReady;
    return result;
}

}  // namespace light

// RoomLight: the WLED link's state (settings, host, sockets, background tasks) and the frame:
// colours for realtime frames, or audio sync and effect states for the device's own effects.
#include "light/RoomLight.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "light/WledHost.h"
#include "net/LanResolve.h"
#include "platform/Log.h"
#include "settings/Settings.h"

namespace light {

// Seeds the native state's random generator from the steady clock.
RoomLight::RoomLight() {
    // Each run picks its own sequence of device effects per track.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // Only the low 32 bits of the tick count are kept, and the `| 1u` makes the seed odd, so it is
    // never zero.
    native_.random.state = uint32_t(now) | 1u;
}

// Members are destroyed in reverse order of declaration, so the LightTask members, declared last,
// go first: each sets its cancel flag and joins its thread before the sockets, buffers and host
// strings that the tasks are compared against are gone.
RoomLight::~RoomLight() = default;

// =====================================================================================
// Settings and the link
// =====================================================================================

void RoomLight::configure(const Settings& s) {
    effectParams_.effect = std::clamp(s.wled_effect, 0, 8);
    effectParams_.direction = std::clamp(s.wled_direction, 0, 3);
    effectParams_.speed = std::clamp(finiteOr0(s.wled_speed), 0.1f, 4.0f);
    effectParams_.trail = clamp01(s.wled_trail);
    effectParams_.dropFlash = s.wled_drop_flash;
    effectParams_.brightness = clamp01(s.light_brightness);
    // Clamping before the cast keeps mode_ within the three declared enumerators.
    mode_ = WledMode(std::clamp(s.wled_mode, 0, 2));
    layout_ = {std::clamp(s.wled_shape, 0, 2),
               std::max(0, s.wled_side_left),
               std::max(0, s.wled_side_top),
               std::max(0, s.wled_side_right),
               std::max(0, s.wled_side_bottom),
               std::clamp(s.wled_start, 0, 3),
               s.wled_clockwise,
               s.wled_reverse,
               s.wled_ambient_beat};
    colorSource_ = ColorSource(std::clamp(s.light_colors, 0, 2));
    fixedColor_ = {s.light_color[0], s.light_color[1], s.light_color[2]};
    deviceEffectAuto_ = s.wled_fx_auto;
    deviceEffectColors_ = s.wled_fx_colors;
    // The same bound that readWledInfo applies to a device's report, so a learnt count fed back
    // into `wled_leds` survives this clamp unchanged.
    ledCount_ = std::clamp(s.wled_leds, 0, kMaxWledLeds);

    const bool wanted = s.light_wled && !s.wled_host.empty() && ledCount_ > 0;
    const bool hostChanged = s.wled_host != host_;
    if (hostChanged) host_ = s.wled_host;
    // closeLink runs before openLink so the old sockets and address are dropped. With the link
    // switched off, the link stays closed.
    if (wanted != wanted_ || hostChanged) {
        wanted_ = wanted;
        closeLink();
        if (wanted_) openLink();
    }
    // Setting syncWanted_ to false here makes the next block see a change whenever mode 2 is still
    // wanted, so the set-up runs again for the new device.
    if (hostChanged) {  // what belonged to the old device
        deviceEffects_.clear();
        setupStatus_.clear();
        sync_.close();
        syncWanted_ = false;
    }
    const bool syncWanted = wanted_ && mode_ == WledMode::DeviceEffects;
    if (syncWanted != syncWanted_) {
        syncWanted_ = syncWanted;
        if (syncWanted_) {
            // Without an address yet, linkTo opens the sync socket once resolution succeeds,
            // because syncWanted_ is already true.
            if (address_) sync_.open(*address_, kAudioSyncPort);
            setupNeeded_ = true;
            native_.dirty = true;
            native_.effect = -1;
        } else {
            sync_.close();
        }
    }
    // Acting only when `wled_fx` itself changed means the frame loop copying deviceEffect() back
    // into the setting does not mark the state dirty again.
    if (s.wled_fx != settingsEffect_) {
        settingsEffect_ = s.wled_fx;
        if (s.wled_fx != native_.effect) {  // the user chose another effect on the settings page
            native_.effect = s.wled_fx;
            native_.dirty = true;
        }
    }
    // Returns at once unless a set-up is needed, mode 2 is wanted, an address is known and no
    // set-up is running, so calling it on every configure is cheap.
    startSetup();
}

void RoomLight::openLink() {
    // Only a plain host name or address is ever contacted; a dotted address needs no lookup.
    if (!isValidWledHost(host_) || (looksNumeric(host_) && !parseDottedIpv4(host_))) {
        logWarn("WLED: {} nicht erreichbar", host_);
        return;
    }
    // A dotted IPv4 address links at once; any other valid name goes to the background resolve.
    if (const std::optional<uint32_t> address = parseDottedIpv4(host_)) {
        linkTo(*address);
        return;
    }
    resolveNeeded_ = true;
    startResolve();
}

void RoomLight::closeLink() {
    realtime_.close();
    sync_.close();
    address_.reset();
    // Dropping these flags stops a task that finishes later from restarting itself for the closed
    // link; setupNeeded_ stays set but waits for an address.
    resolveNeeded_ = ledCountNeeded_ = false;
}

void RoomLight::linkTo(uint32_t address) {
    resolveNeeded_ = false;
    // address_ is set only after the realtime socket opened, so a failure leaves the link down and
    // the LED-count and set-up tasks, which need an address, never start.
    if (!realtime_.open(address, kRealtimePort)) {
        logWarn("WLED: {} nicht erreichbar", host_);
        return;
    }
    address_ = address;
    if (syncWanted_) sync_.open(address, kAudioSyncPort);
    ledCountNeeded_ = true;
    startLedCount();
}

// =====================================================================================
// Background tasks
// =====================================================================================

void RoomLight::startResolve() {
    // While a resolve is still running, resolveNeeded_ stays set and collectTasks calls this again
    // after taking the result.
    if (!resolveNeeded_ || resolveTask_.busy()) return;
    resolveNeeded_ = false;
    resolveHost_ = host_;
    // The lambda captures a copy of the host, so the task's thread never reads host_, which
    // configure may change meanwhile.
    resolveTask_.start([host = host_](const std::atomic<bool>&) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kInfoTimeoutMs);
        return net::resolveIpv4Before(host, deadline, net::systemIpv4Lookup);
    });
}

void RoomLight::startLedCount() {
    if (!ledCountNeeded_ || ledCountTask_.busy() || !address_) return;
    ledCountNeeded_ = false;
    ledCountHost_ = host_;
    ledCountTask_.start([request = lanRequestTo(host_)](const std::atomic<bool>&) { return queryLedCount(request); });
}

// The status reads as running until collectTasks stores the outcome or clears it for a stale run.
void RoomLight::startSetup() {
    if (!setupNeeded_ || !syncWanted_ || !address_ || setupTask_.busy()) return;
    setupNeeded_ = false;
    setupStatus_ = kSetupRunning;
    setupHost_ = host_;
    // The cancel flag lets runWledSetup stop between its requests when the owner is being
    // destroyed.
    setupTask_.start([request = lanRequestTo(host_)](const std::atomic<bool>& cancelled) {
        return runWledSetup(request, cancelled);
    });
}

bool RoomLight::startDetection(const std::string& host) {
    return detectTask_.start([host](const std::atomic<bool>&) { return detectWled(host); });
}

void RoomLight::collectTasks() {
    // The outer optional means the task finished, the inner one that an address was found.
    if (std::optional<std::optional<uint32_t>> resolved = resolveTask_.take()) {
        // A result is dropped when the link was switched off, the host changed since the start, or
        // an address is already known.
        if (wanted_ && resolveHost_ == host_ && !address_) {
            if (*resolved)
                linkTo(**resolved);
            else
                logWarn("WLED: {} nicht erreichbar", host_);  // off until the settings change
        }
        // Each take is followed by its start function, because a need flag may have been set while
        // the previous run was busy.
        startResolve();
    }
    if (std::optional<int> count = ledCountTask_.take()) {
        // With the setting at 60 and the device reporting 144, the log reads "144 LEDs (vorher
        // 60)" and 144 waits in learntLedCount_; ledCount_ itself changes only through configure.
        if (ledCountHost_ == host_ && address_ && *count > 0 && *count != ledCount_) {
            logInfo("WLED: {} LEDs (vorher {})", *count, ledCount_);
            learntLedCount_ = *count;
        }
        startLedCount();
    }
    if (std::optional<SetupResult> setup = setupTask_.take()) {
        if (setupHost_ == host_ && syncWanted_) {
            setupStatus_ = std::move(setup->status);
            deviceEffects_ = std::move(setup->effects);
        } else if (setupStatus_ == kSetupRunning) {
            setupStatus_.clear();
        }
        startSetup();
    }
    // Taking joins a finished post thread, which lets pumpWled start the next post.
    postTask_.take();  // the post's outcome changes nothing: the next change posts again
}

// =====================================================================================
// The frame
// =====================================================================================

void RoomLight::update(const LightFrameInput& input) {
    // Tasks are collected before the early return so a pending resolve can still bring the link
    // up.
    collectTasks();
    if (!realtime_.isOpen() || !input.analysis) return;
    // A negative dt becomes 0 so no effect runs backwards.
    const float dt = std::max(0.0f, finiteOr0(input.dt));
    const PaletteColors colors = lightPalette(colorSource_, input.palette, input.coverPalette, fixedColor_);
    switch (mode_) {
        case WledMode::DeviceEffects:
            updateNative(input, colors, dt);
            sendAudioSync(*input.analysis, dt);
            pumpWled();
            // Mode 2 returns here, so no realtime datagrams are sent while the device shows its
            // own effects.
            return;
        case WledMode::Ambilight:
            renderAmbilight(ambilight_, input.edges, *input.analysis, ledCount_, layout_, effectParams_.brightness,
                            effectParams_.trail, dt, rgb_);
            break;
        case WledMode::Effects:
            renderEffects(effects_, *input.analysis, colors, ledCount_, effectParams_, dt, rgb_);
            break;
    }
    // A frame goes out only when realtimeClock_.tick reports one due, not necessarily on every
    // update.
    if (realtimeClock_.tick(dt)) sendRealtimeFrame();
}

void RoomLight::sendRealtimeFrame() {
    // The LED count comes from the bytes just computed; each datagram is built into the reused
    // datagram_ buffer and sent with only its first size bytes.
    const int datagrams = realtimeDatagramCount(int(rgb_.size() / 3));
    for (int i = 0; i < datagrams; ++i) {
        const size_t size = buildRealtimeDatagram(rgb_, i, datagram_);
        realtime_.send(std::span(datagram_).first(size));
    }
}

void RoomLight::updateNative(const LightFrameInput& input, const PaletteColors& colors, float dt) {
    // Nothing is stepped or posted until the set-up reported ready, which is also when
    // deviceEffects_ holds the device's list.
    if (setupStatus_ != kSetupReady) return;
    NativeInput native;
    native.track = input.track;
    native.autoEffect = deviceEffectAuto_;
    native.colors = deviceEffectColors_;
    native.brightness = effectParams_.brightness;
    native.palette = &colors;
    native.effects = deviceEffects_;
    native.dt = dt;
    stepNativeEffects(native_, native, pendingState_);
}

void RoomLight::sendAudioSync(const AnalysisFrame& analysis, float dt) {
    if (!sync_.isOpen()) return;
    const float level = finiteOr0(analysis.level);
    // Exponential smoothing at rate 6 per second: at dt = 1/60 the factor is 1 − e^−0.1 ≈ 0.095,
    // so about a tenth of the gap closes each frame.
    syncLevel_ += (level - syncLevel_) * (1.0f - std::exp(-6.0f * dt));
    // A non-finite value would otherwise persist, since each step builds on the last.
    if (!std::isfinite(syncLevel_)) syncLevel_ = 0.0f;
    // The beat is latched across frames with no packet due and cleared only after a packet carried
    // it.
    beatSeen_ = beatSeen_ || analysis.beat;
    if (!syncClock_.tick(dt)) return;
    AudioSyncInput packet;
    packet.level = level;
    packet.smoothedLevel = syncLevel_;
    packet.beatSeen = beatSeen_;
    // The counter is a byte and wraps from 255 to 0.
    packet.frameCounter = syncCounter_++;
    packet.bands = analysis.bands;
    sync_.send(buildAudioSyncPacket(packet));
    beatSeen_ = false;
}

void RoomLight::pumpWled() {
    if (postTask_.busy() || pendingState_.empty()) return;
    // One post at a time; the body is moved into the task and the emptied string is cleared so it
    // is not posted twice.
    postTask_.start([request = lanRequestTo(host_), body = std::move(pendingState_)](const std::atomic<bool>&) {
        return request("POST", "/json/state", body, kStateTimeoutMs).status == 200;
    });
    pendingState_.clear();
}

}  // namespace light

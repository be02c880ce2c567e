// Room light: makes LED strips on a WLED controller in the local network follow the music. Once
// per frame the frame loop hands over the settings (configure) and the analysis, palette and
// picture edges (update); RoomLight computes the LED colours (built-in effects or ambilight) and
// sends them as realtime UDP frames, or, with the device's own effects, feeds the controller's
// audio sync and posts effect states. Every network wait runs on a background task of its own,
// collected by the frame loop without blocking.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/AnalysisFrame.h"
#include "light/Ambilight.h"
#include "light/LightColor.h"
#include "light/LightEffects.h"
#include "light/LightTask.h"
#include "light/UdpSender.h"
#include "light/WledDevice.h"
#include "light/WledNative.h"
#include "light/WledPackets.h"
#include "render/Palette.h"

struct Settings;

namespace light {

// What the frame loop hands the room light each frame. Pointers and views are valid for the call.
struct LightFrameInput {
    const AnalysisFrame* analysis = nullptr;
    PaletteColors palette{};                      // the visualisation's three colours
    const PaletteColors* coverPalette = nullptr;  // the cover's, when there is one
    EdgeImage edges;                              // the picture's edge for the ambilight (may be empty)
    std::string_view track;                       // identity of what plays now
    float dt = 0;                                 // seconds since the last frame
};

// The link's modes (setting `wled_mode`).
enum class WledMode : int { Effects = 0, Ambilight = 1, DeviceEffects = 2 };

class RoomLight {
public:
    RoomLight();
    // Waits for running tasks, each for at most the request it is in.
    ~RoomLight();
    RoomLight(const RoomLight&) = delete;
    RoomLight& operator=(const RoomLight&) = delete;

    // ---- frame-loop thread ----

    // Takes over the settings: effect, layout and colours every call; opens or closes the link
    // when WLED is switched, the host or the mode changes. Cheap when nothing changed.
    void configure(const Settings& settings);
    // One frame: collects finished tasks, computes colours and sends what is due.
    void update(const LightFrameInput& input);

    // The LED count the device reported when it differs from the setting (once); the frame loop
    // stores it in `wled_leds`.
    std::optional<int> takeLearntLedCount() { return std::exchange(learntLedCount_, std::nullopt); }
    // The ambilight runs: the frame loop reads back the picture edges only then.
    bool ambilightActive() const { return realtime_.isOpen() && mode_ == WledMode::Ambilight; }
    // Realtime frames are being sent (modes 0 and 1) or the link is up (mode 2).
    bool linked() const { return realtime_.isOpen(); }
    // Set-up status of the device's own effects: "", "setup", "ready", "noaudio", "unreachable".
    std::string_view setupStatus() const { return setupStatus_; }
    std::span<const WledEffect> deviceEffects() const { return deviceEffects_; }
    // The device effect in use (-1 = none); the frame loop keeps `wled_fx` in step with it.
    int deviceEffect() const { return native_.effect; }
    // The bytes computed last frame, 3 per LED.
    std::span<const uint8_t> ledBytes() const { return rgb_; }

    // Detection for the settings page: GET "/json/info" on `host` in the background. False while
    // a detection is still running.
    bool startDetection(const std::string& host);
    bool detecting() const { return detectTask_.busy(); }
    std::optional<WledInfo> takeDetection() { return detectTask_.take(); }

private:
    void openLink();
    void closeLink();
    void linkTo(uint32_t address);
    void collectTasks();
    void startResolve();
    void startLedCount();
    void startSetup();
    void updateNative(const LightFrameInput& input, const PaletteColors& colors, float dt);
    void sendAudioSync(const AnalysisFrame& analysis, float dt);
    void pumpWled();
    void sendRealtimeFrame();

    // ---- settings as last configured ----
    EffectParams effectParams_;
    AmbilightLayout layout_;
    WledMode mode_ = WledMode::Effects;
    ColorSource colorSource_ = ColorSource::Visualisation;
    Color3 fixedColor_{1.0f, 0.45f, 0.1f};
    bool deviceEffectAuto_ = true;
    bool deviceEffectColors_ = true;
    int ledCount_ = 0;
    int settingsEffect_ = -1;  // `wled_fx` as last seen

    // ---- link ----
    bool wanted_ = false;              // light_wled on, a host, LEDs
    std::string host_;                 // the host the sockets belong to
    std::optional<uint32_t> address_;  // resolved, network byte order
    UdpSender realtime_;               // port 21324
    UdpSender sync_;                   // port 11988
    bool syncWanted_ = false;          // WLED on in mode 2
    bool resolveNeeded_ = false, ledCountNeeded_ = false, setupNeeded_ = false;
    std::optional<int> learntLedCount_;
    std::string setupStatus_;
    std::vector<WledEffect> deviceEffects_;

    // ---- per frame ----
    EffectState effects_;
    AmbilightState ambilight_;
    std::vector<uint8_t> rgb_;
    RealtimeDatagram datagram_{};
    SendClock realtimeClock_{0.025};
    SendClock syncClock_{0.020};
    float syncLevel_ = 0;  // the smoothed level of the audio sync
    bool beatSeen_ = false;
    uint8_t syncCounter_ = 0;
    NativeState native_;
    std::string pendingState_;  // the state text waiting to be posted

    // ---- background tasks (declared last: they stop first); the host each was started for ----
    std::string resolveHost_, ledCountHost_, setupHost_;
    LightTask<std::optional<uint32_t>> resolveTask_;
    LightTask<int> ledCountTask_;
    LightTask<SetupResult> setupTask_;
    LightTask<bool> postTask_;
    LightTask<WledInfo> detectTask_;
};

}  // namespace light

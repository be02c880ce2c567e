// Automatic mode change: stepping through the modes in menu order every N seconds, or the director,
// which listens to the music and picks a mode whose mood fits, cutting on new sections, mood changes
// and drops, holding during build-ups and landing on a beat. Pure logic; the frame loop calls
// autoModeChange once per frame and the renderer picks up the changed `mode` setting.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "analysis/AnalysisFrame.h"
#include "render/ModeRegistry.h"

struct Settings;

// Energy of a genre text: +1 energetic, −1 calm, 0 unknown (substring match, ASCII lowered).
int genreEnergy(std::string_view genre);

// Which modes may be chosen automatically (by default the modes this build draws).
using ModeFilter = std::function<bool(int)>;

class Director {
public:
    explicit Director(ModeFilter eligible = isModeBuilt) : eligible_(std::move(eligible)) {}

    // One frame: the new mode id, or −1 for no change.
    int update(const AnalysisFrame& frame, float dt, int currentMode, std::string_view genre, int maxSeconds);
    // A mode of the mood class (menu order, avoiding the last four modes left) chosen at random.
    int pick(ModeMood mood, int currentMode);
    void reset();  // back to "not initialised", nothing pending
    void restartTimer() { seconds_ = 0; }

    ModeMood mood() const { return mood_; }
    float secondsSinceChange() const { return seconds_; }
    bool changePending() const { return pendingSeconds_ >= 0; }
    int pendingTarget() const { return pendingTarget_; }
    const std::array<int, 4>& history() const { return history_; }

private:
    ModeFilter eligible_;
    uint32_t random_ = 0;
    float fast_ = 0, slow_ = 0;
    bool initialized_ = false;
    ModeMood mood_ = ModeMood::Medium;
    float seconds_ = 0;
    float sectionTimer_ = 0;
    float pendingSeconds_ = -1;
    int pendingTarget_ = -1;
    std::array<int, 4> history_ = {-1, -1, -1, -1};  // modes left, newest first
};

// Both automatic-change states; they live for the run.
struct AutoModeChange {
    Director director;
    float sequentialSeconds = 0;
    ModeFilter eligible = isModeBuilt;  // the sequential order skips modes this build cannot draw
};

// Once per frame: with `auto_cycle` off both states reset; otherwise the sequential order or the
// director may write a new `mode`. Returns true when the mode changed.
bool autoModeChange(AutoModeChange& state, Settings& settings, const AnalysisFrame& frame, float dt,
                    std::string_view genre);

// The mode a track change switches to: the director's choice with `auto_cycle` and `director` on,
// else the next mode in menu order; the automatic-change timer restarts either way.
int modeForTrackChange(AutoModeChange& state, const Settings& settings);

// The director's rules and the sequential automatic change.
#include "render/Director.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "settings/Settings.h"

namespace {

// Matched as substrings of the lowered genre, so "deep house" hits "house". Energetic words are
// tried first, so a genre naming both kinds counts as energetic.
constexpr std::string_view kEnergeticWords[] = {"techno",    "trance",     "house",  "drum",  "metal",   "hard",
                                                "punk",      "electro",    "dance",  "rave",  "dubstep", "edm",
                                                "hardstyle", "industrial", "gabber", "jungle"};
constexpr std::string_view kCalmWords[] = {
    "classical",  "klassik", "ambient", "jazz",  "chanson", "acoustic",       "folk",  "ballad", "new age",
    "soundtrack", "chill",   "lounge",  "piano", "meditat", "easy listening", "opera", "blues",  "soul"};

// Distance by numeric mood value; 2 is the widest gap the code tests for.
int moodDistance(ModeMood a, ModeMood b) {
    return std::abs(int(a) - int(b));
}

}  // namespace

int genreEnergy(std::string_view genre) {
    std::string lower(genre);
    // Only ASCII capitals are lowered, and other bytes stay unchanged.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (std::string_view word : kEnergeticWords)
        if (lower.find(word) != std::string::npos) return 1;
    for (std::string_view word : kCalmWords)
        if (lower.find(word) != std::string::npos) return -1;
    return 0;
}

void Director::reset() {
    initialized_ = false;
    pendingSeconds_ = -1;
    pendingTarget_ = -1;
    seconds_ = 0;
}

int Director::pick(ModeMood mood, int currentMode) {
    std::vector<int> candidates;
    auto inHistory = [&](int id) { return std::find(history_.begin(), history_.end(), id) != history_.end(); };
    // Pass 1 takes the exact mood outside the recent history, pass 2 allows the history, and pass
    // 3 accepts moods one class away. The current mode and filtered modes are never candidates.
    for (int pass = 1; pass <= 3 && candidates.empty(); ++pass) {
        for (const ModeInfo& mode : modeTable()) {
            if (mode.id == currentMode || (eligible_ && !eligible_(mode.id))) continue;
            const bool fits = pass == 3 ? moodDistance(mode.mood, mood) <= 1 : mode.mood == mood;
            if (fits && !(pass == 1 && inHistory(mode.id))) candidates.push_back(mode.id);
        }
    }
    // With no candidate the current mode returns and the history stays unchanged.
    if (candidates.empty()) return currentMode;
    // Linear congruential step; the shift drops the low 8 bits, whose cycles are short, before the
    // modulo.
    random_ = random_ * 1664525u + 1013904223u;
    const int chosen = candidates[(random_ >> 8) % candidates.size()];
    // The mode being left goes to the front, and the oldest of the four entries falls off.
    std::move_backward(history_.begin(), history_.end() - 1, history_.end());
    history_[0] = currentMode;
    return chosen;
}

int Director::update(const AnalysisFrame& frame, float dt, int currentMode, std::string_view genre, int maxSeconds) {
    seconds_ += dt;
    // Silence cancels a pending cut, but seconds_ keeps counting.
    if (frame.silent) {
        pendingSeconds_ = -1;
        pendingTarget_ = -1;
        return -1;
    }
    // At 120 bpm tempo is 0.5. With a neutral genre, dynamics 0.5 and bass 0.4, energy is 0.275 +
    // 0.15 + 0.1 = 0.525.
    const float tempo = frame.bpm > 0 ? std::clamp((frame.bpm - 75.0f) / 90.0f, 0.0f, 1.0f) : 0.5f;
    const float energy = std::clamp(0.12f * float(genreEnergy(genre)) + 0.55f * frame.dynamics +
                                        0.25f * std::min(1.5f * frame.bass, 1.0f) + 0.2f * tempo,
                                    0.0f, 1.0f);
    if (!initialized_) {
        fast_ = slow_ = energy;
        initialized_ = true;
    }
    // Followers with 3 s and 25 s time constants; the exp form keeps them independent of frame
    // rate.
    fast_ += (energy - fast_) * (1.0f - std::exp(-dt / 3.0f));
    slow_ += (energy - slow_) * (1.0f - std::exp(-dt / 25.0f));

    const ModeMood before = mood_;
    // Hysteresis: calm below 0.36 and powerful above 0.64. Leaving calm needs more than 0.42 and
    // leaving powerful less than 0.58; otherwise the mood holds.
    if (slow_ < 0.36f)
        mood_ = ModeMood::Calm;
    else if (slow_ > 0.64f)
        mood_ = ModeMood::Powerful;
    else if (mood_ == ModeMood::Calm && slow_ > 0.42f)
        mood_ = ModeMood::Medium;
    else if (mood_ == ModeMood::Powerful && slow_ < 0.58f)
        mood_ = ModeMood::Medium;

    // A new section counts only while the fast and slow averages stay more than 0.16 apart.
    sectionTimer_ = std::abs(fast_ - slow_) > 0.16f ? sectionTimer_ + dt : 0.0f;

    if (pendingSeconds_ < 0) {
        const bool newSection = sectionTimer_ > 1.5f && seconds_ > 15;
        const bool moodChanged = mood_ != before && seconds_ > 10;
        const bool drop = (frame.drop || frame.section.impactNow > 0) && seconds_ > 6;
        const bool mismatch = moodDistance(findMode(currentMode).mood, mood_) == 2 && seconds_ > 8;
        const bool buildUp = frame.section.section == SectionState::BuildUp;
        // A drop cuts at once to a powerful mode, without the beat wait or pending state.
        if (drop) {
            seconds_ = 0;
            sectionTimer_ = 0;
            return pick(ModeMood::Powerful, currentMode);
        }
        // The time limit is at least 15 s and grows by 20 s during a build-up, which also
        // suppresses the other cut reasons.
        const float limit = float(std::max(15, maxSeconds)) + (buildUp ? 20.0f : 0.0f);
        if (((newSection || moodChanged || mismatch) && !buildUp) || seconds_ > limit) {
            ModeMood target = mood_;
            // A section rising above the long average aims one class higher, capped at 2.
            if (newSection && !buildUp && fast_ > slow_ + 0.1f) target = ModeMood(std::min(int(mood_) + 1, 2));
            pendingTarget_ = pick(target, currentMode);
            pendingSeconds_ = 0;
        }
    }
    if (pendingSeconds_ >= 0) {
        pendingSeconds_ += dt;
        // The cut waits for a beat for at most 2 s. Timers restart even when pick returned the
        // current mode.
        if (!frame.beat && pendingSeconds_ <= 2.0f) return -1;
        const int target = pendingTarget_;
        pendingSeconds_ = -1;
        pendingTarget_ = -1;
        seconds_ = 0;
        sectionTimer_ = 0;
        return target == currentMode ? -1 : target;
    }
    return -1;
}

namespace {

int nextEligible(int id, const ModeFilter& eligible) {
    int next = id;
    // At most kModeCount steps through nextMode; if no mode passes the filter, the id stays.
    for (int step = 0; step < kModeCount; ++step) {
        next = nextMode(next);
        if (!eligible || eligible(next)) return next;
    }
    return id;
}

}  // namespace

bool autoModeChange(AutoModeChange& state, Settings& settings, const AnalysisFrame& frame, float dt,
                    std::string_view genre) {
    if (!settings.auto_cycle) {
        state.sequentialSeconds = 0;
        state.director.reset();
        return false;
    }
    int next = -1;
    if (settings.director) {
        next = state.director.update(frame, dt, settings.mode, genre, settings.cycle_seconds);
    } else {
        state.sequentialSeconds += dt;
        const float due = float(settings.cycle_seconds);
        // With 30 s and cycle_on_beat, the change comes on the first beat or silent frame after 30
        // s, or otherwise on the first frame past 34 s.
        if (state.sequentialSeconds >= due &&
            (!settings.cycle_on_beat || frame.beat || frame.silent || state.sequentialSeconds > due + 4)) {
            next = nextEligible(settings.mode, state.eligible);
            state.sequentialSeconds = 0;
        }
    }
    if (next < 0 || next == settings.mode) return false;
    settings.mode = next;
    return true;
}

int modeForTrackChange(AutoModeChange& state, const Settings& settings) {
    state.sequentialSeconds = 0;
    if (settings.auto_cycle && settings.director) {
        // This path uses the director's current mood and restarts only its seconds counter.
        const int chosen = state.director.pick(state.director.mood(), settings.mode);
        state.director.restartTimer();
        return chosen;
    }
    // Table order by id, wrapping after the last id.
    for (int step = 1; step <= kModeCount; ++step) {
        const int id = (settings.mode + step) % kModeCount;
        if (!state.eligible || state.eligible(id)) return id;
    }
    return settings.mode;
}

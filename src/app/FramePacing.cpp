// Frame pacing formulas.
#include "app/FramePacing.h"

#include <algorithm>
#include <cmath>

int frameRateCap(const PacingInput& in) {
    // An fpsMode above 3 counts as 240. With VSync and a known rate the cap is rounded up, so
    // 59.94 Hz gives 60.
    int cap = in.fpsMode == 1 ? 30 : in.fpsMode == 2 ? 60 : in.fpsMode == 3 ? 120 : 240;
    if (in.fpsMode == 0 && in.displayRate >= 1) cap = std::min(cap, int(std::ceil(in.displayRate)));
    const bool userIsWatching = in.focused && (in.settingsOpen || in.idleSeconds < 2.5);
    // The saver acts only when nobody is watching. An unfocused window drops to 30, and silence
    // drops to 15; for example, focused, idle 10 s and silent at 144 Hz gives 15.
    if (in.backgroundSaver && !userIsWatching) {
        if (!in.focused) cap = std::min(cap, 30);
        if (cap > 15 && in.silent) cap = 15;
    }
    return cap;
}

double pacingSleepSeconds(int cap, double frameElapsedSeconds) {
    if (cap <= 0) return 0;
    return std::max(0.0, 1.0 / cap - frameElapsedSeconds);
}

float autoResolutionBudgetMs(bool framesOrBenchmarkRun, float commandLineBudgetMs, double refreshRate, int cap) {
    if (commandLineBudgetMs > 0) return commandLineBudgetMs;
    if (framesOrBenchmarkRun) return 0;
    // For example, at 144 Hz with cap 60 the budget is 1000/60 ≈ 16.67 ms.
    const double rate = std::min(refreshRate, double(cap));
    return rate > 0 ? float(1000.0 / rate) : 0.0f;
}

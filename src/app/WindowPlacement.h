// Whether a saved window position still lies on one of the monitors (they may have changed
// since the position was stored).
#pragma once

#include <optional>
#include <span>

struct MonitorArea {
    int x = 0, y = 0, width = 0, height = 0;  // work area in screen coordinates
};

// True when (x, y) lies on the work area, with the tolerances that keep a window reachable.
bool positionFitsMonitor(int x, int y, const MonitorArea& area);

// The index of the first monitor the saved position fits, or nothing (the system places it).
std::optional<size_t> monitorForSavedPosition(int x, int y, std::span<const MonitorArea> monitors);

// Saved-position check against the monitors' work areas.
#include "app/WindowPlacement.h"

// Example: an area at x 0 with width 1920 accepts x from -50 to 1819, keeping at least 100 px of
// the window's left part on the area.
bool positionFitsMonitor(int x, int y, const MonitorArea& a) {
    return x >= a.x - 50 && y >= a.y - 10 && x < a.x + a.width - 100 && y < a.y + a.height - 50;
}

std::optional<size_t> monitorForSavedPosition(int x, int y, std::span<const MonitorArea> monitors) {
    // Overlapping areas: the first matching monitor wins.
    for (size_t i = 0; i < monitors.size(); ++i)
        if (positionFitsMonitor(x, y, monitors[i])) return i;
    return std::nullopt;
}

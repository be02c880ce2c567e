// Sleeping to a deadline on the monotonic clock, precise enough for 120-FPS pacing without
// busy waiting.
#pragma once

// Sleeps `seconds`; zero or negative durations return at once.
void sleepPrecise(double seconds);

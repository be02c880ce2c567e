// Which stored bytes make up the song being heard (the time machine's song capture): from the
// title mark in force at the play position to the next mark, or to the live end while the song
// still runs. Pure planning over the marks, and the capture itself held by reference until a
// worker copies it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "radio/StreamStore.h"

// The song being heard, as bytes.
struct RadioCapture {
    std::string bytes;         // the station's MP3 bytes, cut at byte positions (players resynchronise)
    std::string title;         // the stream title, UTF-8; empty when none was sent yet
    bool startKnown = false;   // the song's beginning was received (it began after tuning in)
    bool stillRunning = true;  // no later title came yet: the capture ends at the live end
};

struct CapturePlan {
    uint64_t start = 0, end = 0;  // stored bytes [start, end)
    std::string title;
    bool startKnown = false;
    bool stillRunning = true;
};

// The song at play position `playback`, given the marks (oldest first) and the stored range.
CapturePlan planCapture(const std::vector<TitleMark>& marks, uint64_t playback, uint64_t oldest, uint64_t live);

// A capture whose bytes are still shared with the store: cheap to take on the frame thread, copied
// where it is written.
struct PendingCapture {
    StoreSpan span;
    std::string title;
    bool startKnown = false;
    bool stillRunning = true;

    RadioCapture take() const { return {span.bytes(), title, startKnown, stillRunning}; }
};

// Finding the song being heard among the title marks.
#include "radio/RadioCapture.h"

#include <algorithm>

CapturePlan planCapture(const std::vector<TitleMark>& marks, uint64_t playback, uint64_t oldest, uint64_t live) {
    CapturePlan plan;
    plan.start = oldest;
    plan.end = live;
    for (const TitleMark& mark : marks) {
        // Marks run oldest first, so the last mark at or before the play position names the song
        // and the first one after it ends the song.
        if (playback < mark.position) {  // a later song
            plan.end = mark.position;
            plan.stillRunning = false;
            break;
        }
        plan.title = mark.title;
        // A start counts as known only if its mark still lies inside the stored range.
        plan.startKnown = mark.startKnown && mark.position >= oldest;
        plan.start = mark.position;
    }
    // Without a matching mark the capture starts at the oldest byte with no title; the clamps also
    // cut it to the stored range.
    plan.start = std::max(plan.start, oldest);
    plan.end = std::min(plan.end, live);
    return plan;
}

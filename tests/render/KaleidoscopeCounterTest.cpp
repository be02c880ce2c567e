// The cover kaleidoscope's mirror count: a change after more than fifteen beats, at once on a drop,
// the cross-fade restarting with each change; the counter knows nothing of the cover.
#include <gtest/gtest.h>

#include "render/modes/KaleidoscopeCounter.h"

namespace {

TEST(KaleidoscopeCounter, ChangesAfterMoreThanFifteenBeatsAndBlends) {
    KaleidoscopeCounter k;
    EXPECT_EQ(k.mirrorsNow, 8);
    EXPECT_EQ(k.blend, 1);
    for (int i = 0; i < 15; ++i) advanceKaleidoscope(k, 0.1f, true, false);
    EXPECT_EQ(k.mirrorsNow, 8);  // fifteen beats are not enough
    advanceKaleidoscope(k, 0.1f, false, false);
    EXPECT_EQ(k.mirrorsNow, 8);
    advanceKaleidoscope(k, 0.1f, true, false);  // the sixteenth
    EXPECT_EQ(k.mirrorsNow, 6);
    EXPECT_EQ(k.mirrorsBefore, 8);
    EXPECT_EQ(k.blend, 0);
    EXPECT_EQ(k.beats, 0);
    advanceKaleidoscope(k, 0.6f, false, false);
    EXPECT_FLOAT_EQ(k.blend, 0.5f);
    advanceKaleidoscope(k, 1.0f, false, false);
    EXPECT_EQ(k.blend, 1);
}

TEST(KaleidoscopeCounter, DropChangesAtOnceAndRestartsTheBlend) {
    KaleidoscopeCounter k;
    for (int i = 0; i < 5; ++i) advanceKaleidoscope(k, 0.1f, true, false);
    advanceKaleidoscope(k, 0.1f, false, true);
    EXPECT_EQ(k.mirrorsNow, 6);
    EXPECT_EQ(k.beats, 0);
    advanceKaleidoscope(k, 0.3f, false, false);
    EXPECT_GT(k.blend, 0.2f);
    advanceKaleidoscope(k, 0.0f, true, true);  // a drop in the middle of a cross-fade starts it again
    EXPECT_EQ(k.mirrorsNow, 10);
    EXPECT_EQ(k.mirrorsBefore, 6);
    EXPECT_EQ(k.blend, 0);
}

TEST(KaleidoscopeCounter, WalksTheWholeSequenceAndWrapsAround) {
    KaleidoscopeCounter k;
    const float expected[] = {6, 10, 12, 7, 9, 5, 8, 6};
    for (float mirrors : expected) {
        for (int i = 0; i < 16; ++i) advanceKaleidoscope(k, 1.0f / 60, true, false);
        EXPECT_EQ(k.mirrorsNow, mirrors);
    }
}

}  // namespace

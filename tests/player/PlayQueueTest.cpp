// Play queue rules as tables: next, previous, successor with repeat, play-next order, shuffle
// with a seed, and edits that keep the current item current.
#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "player/PlayQueue.h"

namespace {

// Sets only path, title and artist; every other field keeps its default.
QueueItem item(const char* path, const char* title = "", const char* artist = "") {
    QueueItem i;
    i.path = path;
    i.title = title;
    i.artist = artist;
    return i;
}

// Paths run /m/0.mp3 upward; current and repeat are set only after the items exist.
PlayQueue queueOf(size_t n, std::optional<size_t> current, RepeatMode repeat = RepeatMode::Off) {
    PlayQueue q;
    std::vector<QueueItem> items(n);
    for (size_t i = 0; i < n; ++i) items[i].path = "/m/" + std::to_string(i) + ".mp3";
    q.append(items);
    q.setCurrent(current);
    q.setRepeat(repeat);
    return q;
}

TEST(PlayQueueNavigation, Table) {
    struct Case {
        const char* name;
        size_t size;
        std::optional<size_t> current;
        RepeatMode repeat;
        std::optional<size_t> next, previous, successor;
    };
    const std::optional<size_t> none;
    // Next is the button and wraps even with repeat off; successor is what follows at a track's
    // end and is empty at the last item unless repeat is on; e.g. size 4, current 3, repeat off
    // gives next 0, previous 2, successor none.
    const Case cases[] = {
        {"middle", 4, 1, RepeatMode::Off, 2, 0, 2},
        {"next on the last item wraps even with repeat off", 4, 3, RepeatMode::Off, 0, 2, none},
        {"repeat all wraps the successor", 4, 3, RepeatMode::All, 0, 2, 0},
        {"repeat one is its own successor", 4, 2, RepeatMode::One, 3, 1, 2},
        {"previous before the first is the last", 4, 0, RepeatMode::Off, 1, 3, 1},
        {"nothing current starts at the front", 4, none, RepeatMode::Off, 0, 0, 0},
        {"empty queue", 0, none, RepeatMode::All, none, none, none},
        {"single item, repeat off", 1, 0, RepeatMode::Off, 0, 0, none},
    };
    for (const Case& c : cases) {
        PlayQueue q = queueOf(c.size, c.current, c.repeat);
        EXPECT_EQ(q.nextIndex(), c.next) << c.name;
        EXPECT_EQ(q.previousIndex(), c.previous) << c.name;
        EXPECT_EQ(q.successorIndex(), c.successor) << c.name;
    }
}

// A new queue starts at Off, and each press moves Off, All, One, then back to Off.
TEST(PlayQueueNavigation, RepeatButtonCycles) {
    PlayQueue q;
    q.cycleRepeat();
    EXPECT_EQ(q.repeat(), RepeatMode::All);
    q.cycleRepeat();
    EXPECT_EQ(q.repeat(), RepeatMode::One);
    q.cycleRepeat();
    EXPECT_EQ(q.repeat(), RepeatMode::Off);
}

TEST(PlayQueueEdits, PlayNextRequestsLineUpInTheOrderMade) {
    PlayQueue q = queueOf(4, 1);
    q.insertPlayNext({item("/m/A.mp3")});
    q.insertPlayNext({item("/m/B.mp3")});
    ASSERT_EQ(q.size(), 6u);
    // A lands right after current index 1, and B after A rather than before it.
    EXPECT_EQ(q.items()[2].path, "/m/A.mp3");
    EXPECT_EQ(q.items()[3].path, "/m/B.mp3");
    EXPECT_EQ(q.current(), 1u);
    EXPECT_EQ(q.nextIndex(), 2u);
    // Once A plays, its mark is gone and a later request goes straight after it.
    q.setCurrent(2);
    EXPECT_FALSE(q.items()[2].playNext);
    q.insertPlayNext({item("/m/C.mp3")});
    EXPECT_EQ(q.items()[3].path, "/m/B.mp3");
    EXPECT_EQ(q.items()[4].path, "/m/C.mp3");
}

TEST(PlayQueueEdits, RemovingItemsBeforeTheCurrentKeepsItCurrent) {
    PlayQueue q = queueOf(6, 4);
    // Index 1 repeats and 9 is past the end; the two distinct removals before index 4 move the
    // current item to 2, and false means the current item survived.
    EXPECT_FALSE(q.removeItems({1, 0, 1, 9}));  // unsorted, repeated and out of range
    ASSERT_EQ(q.current(), 2u);
    EXPECT_EQ(q.items()[2].path, "/m/4.mp3");
    // Removing the current item returns true and leaves nothing current.
    EXPECT_TRUE(q.removeItems({2}));
    EXPECT_FALSE(q.current());
}

TEST(PlayQueueEdits, MovingKeepsTheCurrentItem) {
    struct Case {
        size_t from, to, current, expected;
    };
    // Each case is from, to, current before, current after; e.g. 0 → 3 with current 2 moves an
    // earlier item behind it, so the current item slides to 1.
    for (Case c : {Case{0, 3, 2, 1}, Case{3, 0, 2, 3}, Case{2, 4, 2, 4}, Case{4, 1, 0, 0}}) {
        PlayQueue q = queueOf(5, c.current);
        const auto path = q.items()[c.current].path;
        q.moveItem(c.from, c.to);
        ASSERT_EQ(q.current(), c.expected) << c.from << "→" << c.to;
        EXPECT_EQ(q.items()[*q.current()].path, path);
    }
}

TEST(PlayQueueOrder, WithoutShuffleAQueueChangeDoesNotSendNextBackToTheStart) {
    PlayQueue q = queueOf(5, 3);
    // Appending after current 3 keeps next at 4 and the order as plain index order.
    q.append({item("/m/new.mp3")});
    EXPECT_EQ(q.nextIndex(), 4u);
    EXPECT_EQ(q.order(), (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(PlayQueueOrder, ShuffleWithASeedIsARepeatablePermutationLedByTheCurrentItem) {
    // Three equal queues: the same seed must give the same order, another seed a different one.
    PlayQueue a = queueOf(20, 7), b = queueOf(20, 7), c = queueOf(20, 7);
    a.setShuffle(true, 42);
    b.setShuffle(true, 42);
    c.setShuffle(true, 43);
    EXPECT_EQ(a.order(), b.order());
    EXPECT_NE(a.order(), c.order());
    // The current item 7 leads the shuffled order.
    EXPECT_EQ(a.order()[0], 7u);
    std::vector<size_t> sorted = a.order();
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the order is 0 to 19, so it is a permutation.
    for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], i);
    // Play-next items follow the current one even when shuffled.
    a.insertPlayNext({item("/m/soon.mp3")});
    EXPECT_EQ(a.items()[*a.nextIndex()].path, "/m/soon.mp3");
    // Walking `next` visits every item once.
    std::vector<size_t> seen;
    // From index 0, ten steps of next over ten items must record ten different indices.
    PlayQueue w = queueOf(10, 0);
    w.setShuffle(true, 5);
    for (int i = 0; i < 10; ++i) {
        seen.push_back(*w.current());
        w.setCurrent(w.nextIndex());
    }
    std::sort(seen.begin(), seen.end());
    // After sorting, unique reaching the end means no index appeared twice.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(PlayQueueItems, DisplayName) {
    EXPECT_EQ(queueItemDisplayName(item("/m/x.mp3", "Song", "Band")), "Band \xE2\x80\x93 Song");
    EXPECT_EQ(queueItemDisplayName(item("/m/x.mp3", "Song")), "Song");
    // With no title the file name without extension is shown and the artist is left out.
    EXPECT_EQ(queueItemDisplayName(item("/m/Some File.flac", "", "Band")), "Some File");
}

}  // namespace

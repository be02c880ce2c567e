// The mode table, menu order and navigation.
#include <set>

#include <gtest/gtest.h>

#include "render/ModeRegistry.h"

namespace {

// The table holds kModeCount records in the listed menu order, and category numbers never fall
// along it, so each category forms one unbroken run.
TEST(ModeRegistry, TableHoldsEveryIdOnceInMenuOrder) {
    const std::vector<int> menuOrder = {0,  1,  2,  39, 31, 7,  8,  10, 22, 33, 5,  20, 23, 24, 25, 36, 3, 4,
                                        11, 45, 48, 19, 21, 35, 29, 38, 41, 42, 47, 49, 50, 51, 30, 17, 6, 9,
                                        26, 32, 27, 40, 46, 12, 13, 14, 34, 15, 16, 18, 28, 37, 43, 44};
    ASSERT_EQ(modeTable().size(), size_t(kModeCount));
    for (size_t i = 0; i < menuOrder.size(); ++i) EXPECT_EQ(modeTable()[i].id, menuOrder[i]) << i;
    int previousCategory = 0;
    for (const ModeInfo& mode : modeTable()) {
        EXPECT_GE(mode.category, previousCategory);  // grouped by category
        previousCategory = mode.category;
    }
    EXPECT_STREQ(findMode(39).name, "Oszilloskop-Kunst");
    EXPECT_FLOAT_EQ(findMode(39).afterglow, 0.75f);
    EXPECT_FALSE(findMode(39).starFlight);
    EXPECT_TRUE(findMode(48).starFlight);
    EXPECT_EQ(findMode(5).mood, ModeMood::Calm);
    // An unknown id, too large or negative, falls back to the first record, whose id is 0.
    EXPECT_EQ(findMode(99).id, 0);  // unknown id → first record
    EXPECT_EQ(findMode(-1).id, 0);
}

TEST(ModeRegistry, CategoriesAndCounts) {
    ASSERT_EQ(categoryTable().size(), 8u);
    EXPECT_STREQ(categoryTable()[4].name, "Natur & Meer");
    // The counts add up to 52, the number of ids in the menu order; categories outside 0 to 7 give
    // empty lists.
    const int counts[8] = {4, 6, 6, 5, 11, 9, 6, 5};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(modesOfCategory(c).size(), size_t(counts[c])) << c;
    EXPECT_EQ(modesOfCategory(1).front().id, 31);
    EXPECT_TRUE(modesOfCategory(8).empty());
    EXPECT_TRUE(modesOfCategory(-1).empty());
}

// Menu order runs in category blocks such as 0, 1, 2, 39 and then 31; stepCategory goes to the
// first mode of the next or previous block and wraps, so 12 (the block 12 to 16) steps to 18 and 0
// steps back to 18.
TEST(ModeRegistry, NavigationWrapsInMenuOrder) {
    EXPECT_EQ(nextMode(44), 0);
    EXPECT_EQ(previousMode(0), 44);
    EXPECT_EQ(nextMode(2), 39);
    EXPECT_EQ(nextMode(39), 31);
    EXPECT_EQ(previousMode(31), 39);
    EXPECT_EQ(stepCategory(43, 1), 0);   // Sci-Fi & Retro → Spektrum
    EXPECT_EQ(stepCategory(0, -1), 18);  // Spektrum → Sci-Fi & Retro
    EXPECT_EQ(stepCategory(39, 1), 31);
    EXPECT_EQ(stepCategory(12, 1), 18);
}

// For every id, being full-screen and having a fragment shader go together, both exactly for the
// ids in the set.
TEST(ModeRegistry, FullScreenModesAreTheExplicitList) {
    const std::set<int> expected = {1, 6, 13, 14, 15, 17, 18, 19, 21, 28, 34, 36, 37, 40, 43, 44, 45, 46, 50};
    for (int id = 0; id < kModeCount; ++id) {
        EXPECT_EQ(isFullScreenMode(id), expected.count(id) == 1) << id;
        EXPECT_EQ(findMode(id).fragmentShader != nullptr, expected.count(id) == 1) << id;
    }
}

// Every id but 11, 31 and 33 is built; thumbnail names pad the id to two digits, so 7 becomes
// "thumbs/07.jpg".
TEST(ModeRegistry, BuiltModesAreTheExplicitListAndThumbnailNames) {
    const std::set<int> built = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 14, 15, 16, 17,
                                 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 34, 35, 36,
                                 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
    for (int id = 0; id < kModeCount; ++id) EXPECT_EQ(isModeBuilt(id), built.count(id) == 1) << id;
    EXPECT_STREQ(thumbnailName(7).data(), "thumbs/07.jpg");
    EXPECT_STREQ(thumbnailName(51).data(), "thumbs/51.jpg");
}

}  // namespace

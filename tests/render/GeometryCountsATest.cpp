// Star, seed and petal counts of Galaxie and Sonnenblume across the density range, including the
// exact middle where a rounded product would lose a star.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "render/modes/GeometryCountsA.h"

namespace {

struct CountCase {
    float density;
    int stars;
    int seeds;
};

TEST(GeometryCountsA, StarsAndSeedsFollowTheDensity) {
    const CountCase cases[] = {
        {0.0f, 6400, 1200},   {0.5f, 11200, 2400},
        {1.0f, 16000, 3600},  {0.25f, 8800, 1800},
        {0.001f, 6409, 1202}, {-0.3f, 6400, 1200},
        {1.7f, 16000, 3600},  {std::numeric_limits<float>::quiet_NaN(), 6400, 1200},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(galaxyStarCount(c.density), c.stars) << c.density;
        EXPECT_EQ(sunflowerSeedCount(c.density), c.seeds) << c.density;
        EXPECT_EQ(sunflowerInstanceCount(c.density), c.seeds + 34) << c.density;
    }
}

TEST(GeometryCountsA, CountsNeverShrinkAsTheDensityGrows) {
    int stars = 0, seeds = 0;
    for (int step = 0; step <= 1000; ++step) {
        const float density = float(step) / 1000.0f;
        EXPECT_GE(galaxyStarCount(density), stars) << density;
        EXPECT_GE(sunflowerSeedCount(density), seeds) << density;
        stars = galaxyStarCount(density);
        seeds = sunflowerSeedCount(density);
    }
    EXPECT_EQ(stars, 16000);
    EXPECT_EQ(seeds, 3600);
}

}  // namespace

// The ribbon modes' draw counts over the density range and the Hopf phase step.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "render/modes/RibbonModeCounts.h"

namespace {

// One row of the table: a density and the three counts expected from it. The instance counts are
// derived from these counts in the loop, so they are not stored here.
struct CountCase {
    float density;
    int fibresPerRing, ribbons, curves;
};

TEST(RibbonModeCounts, ScaleWithTheDensityAndClampOutsideItsRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows at 0, 0.5 and 1 show the linear scale, with fibres going 18 → 27 → 36. The rows at
    // −1 and 3 clamp to the two ends, and NaN is expected to land on the low end, like 0.
    const CountCase cases[] = {{0.0f, 18, 16, 4},  {0.5f, 27, 26, 7},  {1.0f, 36, 36, 10},
                               {-1.0f, 18, 16, 4}, {3.0f, 36, 36, 10}, {nan, 18, 16, 4}};
    for (const CountCase& c : cases) {
        EXPECT_EQ(hopfFibresPerRing(c.density), c.fibresPerRing) << c.density;
        EXPECT_EQ(lightRibbonCount(c.density), c.ribbons) << c.density;
        EXPECT_EQ(bezierCurveCount(c.density), c.curves) << c.density;
        // Hopf instances are 7 per fibre and Bézier instances 20 per curve. Density 0.5 therefore
        // expects 7 × 27 = 189 and 20 × 7 = 140.
        EXPECT_EQ(hopfInstances(c.density), 7 * c.fibresPerRing) << c.density;
        EXPECT_EQ(bezierInstances(c.density), 20 * c.curves) << c.density;
    }
    EXPECT_EQ(kHopfStripVertices, 322);
    EXPECT_EQ(kLightRibbonStripVertices, 440);
    EXPECT_EQ(kBezierStripVertices, 194);
}

TEST(RibbonModeCounts, HopfPhaseStepsWithLevelAndPulseAndHoldsWithoutTime) {
    // The rate is 0.05 + 0.3 × second argument + 0.4 × third argument per second, as the row below
    // spells out. Half a second at 0.05 adds 0.025, and 0.1 s at the full rate 0.75 adds 0.075.
    EXPECT_NEAR(nextHopfPhase(1.0f, 0.0f, 0.0f, 0.5f), 1.025f, 1e-6f);
    EXPECT_NEAR(nextHopfPhase(1.0f, 1.0f, 1.0f, 0.1f), 1.075f, 1e-6f);
    EXPECT_NEAR(nextHopfPhase(0.0f, 0.5f, 0.25f, 0.2f), 0.2f * (0.05f + 0.15f + 0.1f), 1e-6f);
    // A zero or negative step returns the phase exactly unchanged, not merely close to it.
    EXPECT_EQ(nextHopfPhase(2.0f, 1.0f, 1.0f, 0.0f), 2.0f);
    EXPECT_EQ(nextHopfPhase(2.0f, 1.0f, 1.0f, -0.1f), 2.0f);
    // Both rotations of the shader are whole turns at 20π: the phase wraps there.
    const float wrapped = nextHopfPhase(62.8f, 1.0f, 1.0f, 0.1f);
    // 62.8 + 0.075 = 62.875 exceeds 20π ≈ 62.832, so one 20π is taken off, leaving about 0.043.
    // The looser tolerance absorbs float rounding at this magnitude.
    EXPECT_NEAR(wrapped, 62.8f + 0.075f - 20.0f * float(M_PI), 1e-4f);
}

}  // namespace

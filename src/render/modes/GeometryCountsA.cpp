// Star, seed and petal counts of Galaxie and Sonnenblume.
#include "render/modes/GeometryCountsA.h"

#include <algorithm>
#include <cmath>

namespace {

double clampedDensity(float density) {
    return std::isfinite(density) ? std::clamp(double(density), 0.0, 1.0) : 0.0;
}

}  // namespace

int galaxyStarCount(float density) {
    // (0.4 + 0.6 d) × 16000 written as 6400 + 9600 d: the product of the rounded 0.4 + 0.3 would
    // truncate 11,200 stars at d = 0.5 to 11,199.
    return int(std::trunc(6400.0 + 9600.0 * clampedDensity(density)));
}

int sunflowerSeedCount(float density) {
    return 1200 + int(std::floor(2400.0 * clampedDensity(density)));
}

int sunflowerInstanceCount(float density) {
    return sunflowerSeedCount(density) + kSunflowerPetals;
}

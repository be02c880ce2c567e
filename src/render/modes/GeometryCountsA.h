// Draw counts of the instanced geometry modes Horizont (3), Galaxie (5) and Sonnenblume (47): how
// many strips, stars, seeds and petals the shaders build at a given particle density. Pure logic.
#pragma once

// Horizont: 63 terrain strips (rows of the spectrum history, far to near), 97 columns × 2 vertices.
inline constexpr int kHorizonStrips = 63;
inline constexpr int kHorizonStripVertices = 194;

// Galaxie: one quad of two triangles per star.
inline constexpr int kGalaxyStarVertices = 6;

// Sonnenblume: one quad per seed and per petal, the petals drawn after the seeds.
inline constexpr int kSunflowerPetals = 34;
inline constexpr int kSunflowerQuadVertices = 6;

// trunc((0.4 + 0.6 × d) × 16000) stars with d = clamp(density, 0, 1); a density that is not a
// number counts as 0.
int galaxyStarCount(float density);

// 1200 + floor(2400 × d) seeds, d as above.
int sunflowerSeedCount(float density);

// Seeds and petals: the sunflower's instance count.
int sunflowerInstanceCount(float density);

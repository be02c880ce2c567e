// Draw counts of the ribbon modes (Hopf fibration, light ribbons, Bézier curves) and the Hopf phase
// step. Pure logic: the counts scale with `particle_density`, the vertex shaders build the geometry.
#pragma once

// Every strip is drawn as pairs of vertices: segments + 1 pairs per instance.
constexpr int kHopfRings = 7;
constexpr int kHopfSegments = 160;
constexpr int kLightRibbonSegments = 220;
constexpr int kBezierSegments = 96;
constexpr int kBezierEchoes = 10;

constexpr int kHopfStripVertices = 2 * (kHopfSegments + 1);          // 322: the fibre closes on itself
constexpr int kLightRibbonStripVertices = 2 * kLightRibbonSegments;  // 440: u runs 0..1 over 220 points
constexpr int kBezierStripVertices = 2 * (kBezierSegments + 1);      // 194: t runs 0..1 in 96 steps

// `density` is the setting `particle_density`; values outside 0..1 count as the nearer end.
int hopfFibresPerRing(float density);  // 18 .. 36
int lightRibbonCount(float density);   // 16 .. 36
int bezierCurveCount(float density);   // 4 .. 10

int hopfInstances(float density);    // seven rings of fibres
int bezierInstances(float density);  // each curve with its echoes, each drawn twice (mirrored)

// The Hopf rings turn faster with the level and the beat pulse; a frame of dt ≤ 0 keeps the phase.
// The result wraps at 20π, where both of the shader's rotations are whole turns.
float nextHopfPhase(float phase, float level, float pulse, float dt);

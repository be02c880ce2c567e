// Put before the afterglow and bloom shaders: their targets are RGBA16F (llvmpipe reads, filters and
// writes half floats faster than the packed scene format) but keep the packed format's precision, so
// the trails and the bloom stay as bright as in R11F_G11F_B10F targets.

// R11F_G11F_B10F keeps 6, 6 and 5 mantissa bits and no sign; Mesa's llvmpipe (22.3) packs by
// dropping the other bits, and so does this.
vec3 storedPrecision(vec3 c) {
    return uintBitsToFloat(floatBitsToUint(max(c, 0.0)) & uvec3(0xFFFE0000u, 0xFFFE0000u, 0xFFFC0000u));
}

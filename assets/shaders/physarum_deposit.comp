// Slime-mould deposit where compute shaders exist: each agent adds its scent to its texel of an
// integer image with an atomic add (fixed point), species 1 in the upper half. Far cheaper than
// rasterising a million single points; physarum_resolve.frag adds the sums to the trail.
layout(r32ui, binding = 4) uniform uimage2D uDeposit;
layout(location = 0) uniform float uAmount;  // scent per agent, already in fixed-point units

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    Particle p = particles[i];
    ivec2 size = ivec2(uSimParams2.xy);
    ivec2 texel = clamp(ivec2(p.pos.xy), ivec2(0), size - 1);
    imageAtomicAdd(uDeposit, texel + ivec2(0, p.pos.w < 0.5 ? 0 : size.y), uint(uAmount + 0.5));
}

// Adds the agents' summed scent (fixed point, species 1 in the upper half) to the trail; drawn with
// additive blending.
out vec4 fragColor;
layout(location = 0) uniform float uUnit;  // scent per fixed-point step
layout(binding = 4) uniform usampler2D uDeposit;

void main() {
    ivec2 c = ivec2(gl_FragCoord.xy);
    int rows = textureSize(uDeposit, 0).y / 2;
    uint a = texelFetch(uDeposit, c, 0).r;
    uint b = texelFetch(uDeposit, c + ivec2(0, rows), 0).r;
    fragColor = vec4(float(a) * uUnit, float(b) * uUnit, 0.0, 0.0);
}

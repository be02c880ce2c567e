// The trail spreads into its 3 × 3 neighbourhood and fades, wrapping around both edges.
in vec2 vUv;
out vec4 fragColor;
layout(location = 0) uniform vec4 uDiffuse;  // 1 / width, 1 / height, decay factor, neighbourhood share
layout(binding = 3) uniform sampler2D uTrail;

void main() {
    ivec2 size = textureSize(uTrail, 0);
    ivec2 c = ivec2(gl_FragCoord.xy);
    ivec2 lo = (c - 1 + size) % size;
    ivec2 hi = (c + 1) % size;
    vec2 own = texelFetch(uTrail, c, 0).rg;
    vec2 sum = own + texelFetch(uTrail, ivec2(lo.x, c.y), 0).rg + texelFetch(uTrail, ivec2(hi.x, c.y), 0).rg +
               texelFetch(uTrail, ivec2(c.x, lo.y), 0).rg + texelFetch(uTrail, ivec2(c.x, hi.y), 0).rg +
               texelFetch(uTrail, lo, 0).rg + texelFetch(uTrail, hi, 0).rg +
               texelFetch(uTrail, ivec2(lo.x, hi.y), 0).rg + texelFetch(uTrail, ivec2(hi.x, lo.y), 0).rg;
    vec2 value = mix(own, sum / 9.0, uDiffuse.w) * uDiffuse.z;
    fragColor = vec4(value, 0.0, 1.0);
}

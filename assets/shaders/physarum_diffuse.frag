// The trail spreads into its 3 × 3 neighbourhood and fades, wrapping around both edges.
in vec2 vUv;
out vec4 fragColor;
layout(location = 0) uniform vec4 uDiffuse;  // 1 / width, 1 / height, decay factor, neighbourhood share
layout(binding = 3) uniform sampler2D uTrail;

void main() {
    ivec2 size = textureSize(uTrail, 0);
    ivec2 c = ivec2(gl_FragCoord.xy);
    // Wrapped neighbours by selection: integer division is slow on vector hardware.
    ivec2 lo = ivec2(c.x == 0 ? size.x - 1 : c.x - 1, c.y == 0 ? size.y - 1 : c.y - 1);
    ivec2 hi = ivec2(c.x == size.x - 1 ? 0 : c.x + 1, c.y == size.y - 1 ? 0 : c.y + 1);
    vec2 own = texelFetch(uTrail, c, 0).rg;
    vec2 sum = own + texelFetch(uTrail, ivec2(lo.x, c.y), 0).rg + texelFetch(uTrail, ivec2(hi.x, c.y), 0).rg +
               texelFetch(uTrail, ivec2(c.x, lo.y), 0).rg + texelFetch(uTrail, ivec2(c.x, hi.y), 0).rg +
               texelFetch(uTrail, lo, 0).rg + texelFetch(uTrail, hi, 0).rg +
               texelFetch(uTrail, ivec2(lo.x, hi.y), 0).rg + texelFetch(uTrail, ivec2(hi.x, lo.y), 0).rg;
    vec2 value = mix(own, sum / 9.0, uDiffuse.w) * uDiffuse.z;
    fragColor = vec4(value, 0.0, 1.0);
}

// One Gray-Scott step of the Turing field (r = A, g = B), wrapping around both edges. Feed and kill
// vary slowly across the field so several patterns grow side by side; seeds plant B.
in vec2 vUv;
out vec4 fragColor;
layout(location = 0) uniform vec4 uStep;      // 1 / width, 1 / height, feed, kill
layout(location = 1) uniform vec4 uVary;      // variation strength, time, seeds in this step, aspect
layout(location = 2) uniform vec4 uSeeds[8];  // x, y (0..1), radius in picture heights
layout(binding = 3) uniform sampler2D uField;

void main() {
    ivec2 size = textureSize(uField, 0);
    ivec2 c = ivec2(gl_FragCoord.xy);
    // Wrapped neighbours by selection: integer division is slow on vector hardware.
    ivec2 lo = ivec2(c.x == 0 ? size.x - 1 : c.x - 1, c.y == 0 ? size.y - 1 : c.y - 1);
    ivec2 hi = ivec2(c.x == size.x - 1 ? 0 : c.x + 1, c.y == size.y - 1 ? 0 : c.y + 1);
    vec2 here = texelFetch(uField, c, 0).rg;
    vec2 direct = texelFetch(uField, ivec2(lo.x, c.y), 0).rg + texelFetch(uField, ivec2(hi.x, c.y), 0).rg +
                  texelFetch(uField, ivec2(c.x, lo.y), 0).rg + texelFetch(uField, ivec2(c.x, hi.y), 0).rg;
    vec2 diagonal = texelFetch(uField, lo, 0).rg + texelFetch(uField, hi, 0).rg +
                    texelFetch(uField, ivec2(lo.x, hi.y), 0).rg + texelFetch(uField, ivec2(hi.x, lo.y), 0).rg;
    vec2 laplacian = -here + 0.2 * direct + 0.05 * diagonal;

    float aspect = uVary.w;
    vec2 uv = (vec2(c) + 0.5) * uStep.xy;
    float n = valueNoise(uv * vec2(aspect, 1.0) * 2.5 + 0.015 * uVary.y) - 0.5;
    float feed = uStep.z + 0.008 * n * uVary.x;
    float kill = uStep.w + 0.0025 * n * uVary.x;

    float a = here.r, b = here.g;
    float reaction = a * b * b;
    a += laplacian.r - reaction + feed * (1.0 - a);
    b += 0.5 * laplacian.g + reaction - (kill + feed) * b;

    int seeds = int(uVary.z);
    for (int i = 0; i < 8; ++i) {
        if (i >= seeds) break;
        if (length((uv - uSeeds[i].xy) * vec2(aspect, 1.0)) < uSeeds[i].z) b = max(b, 0.6);
    }
    fragColor = vec4(clamp(a, 0.0, 1.0), clamp(b, 0.0, 1.0), 0.0, 1.0);
}

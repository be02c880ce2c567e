// One Jacobi iteration of the pressure equation: the mean of the four neighbours less the
// divergence. Five texel fetches, nothing else: it runs many times a frame.
layout(binding = 4) uniform sampler2D uPressure;
layout(binding = 5) uniform sampler2D uDivergence;
out vec4 fragColor;

float pressureAt(ivec2 p, ivec2 last) { return texelFetch(uPressure, clamp(p, ivec2(0), last), 0).x; }

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uPressure, 0) - 1;
    float sum = pressureAt(p - ivec2(1, 0), last) + pressureAt(p + ivec2(1, 0), last) +
                pressureAt(p - ivec2(0, 1), last) + pressureAt(p + ivec2(0, 1), last);
    fragColor = vec4(0.25 * (sum - texelFetch(uDivergence, p, 0).x), 0.0, 0.0, 0.0);
}

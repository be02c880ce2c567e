// Projection: the pressure gradient taken from the velocity leaves it free of divergence.
layout(binding = 3) uniform sampler2D uVelocity;
layout(binding = 4) uniform sampler2D uPressure;
out vec4 fragColor;

float pressureAt(ivec2 p, ivec2 last) { return texelFetch(uPressure, clamp(p, ivec2(0), last), 0).x; }

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uPressure, 0) - 1;
    vec2 gradient = 0.5 * vec2(pressureAt(p + ivec2(1, 0), last) - pressureAt(p - ivec2(1, 0), last),
                               pressureAt(p + ivec2(0, 1), last) - pressureAt(p - ivec2(0, 1), last));
    fragColor = vec4(texelFetch(uVelocity, p, 0).xy - gradient, 0.0, 0.0);
}

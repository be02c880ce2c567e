// The curl of the velocity field from its four neighbours (edges repeat the border texel).
layout(binding = 3) uniform sampler2D uVelocity;
out vec4 fragColor;

vec2 velocityAt(ivec2 p, ivec2 last) { return texelFetch(uVelocity, clamp(p, ivec2(0), last), 0).xy; }

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uVelocity, 0) - 1;
    float left = velocityAt(p - ivec2(1, 0), last).y, right = velocityAt(p + ivec2(1, 0), last).y;
    float bottom = velocityAt(p - ivec2(0, 1), last).x, top = velocityAt(p + ivec2(0, 1), last).x;
    fragColor = vec4(0.5 * (right - left - top + bottom), 0.0, 0.0, 0.0);
}

// Vorticity confinement: pushes the velocity towards the small eddies' centres so the swirls the
// grid would smear out stay alive.
layout(location = 0) uniform float uStrength;
layout(location = 1) uniform float uDt;
layout(binding = 3) uniform sampler2D uVelocity;
layout(binding = 4) uniform sampler2D uCurl;
out vec4 fragColor;

float curlAt(ivec2 p, ivec2 last) { return texelFetch(uCurl, clamp(p, ivec2(0), last), 0).x; }

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uCurl, 0) - 1;
    float left = abs(curlAt(p - ivec2(1, 0), last)), right = abs(curlAt(p + ivec2(1, 0), last));
    float bottom = abs(curlAt(p - ivec2(0, 1), last)), top = abs(curlAt(p + ivec2(0, 1), last));
    float c = curlAt(p, last);
    vec2 force = 0.5 * vec2(top - bottom, left - right);
    force = force / (length(force) + 1e-5) * uStrength * c;
    vec2 velocity = texelFetch(uVelocity, p, 0).xy + force * uDt;
    fragColor = vec4(velocity, 0.0, 0.0);
}

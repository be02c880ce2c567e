// Afterglow: only movement leaves trails, because the maximum keeps still parts from brightening.
// The history has the target's size, so each pixel reads its own texel unfiltered. Written at the
// packed format's precision (storedPrecision, from stored_precision.glsl put before this file).
in vec2 vUv;
out vec4 fragColor;
layout(binding = 3) uniform sampler2D uScene;
layout(binding = 4) uniform sampler2D uPrevious;
layout(location = 0) uniform float uDecay;

void main() {
    vec3 scene = texture(uScene, vUv).rgb;
    vec3 previous = texelFetch(uPrevious, ivec2(gl_FragCoord.xy), 0).rgb * uDecay;
    fragColor = vec4(storedPrecision(max(scene, previous)), 1.0);
}

// Afterglow: only movement leaves trails, because the maximum keeps still parts from brightening.
in vec2 vUv;
out vec4 fragColor;
layout(binding = 3) uniform sampler2D uScene;
layout(binding = 4) uniform sampler2D uPrevious;
layout(location = 0) uniform float uDecay;

void main() {
    vec3 scene = texture(uScene, vUv).rgb;
    vec3 previous = texture(uPrevious, vUv).rgb * uDecay;
    fragColor = vec4(max(scene, previous), 1.0);
}

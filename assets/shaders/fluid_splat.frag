// Adds a soft splat to a fluid field (drawn additively): value × exp(−|d|² / radius), with the
// horizontal distance scaled by the target's aspect so splats stay round.
layout(location = 0) uniform vec2 uPoint;   // 0..1 of the target
layout(location = 1) uniform vec3 uValue;   // velocity (texels per second) or dye
layout(location = 2) uniform float uRadius;
layout(location = 3) uniform float uAspect;  // target width / height
in vec2 vUv;
out vec4 fragColor;

void main() {
    vec2 d = vUv - uPoint;
    d.x *= uAspect;
    fragColor = vec4(uValue * exp(-dot(d, d) / uRadius), 0.0);
}

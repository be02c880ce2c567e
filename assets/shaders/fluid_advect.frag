// Semi-Lagrangian advection: the value found where the flow comes from, dissipated. The velocity
// is in velocity-grid texels per second whatever the size of the field carried.
layout(location = 0) uniform float uDt;
layout(location = 1) uniform float uDissipation;
layout(location = 2) uniform vec2 uVelocityTexel;  // 1 / velocity grid size
layout(binding = 3) uniform sampler2D uVelocity;
layout(binding = 4) uniform sampler2D uSource;
in vec2 vUv;
out vec4 fragColor;

void main() {
    vec2 from = vUv - uDt * textureLod(uVelocity, vUv, 0.0).xy * uVelocityTexel;
    fragColor = textureLod(uSource, from, 0.0) / (1.0 + uDissipation * uDt);
}

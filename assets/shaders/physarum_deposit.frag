// An agent's scent into its species' channel (added by blending).
flat in float vSpecies;
out vec4 fragColor;
layout(location = 1) uniform float uAmount;

void main() {
    fragColor = vSpecies < 0.5 ? vec4(uAmount, 0.0, 0.0, 0.0) : vec4(0.0, uAmount, 0.0, 0.0);
}

// One point per slime-mould agent at its place in the trail map.
layout(location = 0) in vec4 aAgent;  // place in texels, heading, species
layout(location = 0) uniform vec2 uInvSize;  // 1 / trail size
flat out float vSpecies;

void main() {
    vSpecies = aAgent.w;
    gl_Position = vec4(aAgent.xy * uInvSize * 2.0 - 1.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}

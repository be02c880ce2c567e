// Shared by the Hopf fibres, the light ribbons and the Bézier curves: the band's colour, soft towards
// both edges, added onto the scene.
in vec3 vColor;
in float vSide;  // -1 .. 1 across the band
out vec4 fragColor;

void main() {
    fragColor = vec4(vColor * exp(-2.5 * vSide * vSide), 1.0);
}

// Jellyfish sea, a snow flake: a small soft disc, added.
in vec2 vCorner;
in float vLight;
out vec4 fragColor;

void main() {
    float r2 = dot(vCorner, vCorner);
    if (r2 > 1.0) discard;
    fragColor = vec4(vec3(0.62, 0.86, 1.0) * vLight * (1.0 - r2) * (1.0 - r2), 1.0);
}

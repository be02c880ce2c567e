// A soft capsule of light around the stroke: exp(−2.2 d²) of the distance in widths.
in vec2 vLocal;
in float vHalfLength;
in vec3 vColor;
out vec4 fragColor;

void main() {
    vec2 d = vec2(max(abs(vLocal.x) - vHalfLength, 0.0), vLocal.y);
    fragColor = vec4(vColor * exp(-2.2 * dot(d, d)), 1.0);
}

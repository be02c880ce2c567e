// A soft round particle of the singularity, added to the picture.
in vec3 vColor;
out vec4 fragColor;

void main() {
    vec2 q = 2.0 * gl_PointCoord - 1.0;
    float r2 = min(dot(q, q), 1.0);
    float fall = (1.0 - r2) * (1.0 - r2);
    fragColor = vec4(vColor * fall, 1.0);
}

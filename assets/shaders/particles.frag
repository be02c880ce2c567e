// A soft round star.
in vec2 vLocal;
in vec3 vColor;
out vec4 fragColor;

void main() {
    float r2 = dot(vLocal, vLocal);
    fragColor = vec4(vColor * exp(-5.0 * r2), 1.0);
}

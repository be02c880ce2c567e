// Galaxie: a star is a Gaussian spot, added.
in vec2 vLocal;
in vec3 vColor;
out vec4 fragColor;

void main() {
    fragColor = vec4(vColor * exp(-4.5 * dot(vLocal, vLocal)), 1.0);
}

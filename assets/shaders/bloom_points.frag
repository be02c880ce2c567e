// Light bloom points: soft discs, added.
in vec2 vCorner;
in vec3 vColor;
out vec4 fragColor;

void main() {
    float r2 = dot(vCorner, vCorner);
    if (r2 > 1.0) discard;
    float soft = (1.0 - r2) * (1.0 - r2);
    fragColor = vec4(vColor * soft, 1.0);
}

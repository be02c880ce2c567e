// Jellyfish sea, strands: plain lines in pass 0, soft pearls in pass 1.
layout(location = 3) uniform vec4 uMode;  // pass, luminosity, palette share, 0
in vec2 vCorner;
in vec3 vColor;
in float vSpark;
out vec4 fragColor;

void main() {
    if (uMode.x < 0.5) {
        fragColor = vec4(vColor, 1.0);
        return;
    }
    float r2 = dot(vCorner, vCorner);
    if (r2 > 1.0) discard;
    float soft = 1.0 - r2;
    fragColor = vec4(vColor * soft * soft * soft, 1.0);
}

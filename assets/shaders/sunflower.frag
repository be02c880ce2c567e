// Sonnenblume: petals are pointed leaves with a bright midrib; seeds are small domes lit from the
// top left. Added.
in vec2 vLocal;
in vec2 vLight;
flat in float vPetal;
in vec3 vColor;
out vec4 fragColor;

void main() {
    float x = vLocal.x, y = vLocal.y;
    float shade;
    if (vPetal > 0.5) {
        float d = abs(y) / max(1.0 - x * x, 0.001);
        shade = smoothstep(1.0, 0.6, d) * smoothstep(1.0, 0.85, abs(x)) * (0.6 + 0.5 * exp(-60.0 * y * y));
    } else {
        float r = length(vLocal);
        float lit = clamp(dot(normalize(vec3(vLight, 0.6)), normalize(vec3(-0.4, 0.5, 0.8))), 0.0, 1.0);
        shade = smoothstep(1.0, 0.7, r) * (0.55 + 0.45 * lit) * (0.7 + 0.6 * exp(-4.0 * r * r));
    }
    fragColor = vec4(vColor * shade, 1.0);
}

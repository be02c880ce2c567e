// The beam: a slow beam (short segment) glows brighter than a fast one, like phosphor.
in vec2 vLocal;
flat in float vLength;
flat in float vColorPosition;
out vec4 fragColor;

void main() {
    float along = clamp(vLocal.x, 0.0, vLength);
    float d = length(vec2(vLocal.x - along, vLocal.y));
    float brightness = clamp(6.0 / (vLength + 3.0), 0.04, 1.4);
    vec3 col = mix(vec3(0.45, 1.0, 0.6), palette(vColorPosition), 0.55);
    vec3 core = mix(col, vec3(1.0), 0.35) * exp(-d * d / 2.0);
    vec3 halo = col * exp(-0.6 * d) * 0.25;
    fragColor = vec4((core + halo) * brightness * (0.9 + 0.5 * uTime.z), 1.0);
}

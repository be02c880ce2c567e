// Brightness across the line per layer, palette colour along it, soft ends.
in float vAcross;
in float vAlong;
flat in int vLayer;
out vec4 fragColor;

void main() {
    float a = abs(vAcross);
    vec3 col = palette(vAlong);
    float brightness;
    if (vLayer == 0) {
        brightness = pow(max(1.0 - a, 0.0), 2.5) * 0.3 * uEnergy.w;
    } else if (vLayer == 1) {
        brightness = 1.0 - smoothstep(0.35, 1.0, a);
        col = mix(col, vec3(1.0), 0.35);
    } else {
        float f = max(1.0 - a, 0.0);
        brightness = f * f * 0.1;
    }
    float ends = smoothstep(0.0, 0.06, vAlong) * smoothstep(1.0, 0.94, vAlong);
    fragColor = vec4(col * brightness * ends * (1.0 + 0.3 * uTime.z), 1.0);
}

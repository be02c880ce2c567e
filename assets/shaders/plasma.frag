// Plasma: a warped sum of sine fields with contour lines; the bass widens the zones, the mids warp
// them, the highs sharpen and light the contours, and a ring runs outwards on each beat.
in vec2 vUv;
out vec4 fragColor;

float field(vec2 q, float t) {
    return 0.25 * (sin(3.1 * q.x + t) + sin(0.9 * (2.7 * q.y + 0.8 * t)) + sin(0.8 * (1.6 * q.x + 2.3 * q.y + 1.2 * t)) +
                   sin(4.0 * length(q + 0.6 * vec2(sin(0.33 * t), cos(0.41 * t))) - 1.4 * t));
}

void main() {
    float pulse = uTime.z;
    float bass = uEnergy.x, mids = uEnergy.y, highs = uEnergy.z;
    vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w);

    vec2 q = p * (1.6 - 0.25 * bass);
    float t = 0.5 * uTime.x + 0.15 * uTime.y;
    vec2 warp = vec2(field(q + 3.1, 0.7 * t), field(q - 1.7, 0.9 * t));
    float v = field(q + warp * (0.6 + 0.6 * mids), t);

    float lines = pow(0.5 + 0.5 * sin(18.0 * v), 6.0 + 30.0 * highs);
    vec3 col = palette(fract(0.6 * v + 0.5 + 0.02 * uTime.x)) * (0.05 + 0.22 * (0.5 * v + 0.5));
    col += palette(0.85) * lines * (0.12 + 0.7 * highs);

    float ring = 6.0 * (length(q) - 1.6 * (1.0 - pulse));
    col += 0.8 * palette(0.6) * exp(-ring * ring) * pulse;
    fragColor = vec4(col * (0.6 + 0.5 * uTime.w), 1.0);
}

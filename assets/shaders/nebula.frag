// Nebula: domain-warped fractal noise; the bass and the pulse warp it harder, the mids light the
// warped filaments and the highs the brightest knots. Only dense places glow.
in vec2 vUv;
out vec4 fragColor;

float fbm(vec2 q) {
    const mat2 turn = mat2(0.8, -0.6, 0.6, 0.8);  // rows (0.8, 0.6) and (-0.6, 0.8): no grid artefacts
    float sum = 0.0, amplitude = 0.5;
    for (int i = 0; i < 4; ++i) {
        sum += amplitude * valueNoise(q);
        q = turn * q * 2.03 + 11.7;
        amplitude *= 0.5;
    }
    return sum;
}

void main() {
    float pulse = uTime.z, level = uTime.w;
    float bass = uEnergy.x, mids = uEnergy.y, highs = uEnergy.z;
    vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w) * 1.7;
    float t = 0.04 * uTime.x;
    float journey = uTime.y;

    vec2 q = vec2(fbm(p + vec2(0.0, t)), fbm(p + vec2(5.2, 1.3) - t));
    float warp = 1.6 + 2.2 * bass + 0.8 * pulse;
    vec2 r = vec2(fbm(p + warp * q + vec2(1.7, 9.2) + 0.12 * journey), fbm(p + warp * q + vec2(8.3, 2.8) - 0.08 * journey));
    float f = fbm(p + warp * r);

    float density = smoothstep(0.35, 0.85, f);
    vec3 col = palette(clamp(0.9 * f + 0.35 * length(q) - 0.1, 0.0, 1.0)) * density * density * 1.1;
    float rx = max(r.x, 0.0);
    col += palette(clamp(1.0 - 0.7 * length(r), 0.0, 1.0)) * rx * rx * rx * rx * rx * (0.3 + 1.2 * mids);
    float knot = 2.5 * max(f - 0.6, 0.0);
    col += palette(0.9) * knot * knot * knot * (0.4 + 2.0 * highs);
    fragColor = vec4(col * (0.3 + 0.8 * level + 0.5 * pulse), 1.0);
}

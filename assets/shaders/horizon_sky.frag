// Horizont sky: a dusk gradient glowing at the horizon (y = 0.1 picture heights above the centre),
// twinkling stars and a retro sun whose slits widen towards its foot and wander downwards.
in vec2 vUv;
out vec4 fragColor;

void main() {
    vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w) + vec2(0.0, 0.5 * uView.y);
    float y = p.y - 0.1;
    float time = uTime.x, pulse = uTime.z, bass = uEnergy.x;
    vec3 g = mix(uColorB.rgb, uColorC.rgb, 0.6);
    if (y < 0.0) {
        fragColor = vec4(0.05 * g, 1.0);
        return;
    }

    vec3 color = mix(0.32 * g, vec3(0.008, 0.004, 0.025), smoothstep(0.0, 0.42, y)) + 0.25 * g * exp(-18.0 * y);

    vec2 cell = floor(p * 320.0);
    if (hash21(cell) >= 0.9965)
        color += 0.9 * smoothstep(0.05, 0.25, y) * (0.5 + 0.5 * sin(2.0 * time + 40.0 * hash21(cell + 3.1)));

    float r = 0.17 + 0.014 * bass + 0.01 * pulse;
    float sy = (p.y - 0.25) / r;
    float distance = length(p - vec2(0.0, 0.25));
    float disc = smoothstep(r, r - 0.0025, distance);
    float slitWidth = mix(0.0, 0.55, clamp((0.25 - sy) / 1.25, 0.0, 1.0));
    float slits = step(slitWidth, fract(7.0 * sy + 0.35 * time));
    vec3 sun = mix(uColorB.rgb, 1.2 * uColorC.rgb + 0.15, smoothstep(-0.9, 0.9, sy));
    color += sun * disc * slits * (1.6 + 0.8 * pulse) + 0.35 * sun * exp(-9.0 * max(distance - r, 0.0)) * (0.8 + 0.4 * bass);
    fragColor = vec4(color, 1.0);
}

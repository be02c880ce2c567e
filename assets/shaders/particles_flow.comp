// Flow: particles ride a curl-noise stream like ink in water, with a swirl about the centre; the
// beat pushes them on, colour follows the flight direction and the spectrum by distance.
float streamFunction(vec2 p, float t) {
    return valueNoise(2.4 * p + vec2(0.11 * t, -0.07 * t)) + 0.5 * valueNoise(4.872 * p + vec2(-0.17 * t, 0.13 * t) + 13.7);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    float dt = uSim.x, t = uSim.y, kick = uSim.z;
    float speedScale = uSimParams.x, swirl = uSimParams.y;
    float halfW = 0.5 * aspect();
    bool restart = uSimCounts.z != 0;

    if (restart || p.pos.w <= 0.0 || abs(p.pos.x) > halfW + 0.06 || abs(p.pos.y) > 0.56) {
        float life = 2.0 + 5.0 * random01();
        float remaining = restart ? life * random01() : life;  // staggered on a restart
        float x = (2.0 * random01() - 1.0) * (halfW + 0.04);
        float y = 1.08 * random01() - 0.54;
        p.pos = vec4(x, y, 0.0, remaining);
        p.vel = vec4(0.0, 0.0, 0.0, life);
    }

    // Curl noise: no sources or sinks, so particles never clump.
    const float e = 0.004;
    vec2 q = p.pos.xy;
    float dPsiDy = (streamFunction(q + vec2(0.0, e), t) - streamFunction(q - vec2(0.0, e), t)) / (2.0 * e);
    float dPsiDx = (streamFunction(q + vec2(e, 0.0), t) - streamFunction(q - vec2(e, 0.0), t)) / (2.0 * e);
    vec2 field = vec2(dPsiDy, -dPsiDx);
    float r = length(q);
    vec2 tangent = vec2(-q.y, q.x) / max(r, 1e-4);
    vec2 target = field * speedScale + tangent * swirl * (1.0 - smoothstep(0.0, 0.7, r));

    vec2 v = p.vel.xy;
    v += (target - v) * (1.0 - exp(-5.0 * dt));
    v *= 1.0 + kick * (0.5 + random01());
    p.pos.xy += v * dt;
    p.pos.w -= dt;
    p.vel.xy = v;
    // Out of the picture: dead now, born again next frame.
    if (abs(p.pos.x) > halfW + 0.06 || abs(p.pos.y) > 0.56) p.pos.w = 0.0;

    float band = clamp(r / 0.62, 0.0, 1.0);
    float s = spectrumAt(band);
    float age = p.vel.w - p.pos.w;
    float fade = smoothstep(0.0, 0.6, age) * smoothstep(0.0, 0.8, p.pos.w);
    float speed = length(v);
    float phi = speed > 1e-6 ? atan(v.y, v.x) : 0.0;
    vec3 color = palette(0.6 * (0.5 + 0.5 * cos(phi)) + 0.4 * band);
    color = mix(color, vec3(1.0), 0.45 * smoothstep(0.25, 0.9, speed));
    float brightness = (0.2 + 1.5 * s * s + 0.5 * uTime.w) * fade * (0.35 + 1.3 * smoothstep(0.02, 0.2, speed));
    p.color = vec4(color * brightness, 1.0 + 0.8 * particleHash(i, 5u));
    particles[i] = p;
}

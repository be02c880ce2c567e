// Gamma burst: a star fires two twisting jets along its axis, an accretion disc spirals into it and
// every beat sends a spherical shock wave out. The group of a particle is fixed by its personality.
void jet(inout Particle p, bool restart, float dt, float jetSpeed, float twist) {
    if (restart || p.pos.w <= 0.0) {
        float side = random01() < 0.5 ? -1.0 : 1.0;
        float life = 1.2 + 1.3 * random01();
        float remaining = restart ? life * random01() : life;  // staggered on a restart
        float u1 = random01();
        float u2 = random01();
        float spread = 0.05 + 0.12 * u1 * u2;
        float a = TAU * random01();
        vec3 direction = normalize(vec3(cos(a) * spread, side, sin(a) * spread));
        float speed = 1.2 + 1.2 * random01();
        p.pos = vec4(direction * 0.04, remaining);
        p.vel = vec4(direction * speed, life);
    }
    float turn = twist * dt;
    float c = cos(turn), s = sin(turn);
    p.vel.xz = vec2(c * p.vel.x - s * p.vel.z, s * p.vel.x + c * p.vel.z);
    p.pos.xyz += p.vel.xyz * jetSpeed * dt;
    p.pos.w -= dt;

    float lifeT = clamp(p.pos.w / max(p.vel.w, 1e-4), 0.0, 1.0);
    float band = spectrumAt(0.05 + 0.4 * (1.0 - lifeT));
    vec3 color = mix(vec3(0.85, 0.9, 1.0), palette(0.4 + 0.4 * (1.0 - lifeT)), 1.0 - lifeT * lifeT);
    p.color = vec4(color * lifeT * (0.4 + 1.6 * band * band), 1.3);
}

void disc(inout Particle p, bool restart, float dt) {
    float bass = uEnergy.x;
    vec3 old = p.pos.xyz;
    float angle = atan(p.pos.z, p.pos.x);
    float radius = length(p.pos.xz);
    float height = p.pos.y;
    bool reborn = restart || p.pos.w <= 0.0 || !(radius >= 0.06) || any(isnan(p.pos)) || any(isinf(p.pos));
    if (reborn) {
        angle = TAU * random01();
        radius = 0.25 + 0.65 * random01();
        height = (random01() - 0.5) * 0.02;
        p.pos.w = 1.0;
        p.vel.w = 1.0;
    }
    angle += dt * 1.6 / max(radius, 0.08) * (0.4 + bass);
    radius -= dt * 0.04 * (1.0 + 2.0 * bass);
    height *= 0.99;
    vec3 next = vec3(cos(angle) * radius, height, sin(angle) * radius);
    p.pos.xyz = next;
    // No velocity without time passing, and no stroke for a newborn.
    p.vel.xyz = dt > 0.0 && !reborn ? (next - old) / dt : vec3(0.0);

    float heat = 1.0 - smoothstep(0.08, 0.9, radius);
    vec3 color = mix(palette(0.15), mix(palette(0.9), vec3(1.0), 0.5), heat) * (0.08 + 0.35 * heat);
    p.color = vec4(color, 1.0);
}

void shockWave(inout Particle p, bool restart, float dt, bool beat) {
    if (restart) {
        p = Particle(vec4(0.0), vec4(0.0), vec4(0.0, 0.0, 0.0, 1.6));  // dark until the first beat
        return;
    }
    if (beat) {
        vec3 direction = randomSphere();
        float speed = (0.9 + 0.2 * random01()) * (0.7 + uEnergy.x);
        p.pos = vec4(direction * 0.05, 2.2);
        p.vel = vec4(direction * speed, 2.2);
    } else if (p.pos.w > 0.0) {
        p.vel.xyz *= exp(-0.8 * dt);
        p.pos.xyz += p.vel.xyz * dt;
        p.pos.w -= dt;
    }
    float lifeT = clamp(p.pos.w / max(p.vel.w, 1e-4), 0.0, 1.0);
    p.color = vec4(palette(0.65) * lifeT * lifeT * 1.4, 1.6);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    bool restart = uSimCounts.z != 0;
    float g = particleHash(i, 41u);
    if (g < 0.6)
        jet(p, restart, uSim.x, uSimParams.x, uSimParams.y);
    else if (g < 0.85)
        disc(p, restart, uSim.x);
    else
        shockWave(p, restart, uSim.x, uSimParams.z > 0.5);
    particles[i] = p;
}

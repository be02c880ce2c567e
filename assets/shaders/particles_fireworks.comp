// Fireworks: each burst takes over a reserved ring of indices and throws its sparks out as a sphere,
// a tilted ring, a drooping willow or a crackling shower; drag and gravity do the rest. Position z
// holds the hue, velocity z the kind.
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    float dt = uSim.x, t = uSim.y;
    int count = uSimCounts.x;

    if (uSimCounts.z != 0) p = Particle(vec4(0.0), vec4(0.0), vec4(0.0));  // everything dark

    // The last burst whose range holds this index spawns it.
    int burst = -1;
    for (int b = 0; b < min(uSimCounts.y, 8); ++b) {
        int first = uBurstRange[b].x;
        if ((int(i) + count - first) % count < uBurstRange[b].y) burst = b;
    }

    if (burst >= 0) {
        vec4 source = uBurst[burst];
        int kind = uBurstRange[burst].z;
        float speed = source.z * (0.93 + 0.07 * random01());
        vec2 direction;
        if (kind == 1) {
            float a = TAU * random01();
            float tilt = fract(7.31 * source.w) * PI;
            vec2 ellipse = vec2(cos(a), 0.4 * sin(a));
            direction = vec2(ellipse.x * cos(tilt) - ellipse.y * sin(tilt), ellipse.x * sin(tilt) + ellipse.y * cos(tilt));
        } else {
            direction = randomSphere().xy;  // a projected shell, denser at the rim
        }
        if (random01() < 0.1) speed *= 0.4;  // slow sparks fill the middle
        float life = kind == 2 ? 2.8 + 1.2 * random01() : 1.5 + 0.9 * random01();
        float hue = source.w + (random01() - 0.5) * 0.06;
        p.pos = vec4(source.xy, hue, life);
        p.vel = vec4(direction * speed, float(kind), life);
    } else if (p.pos.w > 0.0) {
        bool willow = int(p.vel.z) == 2;
        float k = willow ? 2.4 : 1.5;
        float gravity = uSimParams.x * (willow ? 0.55 : 1.0);
        p.vel.xy *= exp(-k * dt);
        p.vel.y -= gravity * dt;
        p.pos.xy += p.vel.xy * dt;
        p.pos.w -= dt;
    }

    if (p.pos.w <= 0.0) {
        p.color = vec4(0.0, 0.0, 0.0, p.color.w);
    } else {
        int kind = int(p.vel.z);
        float k = kind == 2 ? 2.4 : 1.5;
        float age = p.vel.w - p.pos.w;
        float lifeT = clamp(p.pos.w / max(p.vel.w, 1e-4), 0.0, 1.0);
        vec3 base = kind == 2 ? vec3(1.0, 0.6, 0.22) : palette(p.pos.z);
        vec3 color = mix(base, vec3(1.0, 0.96, 0.88), 0.85 * (1.0 - smoothstep(0.0, 0.3, age)));  // white-hot
        float spread = length(p.vel.xy) * (exp(k * age) - 1.0) / k;  // distance flown under drag
        float brightness = pow(lifeT, 1.4) * 1.5 * clamp(spread * spread / 0.012, 0.02, 1.0);
        if (kind == 3 && lifeT < 0.6) brightness *= particleHash(i, uint(floor(22.0 * t))) >= 0.6 ? 2.5 : 0.0;
        brightness *= 1.0 + 0.6 * uEnergy.z;
        if (kind == 1) brightness *= 0.18;
        p.color = vec4(color * brightness, kind == 2 ? 1.9 : 2.4);
    }
    particles[i] = p;
}

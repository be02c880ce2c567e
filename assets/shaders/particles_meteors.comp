// Falling stars: a still sky of twinkling stars (few bright, many faint) crossed by meteors that
// flare up and go out; the beat starts a handful at once. The meteor's trail is its motion stroke.
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    float dt = uSim.x, t = uSim.y;
    float halfW = 0.5 * aspect();

    if (particleHash(i, 51u) <= 0.92) {
        // A star: fixed in place, drawn as a dot.
        float magnitude = pow(particleHash(i, 54u), 6.0);
        float twinkle = 0.7 + 0.3 * sin(t * (1.0 + 3.0 * particleHash(i, 55u)) + float(i));
        float s = spectrumAt(0.6 + 0.4 * particleHash(i, 56u));
        vec3 color = mix(vec3(0.75, 0.82, 1.0), palette(particleHash(i, 57u)), 0.3);
        p.pos = vec4((2.0 * particleHash(i, 52u) - 1.0) * halfW, particleHash(i, 53u) - 0.5, 0.0, 1.0);
        p.vel = vec4(0.0, 0.0, 0.0, 1.0);
        p.color = vec4(color * (0.08 + magnitude * (0.8 + 1.5 * s)) * twinkle, 0.7 + 1.6 * magnitude);
        particles[i] = p;
        return;
    }

    if (uSimCounts.z != 0) {
        p = Particle(vec4(0.0), vec4(0.0), vec4(0.0, 0.0, 0.0, 2.0));  // dark after a restart
    } else if (p.pos.w <= 0.0) {
        // Only a dead meteor may start.
        if (random01() < uSimParams.x * dt) {
            float life = 0.7 + 0.9 * random01();
            float alpha = -0.6 - 0.35 * random01();
            vec2 direction = vec2(cos(alpha + PI), sin(alpha));  // down and to the left
            float x = (1.6 * random01() - 0.3) * halfW;
            float y = 0.25 + 0.3 * random01();
            float hue = random01();
            float speed = 0.6 + 0.7 * random01();
            p.pos = vec4(x, y, hue, life);
            p.vel = vec4(direction * speed, 0.0, life);
        }
    } else {
        p.pos.xy += p.vel.xy * uSimParams.y * dt;
        p.pos.w -= dt;
    }

    if (p.pos.w > 0.0) {
        float lifeT = clamp(p.pos.w / max(p.vel.w, 1e-4), 0.0, 1.0);
        float glow = sin(PI * lifeT);  // flares up, goes out
        vec3 color = mix(vec3(1.0, 0.95, 0.85), palette(p.pos.z), 0.45);
        p.color = vec4(color * glow * (2.0 + 2.0 * uTime.w), 2.0);
    } else {
        p.color = vec4(0.0, 0.0, 0.0, 2.0);
    }
    particles[i] = p;
}

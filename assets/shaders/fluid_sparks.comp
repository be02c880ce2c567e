// Cymatics sparks: born in the middle by the treble and on a ring by the kick, then carried by the
// fluid (velocity field on unit 3), white-hot at birth, orange, then deep red as they burn out.
// uSim: dt, time; uSimCounts: ring size, -, restart, seed; uSimParams: y = velocity texels to
// picture heights, z = kick strength; uBurstRange[0] treble and [1] kick sparks of this frame,
// [2] the ring's part that may be alive (first, count; on transform feedback the whole ring).
layout(binding = 3) uniform sampler2D uVelocity;

vec3 sparkColor(float heat) {
    vec3 c = mix(vec3(0.9, 0.12, 0.02), vec3(1.0, 0.5, 0.08), smoothstep(0.0, 0.5, heat));
    c = mix(c, vec3(1.0, 0.92, 0.75), smoothstep(0.55, 1.0, heat));
    return c * (0.4 + 2.2 * heat * heat);
}

void main() {
    // Invocation j steps spark first + j of the part of the ring that may be alive.
    uint j = gl_GlobalInvocationID.x;
    if (j >= uint(uBurstRange[2].y)) return;
    int ring = uSimCounts.x;
    uint i = (j + uint(uBurstRange[2].x)) % uint(ring);
    bool treble = (int(i) - uBurstRange[0].x + ring) % ring < uBurstRange[0].y;
    bool kick = (int(i) - uBurstRange[1].x + ring) % ring < uBurstRange[1].y;
    bool restart = uSimCounts.z != 0;
    // Most of the ring is dark: those leave at once.
    if (!restart && !treble && !kick && particles[i].pos.w <= 0.0) return;
    Particle p = particles[i];
    if (restart) {
        p.pos = vec4(0.0);
        p.vel = vec4(0.0);
        p.color = vec4(0.0);
        particles[i] = p;
        return;
    }
    seedRandom(i);
    float dt = uSim.x;
    if (kick) {
        float a = TAU * random01();
        vec2 d = vec2(cos(a), sin(a));
        float life = 1.0 + 1.2 * random01();
        p.pos = vec4(d * (0.03 + 0.03 * random01()), 0.0, life);
        p.vel = vec4(d * uSimParams.z * (0.5 + random01()), 0.0, life);
        p.color.w = 1.4 + 1.4 * random01();
    } else if (treble) {
        vec2 at = randomDisk() * 0.32;
        float life = 0.8 + 1.4 * random01();
        p.pos = vec4(at, 0.0, life);
        p.vel = vec4(randomDisk() * 0.05, 0.0, life);
        p.color.w = 1.0 + 1.2 * random01();
    } else {
        float halfWidth = 0.5 * aspect();
        vec2 uv = vec2(p.pos.x / (2.0 * halfWidth) + 0.5, p.pos.y + 0.5);
        vec2 flow = textureLod(uVelocity, uv, 0.0).xy * uSimParams.y;
        p.vel.xy += (flow - p.vel.xy) * (1.0 - exp(-5.0 * dt));
        p.pos.xy += p.vel.xy * dt;
        p.pos.w -= dt;
        if (abs(p.pos.x) > halfWidth + 0.02 || abs(p.pos.y) > 0.52) p.pos.w = 0.0;
    }
    float heat = p.pos.w > 0.0 ? clamp(p.pos.w / max(p.vel.w, 1e-3), 0.0, 1.0) : 0.0;
    p.color.rgb = p.pos.w > 0.0 ? sparkColor(heat) : vec3(0.0);
    particles[i] = p;
}

// Vortex: a funnel of light. Particles circle faster the nearer they come to the centre, spiral in
// with the music's pull and sink into the throat, which glows white-hot. Position w keeps the width
// of the previous frame.
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    float dt = uSim.x, t = uSim.y;
    float pull = uSimParams.x, width = uSimParams.y;
    bool restart = uSimCounts.z != 0;

    float storedWidth = p.pos.w;
    float angle = atan(p.pos.z, p.pos.x);
    float radius = length(p.pos.xz) / (0.9 * max(storedWidth, 1e-4));
    float height = p.pos.y / 0.9;
    vec3 old = p.pos.xyz;

    bool reborn = restart || !(radius >= 0.04) || !(storedWidth > 0.0) || any(isnan(p.pos)) || any(isinf(p.pos));
    if (reborn) {
        angle = TAU * random01();
        radius = restart ? 0.05 + 1.3 * random01() : 0.9 + 0.5 * random01();
        float base = 0.35 + 0.4 * random01();
        height = base + (random01() - 0.5) * 0.1;
    }

    float personalPull = pull * (0.6 + 0.8 * particleHash(i, 31u));
    angle += dt * (0.4 + 1.2 * pull) / max(radius, 0.06);  // faster near the centre
    radius -= dt * personalPull * (0.08 + 0.25 * radius);
    float targetHeight = max((radius - 1.0) * 0.6 / max(radius, 0.2) * width + 0.05 * sin(3.0 * angle + t), -1.3);
    height += (targetHeight - height) * (1.0 - exp(-3.0 * dt));

    vec3 next = 0.9 * vec3(cos(angle) * radius * width, height, sin(angle) * radius * width);
    vec3 velocity = (next - old) / max(dt, 1e-4);
    // A reborn particle draws no stroke, and neither does a jump.
    if (reborn || length(velocity) > 20.0) velocity = vec3(0.0);
    p.pos = vec4(next, width);
    p.vel = vec4(velocity, 1.0);

    float band = clamp(radius / 1.4, 0.0, 1.0);
    vec3 color = mix(palette(1.0 - 0.9 * band), vec3(1.0, 0.95, 0.9), 0.7 * (1.0 - smoothstep(0.05, 0.25, radius)));
    float sparkle = particleHash(i, uint(floor(12.0 * t))) >= 0.97 ? 3.0 * uEnergy.z : 0.0;
    float s = spectrumAt(1.0 - band);
    float brightness = (0.25 + 1.3 * s * s + sparkle) * (1.0 - smoothstep(1.1, 1.4, radius));
    p.color = vec4(color * brightness, 0.9 + 0.8 * particleHash(i, 33u));
    particles[i] = p;
}

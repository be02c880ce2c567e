// Pulsar: every particle hangs on a stiff spring at its own angle, its rest radius pushed out by the
// band it listens to (bass at top and bottom, treble left and right: a four-fold flower); the beat
// kicks the flower open and loose sparks trail behind.
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    float dt = uSim.x, kick = uSim.z;
    float baseRadius = uSimParams.x, excursion = uSimParams.y, rotation = uSimParams.z;

    float theta = TAU * particleHash(i, 11u);
    float layer = particleHash(i, 12u);
    bool spark = particleHash(i, 13u) < 0.12;
    float band = 1.0 - abs(sin(theta));
    float s = max(spectrumAt(band), 0.0);

    if (uSimCounts.z != 0) {
        float halfW = 0.5 * aspect();
        float x = (2.0 * random01() - 1.0) * halfW;
        float y = random01() - 0.5;
        p.pos = vec4(x, y, 0.0, 1.0);  // never dies
        p.vel = vec4(0.0, 0.0, 0.0, 1.0);
    }

    vec2 d = vec2(cos(theta + rotation), sin(theta + rotation));
    float radius = baseRadius + (layer - 0.5) * 0.025 + excursion * pow(s, 1.3) * (0.35 + 0.65 * layer);
    float k = spark ? 5.0 : 55.0;
    float c = spark ? 1.1 : 6.5;
    vec2 acceleration = k * (d * radius - p.pos.xy) - c * p.vel.xy + randomDisk() * (0.15 + 0.8 * uEnergy.z);
    // Velocity first: stable with stiff springs.
    p.vel.xy += acceleration * dt;
    p.vel.xy += d * kick * (0.5 + random01()) * (spark ? 2.2 : 1.0);
    p.pos.xy += p.vel.xy * dt;

    float speed = length(p.vel.xy);
    vec3 color = mix(palette(0.9 * band + 0.1 * layer), vec3(1.0, 0.97, 0.92), 0.6 * smoothstep(0.3, 1.4, speed));
    float brightness = 0.3 + 1.8 * s * s * (0.5 + 0.5 * layer) + 0.4 * uTime.z;
    if (spark) brightness *= 1.4;
    p.color = vec4(color * brightness, spark ? 2.0 : 1.4);
    particles[i] = p;
}

// Slime-mould agents: each senses the scent ahead, left and right, turns towards its own species'
// trail and away from the other's, and takes a step. An agent's pos holds its place in trail
// texels, its heading (radians) and its species (0 or 1).
layout(binding = 3) uniform sampler2D uTrail;

float scentAt(vec2 place, float species, vec2 size) {
    vec2 s = textureLod(uTrail, place / size, 0.0).rg;
    float own = species < 0.5 ? s.r : s.g;
    float other = species < 0.5 ? s.g : s.r;
    return own - uSimParams2.z * other;
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    vec2 size = uSimParams2.xy;
    if (uSimCounts.z != 0) {
        // Uniformly scattered, random heading, species alternating with the index.
        p.pos = vec4(random01() * size.x, random01() * size.y, TAU * random01(), float(i % 2u));
        p.vel = vec4(0.0);
        p.color = vec4(0.0);
    }

    float sensorAngle = uSimParams.x, turnAngle = uSimParams.y, distance = uSimParams.z, stepLength = uSimParams.w;
    float heading = p.pos.z;
    // The drop shakes a share of the agents loose.
    if (random01() < uSimParams2.w) heading = TAU * random01();

    vec2 place = p.pos.xy;
    float ahead = scentAt(place + distance * vec2(cos(heading), sin(heading)), p.pos.w, size);
    float left = scentAt(place + distance * vec2(cos(heading + sensorAngle), sin(heading + sensorAngle)), p.pos.w, size);
    float right = scentAt(place + distance * vec2(cos(heading - sensorAngle), sin(heading - sensorAngle)), p.pos.w, size);
    float u = random01();
    if (ahead > left && ahead > right) {
        // straight on
    } else if (ahead < left && ahead < right) {
        heading += (u - 0.5) * 2.0 * turnAngle;
    } else {
        heading += (left > right ? 1.0 : -1.0) * turnAngle * (0.5 + 0.5 * u);
    }
    heading += (random01() - 0.5) * uSim.z;

    place = mod(place + stepLength * vec2(cos(heading), sin(heading)), size);
    p.pos = vec4(place, mod(heading, TAU), p.pos.w);
    particles[i] = p;
}

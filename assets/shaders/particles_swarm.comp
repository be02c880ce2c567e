// Swarm: fireflies follow a wandering leader through a curl-noise breeze, each at its own pace; the
// beat scatters them and they flicker in their own rhythm.
vec3 noiseField(vec3 p) {
    return vec3(valueNoise(p.xy + 1.7 * p.z), valueNoise(p.yz + 13.1 + 1.3 * p.x), valueNoise(p.zx + 7.7 + 1.1 * p.y));
}

vec3 curlNoise(vec3 p) {
    const float e = 0.05;
    vec3 dx = (noiseField(p + vec3(e, 0.0, 0.0)) - noiseField(p - vec3(e, 0.0, 0.0))) / (2.0 * e);
    vec3 dy = (noiseField(p + vec3(0.0, e, 0.0)) - noiseField(p - vec3(0.0, e, 0.0))) / (2.0 * e);
    vec3 dz = (noiseField(p + vec3(0.0, 0.0, e)) - noiseField(p - vec3(0.0, 0.0, e))) / (2.0 * e);
    return vec3(dy.z - dz.y, dz.x - dx.z, dx.y - dy.x);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    float dt = uSim.x, t = uSim.y, kick = uSim.z;
    vec3 leader = uSimParams.xyz;
    float pace = uSimParams.w;

    bool broken = any(isnan(p.pos.xyz)) || any(isinf(p.pos.xyz)) || any(isnan(p.vel.xyz)) ||
                  any(isinf(p.vel.xyz));
    if (uSimCounts.z != 0 || broken || distance(p.pos.xyz, leader) > 4.0) {
        vec3 offset = randomSphere();
        offset *= random01() * 0.6;
        p.pos = vec4(leader + offset, 1.0);  // never dies
        p.vel = vec4(randomSphere() * 0.2, 1.0);
    }

    float personal = particleHash(i, 21u);
    vec3 toLeader = leader - p.pos.xyz;
    float dist = length(toLeader);
    vec3 flow = curlNoise(1.3 * p.pos.xyz + 0.12 * t);
    vec3 desired = (flow * (0.55 + 0.3 * personal) + toLeader * (0.6 + 0.8 * smoothstep(0.6, 2.0, dist))) * pace;
    p.vel.xyz += (desired - p.vel.xyz) * (1.0 - exp(-2.5 * dt));
    vec3 away = dist > 1e-5 ? -toLeader / dist : vec3(0.0, 1.0, 0.0);
    p.vel.xyz += away * kick * (0.5 + random01());
    p.pos.xyz += p.vel.xyz * dt;

    float speed = length(p.vel.xyz);
    float s = spectrumAt(personal);
    float flicker = 0.6 + 0.4 * sin(t * (3.0 + 5.0 * personal) + 40.0 * personal);
    vec3 color = palette(clamp(0.2 + 0.5 * personal + 0.25 * speed, 0.0, 1.0)) * (0.35 + 1.4 * s * s) * flicker;
    p.color = vec4(color, 1.0 + 1.2 * personal);
    particles[i] = p;
}

// Attractor: particles follow the Lorenz, Thomas or Aizawa equations (classical Runge-Kutta with at
// most eight sub-steps per frame); the bass bends the equations, the spectrum lights the cloud by
// height. Display coordinates lie within about ±1 with y up.

// Per attractor: centre (xyz) and scale (w) of the raw coordinates, time scale, largest step.
const vec4 kFrame[3] = vec4[3](vec4(0.0, 0.0, 26.0, 24.0), vec4(0.0, 0.0, 0.0, 4.2), vec4(0.0, 0.0, 0.75, 1.35));
const vec2 kTiming[3] = vec2[3](vec2(0.32, 0.006), vec2(2.6, 0.08), vec2(0.85, 0.02));

vec3 derivative(vec3 r, int kind, float m) {
    if (kind == 0) {
        float rho = 28.0 + 9.0 * m;
        return vec3(10.0 * (r.y - r.x), r.x * (rho - r.z) - r.y, r.x * r.y - (8.0 / 3.0) * r.z);
    }
    if (kind == 1) {
        float b = 0.208186 - 0.04 * m;
        return vec3(sin(r.y) - b * r.x, sin(r.z) - b * r.y, sin(r.x) - b * r.z);
    }
    float c = 0.6 + 0.08 * m;
    float zb = r.z - 0.7;
    return vec3(zb * r.x - 3.5 * r.y, 3.5 * r.x + zb * r.y,
                c + 0.95 * r.z - r.z * r.z * r.z / 3.0 - (r.x * r.x + r.y * r.y) * (1.0 + 0.25 * r.z) +
                    0.1 * r.z * r.x * r.x * r.x);
}

// Lorenz and Aizawa have their vertical axis in raw z.
vec3 toRaw(vec3 display, int kind) {
    vec3 q = kind == 1 ? display : display.xzy;
    return kFrame[kind].xyz + q * kFrame[kind].w;
}
vec3 toDisplay(vec3 raw, int kind) {
    vec3 q = (raw - kFrame[kind].xyz) / kFrame[kind].w;
    return kind == 1 ? q : q.xzy;
}

bool invalid(vec3 p) {
    return any(isnan(p)) || any(isinf(p)) || dot(p, p) > 9.0;
}

vec3 randomCubePoint() {
    float x = random01(), y = random01(), z = random01();
    return 2.0 * vec3(x, y, z) - 1.0;
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    float dt = uSim.x;
    int kind = clamp(uSimCounts.y, 0, 2);
    float tempo = uSimParams.x, m = uSimParams.w;
    bool restart = uSimCounts.z != 0;
    bool bad = invalid(p.pos.xyz);

    if (restart || bad || !(p.pos.w > 0.0)) {
        float life = 3.0 + 7.0 * random01();
        p.pos.w = restart ? life * random01() : life;
        p.vel = vec4(0.0, 0.0, 0.0, life);
        if (restart || bad) {
            p.pos.xyz = randomCubePoint();
        } else {
            // Next to another particle, which already lies on the attractor: the figure stays dense.
            uint j = uint(floor(random01() * float(uSimCounts.x))) % uint(uSimCounts.x);
            float ox = random01(), oy = random01(), oz = random01();
            p.pos.xyz = particles[j].pos.xyz + (vec3(ox, oy, oz) - 0.5) * 0.02;
            if (invalid(p.pos.xyz)) p.pos.xyz = randomCubePoint();
        }
    }

    float h = dt * kTiming[kind].x * tempo;
    if (h > 0.0) {
        vec3 old = p.pos.xyz;
        vec3 r = toRaw(old, kind);
        int n = clamp(int(ceil(h / kTiming[kind].y)), 1, 8);
        float step = h / float(n);
        for (int k = 0; k < n; ++k) {
            vec3 k1 = derivative(r, kind, m);
            vec3 k2 = derivative(r + 0.5 * step * k1, kind, m);
            vec3 k3 = derivative(r + 0.5 * step * k2, kind, m);
            vec3 k4 = derivative(r + step * k3, kind, m);
            r += step / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
        }
        vec3 next = toDisplay(r, kind);
        if (invalid(next)) {
            // Thrown off: start again at once rather than keep a broken value.
            p.pos.xyz = randomCubePoint();
            p.vel.xyz = vec3(0.0);
        } else {
            p.pos.xyz = next;
            p.vel.xyz = dt > 0.0 ? (next - old) / dt : vec3(0.0);
        }
    } else {
        p.vel.xyz = vec3(0.0);
    }
    p.pos.w -= dt;

    float band = clamp(0.5 * p.pos.y + 0.5, 0.0, 1.0);
    float s = spectrumAt(band);
    float speed = length(p.vel.xyz) / max(tempo, 0.2);
    float age = p.vel.w - p.pos.w;
    float fade = smoothstep(0.0, 0.8, age) * smoothstep(0.0, 0.6, p.pos.w);
    vec3 color = palette(0.7 * clamp(0.45 * speed, 0.0, 1.0) + 0.3 * band);
    float brightness = (0.22 + 1.3 * s * s + 0.45 * uTime.w) * fade;
    float size = 1.0;
    if (particleHash(i, 9u) > 0.992) {  // one in 125 sparkles
        brightness *= 3.0;
        size = 2.4;
    }
    p.color = vec4(color * brightness, size);
    particles[i] = p;
}

// Fractal flame: a chaos game per particle. Six jumps a frame through four affine maps bent by
// sinusoidal, bubble, swirl and horseshoe variations; the point is copied round the centre by the
// symmetry. Velocity xy holds the point in fractal space, velocity z its colour coordinate.
vec2 variation(int f, vec2 p) {
    float r2 = max(dot(p, p), 1e-6);
    if (f == 0) return sin(p);
    if (f == 1) return p * 4.0 / (r2 + 4.0);
    if (f == 2) {
        float s = sin(r2), c = cos(r2);
        return vec2(p.x * s - p.y * c, p.x * c + p.y * s);
    }
    return vec2((p.x - p.y) * (p.x + p.y), 2.0 * p.x * p.y) / sqrt(r2);
}

bool broken(vec2 q) {
    return any(isnan(q)) || any(isinf(q)) || dot(q, q) > 2500.0;
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(uSimCounts.x)) return;
    seedRandom(i);
    Particle p = particles[i];
    vec2 q = p.vel.xy;
    float c = p.vel.z;

    if (uSimCounts.z != 0 || broken(q) || isnan(c) || isinf(c)) {
        float x = random01(), y = random01();
        q = 2.0 * vec2(x, y) - 1.0;
        c = random01();
    }

    for (int jump = 0; jump < 6; ++jump) {
        float u = random01();
        int f = 3;
        for (int k = 0; k < 3; ++k) {
            if (u < uBurst[2 * k + 1].z) {
                f = k;
                break;
            }
        }
        vec4 m = uBurst[2 * f];
        vec4 shift = uBurst[2 * f + 1];
        vec2 lin = vec2(m.x * q.x + m.y * q.y, m.z * q.x + m.w * q.y) + shift.xy;
        q = mix(lin, variation(f, lin), shift.w);
        c = (c + float(f) / 3.0) / 2.0;
    }
    if (broken(q)) {
        float x = random01(), y = random01();
        q = 2.0 * vec2(x, y) - 1.0;
    }

    float symmetry = max(uSimParams.x, 1.0);
    float angle = floor(random01() * symmetry) * TAU / symmetry + uSimParams.y;
    vec2 screen = mat2(cos(angle), sin(angle), -sin(angle), cos(angle)) * q * 0.34 * uSimParams.z;
    bool visible = abs(screen.x) <= 1.5 && abs(screen.y) <= 1.5;

    float s = spectrumAt(0.05 + 0.85 * c);
    p.pos = vec4(visible ? screen : vec2(0.0), 0.0, visible ? 1.0 : 0.0);
    p.vel = vec4(q, c, 1.0);
    p.color = vec4(palette(c) * (0.35 + 1.6 * s * s + 0.4 * uTime.z), 1.0);
    particles[i] = p;
}

// The singularity's lens: bends the background like a point mass, darkens the shadow and adds the
// photon ring with its hot spots, halo and corona.
in vec2 vUv;
out vec4 fragColor;

layout(location = 0) uniform vec4 uLens;    // centre x, centre y, Einstein radius, shadow share
layout(location = 1) uniform vec4 uRing;    // radius, width, brightness, corona
layout(location = 2) uniform vec4 uRingFx;  // bright side x, y, time, lens strength
layout(location = 3) uniform vec4 uWave;    // shock radius, shock strength
layout(binding = 13) uniform sampler2D uBackground;

vec2 mirrored(vec2 uv) { return 1.0 - abs(1.0 - mod(uv, 2.0)); }

void main() {
    float aspect = uResolution.x * uResolution.w;
    vec2 p = (vUv - uLens.xy) * vec2(aspect, 1.0);
    float r = length(p);
    vec2 dir = r > 1e-6 ? p / r : vec2(1.0, 0.0);
    float R = uLens.z;
    float strength = uRingFx.w;
    float time = uRingFx.z;

    // Deflection of a point mass, faded out far from the hole, plus the shock wave's ripple.
    float deflection = R * R / max(r, 0.05 * R) * (1.0 - smoothstep(5.0 * R, 12.0 * R, r));
    float x = (r - uWave.x) / max(0.012, 0.12 * uWave.x);
    deflection += exp(-x * x) * uWave.y * 0.9 * R;
    float beta = r - deflection * strength;
    float fringe = R * 0.008 * strength * (1.0 - smoothstep(1.05 * R, 3.0 * R, r));
    vec2 scale = vec2(1.0 / aspect, 1.0);
    vec3 col;
    col.r = texture(uBackground, mirrored(uLens.xy + dir * (beta + fringe) * scale)).r;
    col.g = texture(uBackground, mirrored(uLens.xy + dir * beta * scale)).g;
    col.b = texture(uBackground, mirrored(uLens.xy + dir * (beta - fringe) * scale)).b;

    // Nothing comes back from inside the shadow.
    float edge = R * uLens.w;
    col *= mix(1.0, smoothstep(0.94 * edge, 1.06 * edge, r), strength);

    // Photon ring with two thin secondary rings.
    float rho = uRing.x, width = uRing.y;
    float xr = (r - rho) / (r < rho ? 0.5 * width : width);
    float x2 = (r - 0.972 * rho) / (0.3 * width);
    float x3 = (r - 0.958 * rho) / (0.18 * width);
    float ring = exp(-xr * xr) + 0.45 * exp(-x2 * x2) + 0.2 * exp(-x3 * x3);
    float a = atan(dir.y, dir.x);
    float along = valueNoise3(vec3(4.0 * dir, 0.7 * time));
    ring *= 0.7 + 0.3 * along + 0.8 * pow(max(cos(a - 1.3 * time), 0.0), 24.0) +
            pow(max(cos(a + 2.1 - 0.9 * time), 0.0), 30.0);
    float doppler = 1.0 + 0.8 * dot(dir, uRingFx.xy);
    float outside = max(0.0, r - rho);
    float halo = r > 0.96 * rho ? 0.06 * exp(-outside / (0.45 * rho)) : 0.0;
    vec3 stream = vec3(5.0 * dir, 6.0 * r / max(rho, 1e-4) - 0.35 * time);
    float octaves = 0.6 * valueNoise3(stream) + 0.4 * valueNoise3(2.3 * stream + 1.7);
    float corona = r > rho ? (0.6 + 0.4 * octaves) * exp(-outside / (0.55 * rho)) * uRing.w : 0.0;
    float glow = (1.4 * ring + halo) * max(0.2, doppler) + 0.35 * corona;
    vec3 ringColor = mix(mix(vec3(0.55, 0.75, 1.0), palette(0.3), 0.25), vec3(0.88, 0.95, 1.0), clamp(0.55 * ring, 0.0, 1.0));
    col += ringColor * glow * uRing.z;
    fragColor = vec4(col, 1.0);
}

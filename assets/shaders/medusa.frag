// Jellyfish sea, water: depth gradient, light shafts fanning from above and caustics near the
// surface, all dimmed by the sea's light; a drop flashes the water.
layout(location = 0) uniform vec4 uEye;    // eye, tan(half field of view)
layout(location = 1) uniform vec4 uRight;
layout(location = 2) uniform vec4 uUp;
layout(location = 3) uniform vec4 uFwd;
layout(location = 4) uniform vec4 uWater;  // light, flash, palette share, time
in vec2 vUv;
out vec4 fragColor;

// Four octaves of 3D value noise, −1..1.
float seaNoise(vec3 p) {
    float sum = 0.0, amplitude = 0.5;
    for (int i = 0; i < 4; ++i) {
        sum += amplitude * (2.0 * valueNoise3(p) - 1.0);
        p = 2.03 * p + vec3(17.1, 3.7, 9.2);
        amplitude *= 0.5;
    }
    return sum / 0.9375;
}

void main() {
    vec2 xy = vUv * 2.0 - 1.0;
    float t = uEye.w;
    vec3 d = normalize(uFwd.xyz + uRight.xyz * xy.x * t * uResolution.x * uResolution.w + uUp.xyz * xy.y * t);
    float u = d.y;
    float light = uWater.x, flash = uWater.y, share = uWater.z, time = uWater.w;
    vec3 deep = vec3(0.0, 0.012, 0.03), mid = vec3(0.0, 0.09, 0.14), shallow = vec3(0.12, 0.42, 0.52);
    vec3 tint = mix(vec3(1.0), 1.4 * palette(0.55), share);

    vec3 color = mix(deep, mid * tint, smoothstep(-0.6, 0.35, u));
    color = mix(color, shallow * tint, 0.8 * smoothstep(0.35, 0.95, u));
    // Shafts run over the direction's angle, so they stay put when the camera turns.
    vec2 around = length(d.xz) > 1e-5 ? normalize(d.xz) : vec2(1.0, 0.0);
    float fan = 0.5 + 0.5 * seaNoise(vec3(2.2 * around, 0.04 * time));
    color += shallow * tint * fan * fan * fan * smoothstep(-0.15, 0.85, u) * (1.0 - 0.4 * smoothstep(0.92, 1.0, u)) * 0.55 *
             light;
    vec2 q = 1.5 * d.xz / max(u, 0.05);
    float caustic = pow(max(1.0 - abs(1.6 * seaNoise(vec3(2.0 * q, 0.25 * time))), 0.0), 6.0) * smoothstep(0.55, 0.95, u);
    color += vec3(0.6, 0.95, 1.0) * caustic * 0.35 * light;
    color = color * light + 0.6 * mid * flash;
    fragColor = vec4(dither(color), 1.0);
}

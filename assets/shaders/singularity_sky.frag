// The singularity's deep space behind the lens: stars, faint dust and a nebula band.
in vec2 vUv;
out vec4 fragColor;

layout(location = 0) uniform vec4 uEye;    // eye, tan(half field of view)
layout(location = 1) uniform vec4 uRight;  // right
layout(location = 2) uniform vec4 uUp;     // up
layout(location = 3) uniform vec4 uFwd;    // forward
layout(location = 4) uniform vec4 uSky;    // sky brightness, palette share

float sineHash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }
float signedNoise(vec3 p) { return 2.0 * valueNoise3(p) - 1.0; }

// One candidate star per cell of 1/`cells` of the direction.
float starField(vec3 d, float cells, float threshold) {
    vec3 q = d * cells;
    vec3 cell = floor(q);
    float h = sineHash(cell);
    vec3 centre = cell + 0.25 + 0.5 * vec3(sineHash(cell + 1.7), sineHash(cell + 5.3), sineHash(cell + 9.1));
    vec3 offset = q - centre;
    float b = sineHash(cell + 13.7);
    return step(threshold, h) * exp(-14.0 * dot(offset, offset)) * b * b * b;
}

void main() {
    float aspect = uResolution.x * uResolution.w;
    vec2 ndc = 2.0 * vUv - 1.0;
    vec3 d = normalize(uFwd.xyz + ndc.x * aspect * uEye.w * uRight.xyz + ndc.y * uEye.w * uUp.xyz);

    vec3 stars = vec3(0.8, 0.86, 1.0) * (0.55 * starField(d, 140.0, 0.985) + 0.15 * starField(d, 320.0, 0.993));
    float n = 0.6 * signedNoise(2.1 * d) + 0.4 * signedNoise(5.3 * d + 3.0);
    float cloud = 0.035 * smoothstep(0.05, 0.9, n);
    float across = 3.2 * dot(d, normalize(vec3(0.25, 1.0, 0.35)));
    float band = 0.03 * exp(-across * across) * (0.6 + 0.4 * n);
    vec3 gas = mix(vec3(0.16, 0.12, 0.45), vec3(0.08, 0.2, 0.5), smoothstep(-0.4, 0.6, n));
    gas = mix(gas, 0.6 * palette(0.35 + 0.2 * n), 0.5 * uSky.y);
    fragColor = vec4((stars + gas * (cloud + band)) * uSky.x, 1.0);
}

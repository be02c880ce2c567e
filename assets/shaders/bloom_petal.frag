// Light bloom petal: gold heart, rose blade and violet tip, lit by the heart glow, rims, midrib,
// veins, the spiral and glitter. Blended over what lies behind (layered, not added), so a hundred
// petals deepen the colour instead of burning white.
layout(location = 1) uniform vec4 uEye;     // eye, time
layout(location = 3) uniform vec4 uGlowFx;  // heart glow, drop flash, sparkle, hue
layout(location = 4) uniform vec4 uFlower;  // rotation, palette share, size, luminosity
in vec3 vWorld;
in vec2 vBlade;
flat in float vRing;
flat in float vSpiral;
flat in float vPetal;
out vec4 fragColor;

// The palette as a triangle wave, so hues above 1 run back instead of jumping.
vec3 tone(float t) {
    return palette(1.0 - abs(1.0 - 2.0 * fract(0.5 * t)));
}

void main() {
    float s = vBlade.x, w = vBlade.y, aw = abs(w), ring = vRing;
    vec3 gold = vec3(1.0, 0.72, 0.32), rose = vec3(1.0, 0.34, 0.52);
    vec3 violet = vec3(0.55, 0.36, 1.0) * (0.55 + 0.45 * ring);
    vec3 own = s < 0.45 ? mix(gold, rose, s / 0.45) : mix(rose, violet, (s - 0.45) / 0.55);
    vec3 color = mix(own, tone(uGlowFx.w + 0.6 * ring + 0.25 * s), uFlower.y);

    vec3 normal = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    float facing = abs(dot(normal, normalize(uEye.xyz - vWorld)));
    float rim = 0.7 * smoothstep(0.7, 1.0, aw) + 0.5 * smoothstep(0.85, 1.0, s);
    // The veins: the 24th power of a sine wave, by products instead of a power.
    float vein2 = 0.5 + 0.5 * sin(26.0 * s - 9.0 * w);
    vein2 *= vein2;
    float vein8 = vein2 * vein2;
    vein8 *= vein8;
    float vein24 = vein8 * vein8 * vein8;
    float light = (1.0 - 0.6 * s) * (0.35 + 0.9 * uGlowFx.x) + rim + 0.6 * (1.0 - facing) * (1.0 - facing) +
                  0.25 * (1.0 - smoothstep(0.0, 0.06, aw)) + 0.12 * vein24 * (1.0 - aw) + 1.4 * vSpiral;
    // Glitter on the rims, re-drawn ten times a second.
    vec2 cell = floor(vec2(s * 40.0, (0.5 + 0.5 * w) * 12.0));
    if (hash21(cell + vec2(7.1 * vPetal, 13.7 * floor(10.0 * uEye.w))) >= 0.995) light += 3.0 * uGlowFx.z * rim;

    float alpha = clamp((1.0 - smoothstep(0.88, 1.0, aw)) * smoothstep(0.0, 0.04, s) * (0.42 + 0.18 * light), 0.0, 1.0);
    fragColor = vec4(color * light * (1.0 + 0.8 * uGlowFx.y) * uFlower.w * 0.55, alpha);
}

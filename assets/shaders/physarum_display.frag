// The slime mould's trail as glowing veins: each species in its palette colour, crossings brighter,
// vein centres glowing with the beat.
in vec2 vUv;
out vec4 fragColor;
layout(location = 0) uniform vec4 uDisplay;  // tone scale, pulse (beat flash + drop flash)
layout(binding = 3) uniform sampler2D uTrail;

void main() {
    vec2 scent = max(texture(uTrail, vUv).rg, vec2(0.0));
    float pulse = uDisplay.y;
    vec2 tone = 1.0 - exp(-scent * uDisplay.x);
    vec3 col = 1.1 * mix(palette(0.1), vec3(1.0), 0.15) * tone.x + 1.1 * mix(palette(0.7), vec3(1.0), 0.15) * tone.y;
    col += 0.5 * tone.x * tone.y;
    col += mix(palette(0.4), vec3(1.0), 0.5) * pow(max(tone.x, tone.y), 5.0) * (0.4 + pulse);
    fragColor = vec4(col * (0.75 + 0.6 * pulse), 1.0);
}

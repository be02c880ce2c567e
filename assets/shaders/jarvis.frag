// Jarvis: a holographic head-up display of rings: the spectrum as bars (left and right channel on
// their halves), tick rings turning against each other, three arcs for bass, mids and highs, a radar
// sweep and the waveform round a core that glows with the pulse.
in vec2 vUv;
out vec4 fragColor;

float sq(float x) { return x * x; }

// Distance to the nearest edge of a hexagonal cell, 0 at the centre and 0.5 on the edge.
float hexEdge(vec2 q) {
    const vec2 s = vec2(1.0, 1.7320508);
    vec4 centres = floor(vec4(q, q - vec2(0.5, 1.0)) / s.xyxy) + 0.5;
    vec4 offsets = vec4(q - centres.xy * s, q - (centres.zw + 0.5) * s);
    vec2 h = dot(offsets.xy, offsets.xy) < dot(offsets.zw, offsets.zw) ? offsets.xy : offsets.zw;
    h = abs(h);
    return max(dot(h, s * 0.5), h.x);
}

void main() {
    float time = uTime.x, pulse = uTime.z;
    float pixel = uResolution.w / uView.z;
    vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w);
    float r = length(p);
    float a = atan(p.y, p.x) / TAU + 0.5;
    vec3 cyan = mix(palette(0.35), vec3(0.4, 0.9, 1.0), 0.5);
    float line = 0.0015 + pixel;

    // Hexagonal grid fading out towards the edges.
    float hex = smoothstep(0.48 - 2.0 * pixel * 14.0, 0.48, hexEdge(p * 14.0));
    vec3 col = cyan * hex * 0.05 * smoothstep(0.75, 0.2, r);

    // Ring 1: spectrum bars, mirrored, one channel per half.
    float a1 = fract(a + 0.02 * time);
    float segment = floor(a1 * 96.0);
    float inSegment = fract(a1 * 96.0);
    float band = abs(2.0 * (segment + 0.5) / 96.0 - 1.0);
    float s = spectrumSide(band, a1 < 0.5 ? 0.0 : 1.0).x;
    float bar = step(0.1, inSegment) * step(inSegment, 0.9) * smoothstep(0.30 - pixel, 0.30, r) *
                smoothstep(0.30 + 0.12 * s + pixel, 0.30 + 0.12 * s, r);
    col += mix(cyan, palette(0.9), s) * (0.4 + 1.2 * s) * bar;

    // Ring 2: 180 ticks turning the other way, and a fine circle inside them.
    float a2 = fract(a - 0.035 * time) * 180.0;
    float tick = step(0.42, fract(a2)) * smoothstep(0.465 - pixel, 0.465, r) * smoothstep(0.485 + pixel, 0.485, r);
    col += cyan * 0.5 * tick;
    col += cyan * 0.6 * exp(-sq(r - 0.46) / sq(line * 0.6));

    // Ring 3: three arcs whose lengths follow bass, mids and highs.
    float a3 = fract(a + 0.06 * time) * 3.0;
    float arcIndex = floor(a3);
    float energy = arcIndex < 0.5 ? uEnergy.x : arcIndex < 1.5 ? uEnergy.y : uEnergy.z;
    float arcOn = step(fract(a3), 0.15 + 0.75 * energy);
    col += mix(cyan, palette(0.7), arcIndex / 2.0) * arcOn * exp(-sq(r - 0.53) / sq(2.5 * line)) * 0.9;

    // Ring 4: a dashed outer ring and a radar sweep inside it.
    float dash = step(0.5, fract(a * 24.0));
    col += cyan * 0.5 * dash * exp(-sq(r - 0.6) / sq(line));
    float sweep = fract(-0.25 * time / TAU);  // turns clockwise
    float behind = fract(a - sweep);          // the part it has just passed keeps a fading trace
    col += cyan * 0.25 * exp(-6.0 * behind) * step(r, 0.6) * smoothstep(0.0, 0.1, r);

    // Core: the waveform as a circle and a glow that breathes with the pulse.
    int waveIndex = clamp(int(a * 511.0), 0, 511);
    float wave = texelFetch(uWaveform, waveIndex, 0).r;
    col += cyan * 1.2 * exp(-sq(r - 0.16 - 0.025 * wave) / sq(line));
    col += mix(cyan, vec3(1.0), 0.4) * exp(-r * r * (90.0 - 50.0 * pulse)) * (0.6 + 1.4 * pulse);

    // Scan lines.
    col *= 0.85 + 0.15 * sin(1.5 * gl_FragCoord.y + 8.0 * time);
    fragColor = vec4(col * (0.8 + 0.4 * uTime.w), 1.0);
}

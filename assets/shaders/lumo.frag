// Lumo: a glowing ring deformed by the spectrum (bass at the bottom, highs at the top, left and right
// channel on their sides), a peak ring inside, an echo ring outside, rays and a breathing core.
in vec2 vUv;
out vec4 fragColor;

vec2 rotate(vec2 p, float a) {
    float c = cos(a), s = sin(a);
    return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}

// Band position 0 (bottom) .. 1 (top), mirrored left/right.
float ringPosition(vec2 q) { return atan(q.y, abs(q.x)) / PI + 0.5; }

void main() {
    float t = uTime.x;
    float pulse = uTime.z;
    float bass = uEnergy.x;
    float glow = uEnergy.w;
    float pixel = uResolution.w / uView.z;  // one pixel in picture heights
    vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w);
    float r = length(p);

    // 1. Main ring.
    vec2 q = rotate(p, sin(0.07 * t) * 0.35);
    float u = ringPosition(q);
    float side = smoothstep(-0.08, 0.08, q.x / max(r, 1e-4));
    vec2 bandPeak = spectrumSide(u, side);
    float value = bandPeak.x;
    float baseRadius = 0.165 + 0.03 * bass + 0.02 * pulse;
    float R = baseRadius + 0.17 * value;
    float d = r - R;
    float w = 0.0018 + 0.0035 * value + 0.7 * pixel;
    float line = exp(-d * d / (w * w));
    float halo = 0.012 / (abs(d) + 0.012) * (0.12 + 0.35 * value) * glow;
    vec3 col = palette(0.85 * u + 0.08) * (1.25 * line + halo);

    // 2. Peak ring inside.
    float peakRadius = 0.84 * baseRadius + 0.08 * bandPeak.y;
    float pw = 0.0012 + 0.6 * pixel;
    float pd = r - peakRadius;
    col += palette(1.0 - u) * 0.5 * exp(-pd * pd / (pw * pw));

    // 3. Echo ring outside, turning the other way.
    float ue = ringPosition(rotate(p, -0.05 * t));
    float echoValue = textureLod(uSpectrum, ue, 0.0).r;
    float echoRadius = R + 0.04 + 0.1 * echoValue;
    float ew = 0.0014 + 0.6 * pixel;
    float ed = r - echoRadius;
    col += palette(ue) * (0.18 + 0.35 * echoValue) * exp(-ed * ed / (ew * ew));

    // 4. Rays outward, one per band.
    float bands = float(max(uCounts.x, 1));
    float cell = fract(u * bands) - 0.5;
    float rayCentre = (floor(u * bands) + 0.5) / bands;
    float rayValue = spectrumSide(rayCentre, side).x;
    float rayLength = 0.015 + 0.16 * rayValue * rayValue;
    float arc = abs(cell) / bands * PI * r;  // distance from the ray's centre line
    float rw = 0.0012 + 0.6 * pixel;
    float along = (r - R) / rayLength;
    float ray = exp(-arc * arc / (rw * rw)) * step(0.0, along) * (1.0 - smoothstep(0.0, 1.0, along));
    col += palette(0.85 * u + 0.08) * ray * 0.55 * rayValue;

    // 5. Core.
    float core = smoothstep(R, 0.0, r);
    col += palette(0.12) * core * core * core * (0.03 + 0.25 * bass * bass + 0.18 * pulse);

    fragColor = vec4(col * (1.0 + 0.2 * pulse), 1.0);
}

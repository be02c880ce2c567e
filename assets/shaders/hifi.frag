// Hi-fi display of the eighties: a 32 × 16 segment matrix of the spectrum with peak segments, and two
// VU meters whose needles follow the left and right channel, behind glass with scan lines.
in vec2 vUv;
out vec4 fragColor;

float sq(float x) { return x * x; }

float roundedBox(vec2 q, vec2 halfSize, float corner) {
    vec2 d = abs(q) - halfSize + corner;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - corner;
}

float segmentDistance(vec2 q, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float h = clamp(dot(q - a, ab) / dot(ab, ab), 0.0, 1.0);
    return length(q - a - ab * h);
}

vec3 vuMeter(vec2 q, float value, float pixel) {
    vec3 tint = mix(vec3(1.0, 0.75, 0.35), palette(0.3), 0.3);
    float r = length(q);
    float angle = atan(q.x, q.y);  // from vertical, clockwise positive
    float onScale = step(abs(angle), 0.9);
    vec3 col = tint * 0.04 * exp(-6.0 * r);  // backlight
    // Scale arc, red beyond 0.55 of the range.
    float arc = exp(-sq(r - 0.16) / sq(0.0015 + pixel)) * onScale;
    vec3 arcColor = angle > mix(-0.9, 0.9, 0.55) ? vec3(1.0, 0.3, 0.25) : tint;
    col += arcColor * arc * 0.8;
    // Ten ticks.
    float tickAngle = clamp(floor((angle + 0.9) / 1.8 * 9.0 + 0.5), 0.0, 9.0) / 9.0 * 1.8 - 0.9;
    vec2 tickDir = vec2(sin(tickAngle), cos(tickAngle));
    float tick = segmentDistance(q, tickDir * 0.165, tickDir * 0.185);
    vec3 tickColor = tickAngle > mix(-0.9, 0.9, 0.55) ? vec3(1.0, 0.3, 0.25) : tint;
    col += tickColor * exp(-sq(tick) / sq(0.0015 + pixel)) * 0.8;
    // The needle and its pivot.
    float needleAngle = mix(-0.9, 0.9, clamp(value, 0.0, 1.05));
    vec2 needleDir = vec2(sin(needleAngle), cos(needleAngle));
    float needle = segmentDistance(q, vec2(0.0), needleDir * 0.2);
    col += vec3(1.0, 0.95, 0.85) * 1.4 * exp(-sq(needle) / sq(0.0012 + pixel));
    col += tint * 0.5 * exp(-r * r * 4000.0);
    return col;
}

void main() {
    float pulse = uTime.z;
    float pixel = uResolution.w / uView.z;
    vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w);
    vec3 col = vec3(0.0);

    // Segment matrix: columns are bands, rows fill from the bottom.
    const vec2 fieldSize = vec2(0.95, 0.42);
    vec2 f = (p - vec2(0.0, 0.1)) / fieldSize + 0.5;  // 0..1 inside the field
    vec2 cells = vec2(32.0, 16.0);
    vec2 cell = floor(f * cells);
    vec2 inCell = (fract(f * cells) - 0.5) * fieldSize / cells;  // picture heights from the centre
    float inside = step(0.0, f.x) * step(f.x, 1.0) * step(0.0, f.y) * step(f.y, 1.0);
    vec2 bandPeak = textureLod(uSpectrum, mix(0.02, 0.98, (cell.x + 0.5) / cells.x), 0.0).rg;
    float rowCentre = (cell.y + 0.5) / cells.y;
    float lit = step(rowCentre, bandPeak.x);
    float peak = step(0.04, bandPeak.y) * step(abs(rowCentre - bandPeak.y), 0.5 / cells.y) * (1.0 - lit);
    vec2 cellSize = fieldSize / cells;
    float box = roundedBox(inCell, vec2(0.38, 0.32) * cellSize, 0.12 * cellSize.y);
    float shape = smoothstep(pixel, -pixel, box) * inside;
    vec3 segmentColor = rowCentre < 0.6 ? vec3(0.25, 1.0, 0.55) : rowCentre < 0.85 ? vec3(1.0, 0.85, 0.25)
                                                                                 : vec3(1.0, 0.3, 0.25);
    segmentColor = mix(segmentColor, palette(rowCentre), 0.25);
    float brightness = lit * (1.2 + 0.6 * pulse) + peak * 0.9 + (1.0 - lit) * (1.0 - peak) * 0.05;
    col += segmentColor * brightness * shape;
    // A thin frame round the field.
    float frame = abs(roundedBox(p - vec2(0.0, 0.1), 0.5 * fieldSize + 0.02, 0.01));
    col += palette(0.4) * 0.25 * exp(-sq(frame) / sq(0.0015 + pixel));

    // Two VU meters, left and right channel.
    col += vuMeter(p - vec2(-0.3, -0.33), uStereo.x, pixel);
    col += vuMeter(p - vec2(0.3, -0.33), uStereo.y, pixel);

    // Glass: a faint diagonal reflex and scan lines.
    col += vec3(0.6, 0.7, 0.9) * 0.015 * smoothstep(0.12, 0.0, abs(p.x + p.y - 0.25));
    col *= 0.88 + 0.12 * sin(2.2 * gl_FragCoord.y);
    fragColor = vec4(col, 1.0);
}

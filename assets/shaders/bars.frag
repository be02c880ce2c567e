// A rounded glowing bar with a peak cap; reflections are dim and fade away from the horizon.
in vec2 vLocal;
flat in vec4 vBar;
flat in float vReflection;
out vec4 fragColor;

float roundedBox(vec2 p, vec2 halfSize, float radius) {
    vec2 q = abs(p) - halfSize + radius;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

void main() {
    float barWidth = vBar.x, barHeight = vBar.y, peakHeight = vBar.z;
    float glow = uEnergy.w;
    vec2 halfSize = 0.5 * vec2(barWidth, barHeight);
    float d = roundedBox(vLocal - halfSize, halfSize, min(halfSize.x, halfSize.y));
    float core = smoothstep(0.75, -0.75, d);
    float halo = exp(-max(d, 0.0) / (2.5 + 5.0 * glow)) * 0.11 * glow * (1.0 - core);

    vec3 base = palette(vBar.w);
    float along = clamp(vLocal.y / barHeight, 0.0, 1.0);
    vec3 body = base * mix(0.35, 1.05, along * along);
    vec3 col = body * core + base * halo;

    if (peakHeight >= 6.0) {
        float capBottom = peakHeight + 4.0;
        vec2 capHalf = vec2(0.5 * barWidth, 1.25);
        float capD = roundedBox(vLocal - vec2(0.5 * barWidth, capBottom + 1.25), capHalf, 1.0);
        float cap = smoothstep(0.75, -0.75, capD);
        col += (base * 0.5 + 0.5) * 0.9 * cap + base * exp(-max(capD, 0.0) / (2.0 + 3.0 * glow)) * 0.05 * glow;
    }
    col *= 1.0 + 0.25 * uTime.z;
    if (vReflection > 0.5) col *= 0.2 * exp(-max(vLocal.y, 0.0) / (0.1 * uResolution.y));
    fragColor = vec4(col, 1.0);
}

// Lava lamp, seen close up through the glass: nine wax blobs as metaballs rise and sink over a wax
// lake, lit from below; the bass swells them and warms the wax. Ignores the mouse view.
in vec2 vUv;
out vec4 fragColor;

float t;
float aspectHalf;

// The metaball field at a point: blobs plus the wax lake at the bottom.
float waxField(vec2 p) {
    float f = 0.0;
    for (int i = 0; i < 9; ++i) {
        float fi = float(i);
        float speed = 0.6 + 0.8 * hash11(3.1 * fi);
        float phase = 0.13 * t * speed + TAU * hash11(7.7 * fi);
        float rise = 0.5 - 0.5 * cos(phase);
        vec2 centre = vec2(((hash11(1.9 * fi) - 0.5) * 1.3 + 0.12 * sin(0.7 * phase + fi)) * aspectHalf,
                           mix(-0.6, 0.6, rise));
        float radius = (0.07 + 0.08 * hash11(5.3 * fi)) * (1.0 + 0.25 * uEnergy.x + 0.06 * uTime.z);
        vec2 d = p - centre;
        d.y *= 0.85 + 0.2 * sin(0.5 * t + fi);
        f += radius * radius / max(dot(d, d), 1e-6);  // finite at a blob's centre
    }
    float lake = -0.47 + 0.035 * sin(6.0 * p.x + 0.3 * t) + 0.02 * sin(13.0 * p.x - 0.5 * t);
    float above = max(p.y - lake, 0.0);
    return f + 0.006 / (above * above + 1e-4);
}

float sq(float x) { return x * x; }
float bulge(float f) { return sqrt(clamp(1.0 - 1.0 / max(f, 1e-6), 0.0, 1.0)); }

void main() {
    t = 0.6 * uTime.y + 0.15 * uTime.x;
    aspectHalf = 0.5 * uResolution.x * uResolution.w;
    float level = uTime.w, bass = uEnergy.x;
    vec2 p = (gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w;

    vec3 liquid = mix(0.02 * palette(0.8), 0.22 * palette(0.8), exp(-2.2 * (p.y + 0.5))) * (0.8 + 0.3 * level);

    float f = waxField(p);
    float pixel = uResolution.w;
    float edge = smoothstep(1.0 - 37.5 * pixel, 1.0 + 37.5 * pixel, f);
    float h = bulge(f);
    const float e = 0.004;
    vec2 gradient = vec2(bulge(waxField(p + vec2(e, 0.0))) - h, bulge(waxField(p + vec2(0.0, e))) - h) / e;
    vec3 n = normalize(vec3(-0.06 * gradient, 1.0));
    vec3 lightDir = normalize(vec3(-0.35, 0.55, 0.75));
    float light = max(dot(n, lightDir), 0.0);
    vec3 base = mix(palette(0.25), vec3(1.0, 0.55, 0.25), 0.25) * 1.3;
    float fromBelow = 0.35 + 0.65 * clamp(0.4 - 1.2 * n.y, 0.0, 1.0);
    vec3 wax = base * (0.35 + 0.8 * light + 0.15 * h) * fromBelow + 0.25 * base * (1.0 - h) * (0.4 + light);
    wax *= 0.85 + 0.35 * bass;
    vec3 halfway = normalize(lightDir + vec3(0.0, 0.0, 1.0));
    wax += vec3(pow(max(dot(n, halfway), 0.0), 40.0) * 0.5);
    vec3 col = mix(liquid, wax, edge);

    // The glass cylinder: darker towards its sides, two light edges.
    float s = p.x / aspectHalf;
    col *= 0.45 + 0.55 * (1.0 - s * s);
    col += vec3(0.9, 0.85, 0.8) * 0.12 * (exp(-sq((s + 0.75) / 0.025)) + exp(-sq((s - 0.82) / 0.02)));
    fragColor = vec4(col, 1.0);
}

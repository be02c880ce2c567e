// Cover kaleidoscope: the cover (or coloured noise without one) folded into mirrored segments and
// logarithmic rings that wander inwards; the bass zooms in, the mirror edges glow with the pulse,
// and a new mirror count cross-fades from the previous one.
in vec2 vUv;
out vec4 fragColor;
layout(location = 0) uniform vec4 uKaleido;  // cover present, mirrors now, mirrors before, blend 0..1

vec3 source(vec2 q) {
    vec2 m = abs(fract(0.5 * q + 0.5) * 2.0 - 1.0);  // mirrored repeat
    vec3 cover = coverAt(vec2(m.x, 1.0 - m.y), 0.0);
    float n = 0.6 * valueNoise(5.0 * m + 0.1 * uTime.x) + 0.4 * valueNoise(13.0 * m);
    vec3 noise = palette(n) * (0.3 + 0.8 * n);
    return mix(noise, cover, uKaleido.x);
}

vec3 kaleido(vec2 p, float mirrors) {
    // The centre pixel of an odd-sized scene has neither a logarithm nor an angle.
    if (dot(p, p) < 1e-8) p = vec2(1e-4, 0.0);
    float r = length(p);
    float segment = TAU / mirrors;
    float a = mod(atan(p.y, p.x) + 0.25 * uExtra.w, segment);
    a = min(a, segment - a);
    float rho = fract(0.9 * log(r) - 0.08 * uTime.y);
    float zoom = 0.75 - 0.18 * uEnergy.x - 0.06 * uTime.z;
    vec2 q = vec2(cos(a), sin(a)) * (0.25 + 0.9 * rho) * zoom;
    float turn = 0.05 * uTime.x;
    q = mat2(cos(turn), sin(turn), -sin(turn), cos(turn)) * q;
    q += vec2(0.15 * sin(0.07 * uTime.x), 0.1 * cos(0.05 * uTime.x));
    vec3 col = source(q);
    col += palette(0.5) * (exp(-300.0 * a * r) + exp(-300.0 * (0.5 * segment - a) * r)) * (0.12 + 0.4 * uTime.z);
    return col * (0.4 + 0.6 * smoothstep(0.0, 0.06, rho) * smoothstep(1.0, 0.94, rho));
}

void main() {
    float pulse = uTime.z;
    vec2 p = viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w);
    float r = length(p);
    vec3 col = kaleido(p, uKaleido.y);
    // The previous count only while the cross-fade runs (a loop bound of 0 skips it).
    int fading = uKaleido.w < 1.0 ? 1 : 0;
    for (int i = 0; i < fading; ++i) col = mix(kaleido(p, uKaleido.z), col, smoothstep(0.0, 1.0, uKaleido.w));
    col *= 0.7 + 0.35 * uTime.w + 0.25 * pulse;
    col *= 1.0 - 0.45 * smoothstep(0.3, 0.9, r);
    col += vec3(1.0) * exp(-30.0 * r) * 0.4 * (0.4 + pulse);
    fragColor = vec4(col * 0.85, 1.0);
}

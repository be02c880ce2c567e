// The gas sheet's light: two flow-map layers of noise sheared by the Kepler rotation (each fades out
// before its shear resets), lanes, a burning inner edge and a frayed outer edge.
in vec2 vPolar;
in float vBeta;
in float vSide;
out vec4 fragColor;

layout(location = 6) uniform vec4 uDisc;   // phase A, phase B, share of B, density
layout(location = 8) uniform vec4 uDisc3;  // heat, luminosity, highs, time

float signedNoise(vec3 p) { return 2.0 * valueNoise3(p) - 1.0; }

float gas(float r, float a, float phase) {
    float turned = a - phase * pow(2.0 / r, 1.5);
    vec3 q = vec3(cos(turned) * 1.3, sin(turned) * 1.3, 7.0 * log(r));
    vec3 drift = vec3(0.05 * uDisc3.w);
    return signedNoise(q) * 0.55 + signedNoise(2.7 * q + drift) * 0.3 +
           signedNoise(6.1 * q - drift) * (0.15 + 0.15 * uDisc3.z);
}

void main() {
    float r = vPolar.x, a = vPolar.y;
    float n = mix(gas(r, a, uDisc.x), gas(r, a, uDisc.y), uDisc.z);
    float lanes = smoothstep(-0.35 - 0.35 * uDisc.w, 0.65, n);
    float inner = smoothstep(1.94, 2.16, r);
    float edgeGlow = 0.9 * exp(-2.2 * max(r - 2.0, 0.0));
    float t = clamp((r - 2.0) / 7.5, 0.0, 1.0);
    float outer = 1.0 - smoothstep(0.55, 1.0, t + 0.12 * n);
    float emission = (0.08 + 0.55 * pow(1.0 - t, 2.2) + edgeGlow) * lanes * inner * outer;
    vec3 col = discGasColor(1.0 - t, uDisc3.x, vBeta) * emission * pow(min(vBeta, 1.35), 2.6) * uDisc3.y *
               (0.45 + 0.55 * uDisc.w) * vSide * 0.7;
    fragColor = vec4(col, 1.0);
}

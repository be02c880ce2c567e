// Substance B of the Turing field as a wet, lit surface whose edges flare on the beat.
in vec2 vUv;
out vec4 fragColor;
layout(location = 0) uniform vec4 uDisplay;  // 1 / width, 1 / height, pulse
layout(binding = 3) uniform sampler2D uField;

void main() {
    vec2 t = uDisplay.xy;
    float b = texture(uField, vUv).g;
    float gx = texture(uField, vUv + vec2(t.x, 0.0)).g - texture(uField, vUv - vec2(t.x, 0.0)).g;
    float gy = texture(uField, vUv + vec2(0.0, t.y)).g - texture(uField, vUv - vec2(0.0, t.y)).g;
    vec3 n = normalize(vec3(-6.0 * gx, -6.0 * gy, 1.0));
    float v = smoothstep(0.08, 0.32, b);
    vec3 base = mix(palette(0.85) * 0.025, palette(0.15 + 0.7 * smoothstep(0.15, 0.45, b)) * 0.9, v);
    vec3 l = normalize(vec3(-0.5, 0.6, 0.65));
    float diffuse = 0.55 + 0.45 * max(dot(n, l), 0.0);
    float specular = pow(max(dot(reflect(-l, n), vec3(0.0, 0.0, 1.0)), 0.0), 24.0) * 0.35 * v;
    vec3 col = base * diffuse + vec3(specular);
    col += palette(0.5) * 4.0 * length(vec2(gx, gy)) * (0.15 + 0.9 * uDisplay.z);
    fragColor = vec4(col, 1.0);
}

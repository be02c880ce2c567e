// Star flight behind the modes: one instance per star, stateless; the journey lets the flight speed
// up smoothly with loud music.
out vec2 vLocal;
out vec3 vColor;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, 1.0));

void main() {
    float i = float(gl_InstanceID);
    vec3 h = hash31(1.731 * i + 11.0);
    float speed = 0.35 + 0.65 * h.x;
    float z = fract(h.z - 0.12 * uTime.y * speed);
    float angle = TAU * h.x + 3.0 * h.y;
    float radius = 0.12 + 1.3 * h.y;
    float perspectiveScale = 1.0 / (3.0 * z + 0.12);
    vec2 centre = 0.5 * uResolution.xy;
    vec2 position = centre + vec2(cos(angle), sin(angle)) * radius * perspectiveScale * 0.17 * uResolution.y;
    float size = min((0.7 + 2.0 * h.z) * perspectiveScale * 0.3 * (1.0 + 0.7 * uTime.z) + 0.8, 12.0);
    float alpha = smoothstep(1.0, 0.7, z) * smoothstep(0.0, 0.08, z) * (0.25 + 0.75 * uTime.w);

    vec2 corner = kCorners[gl_VertexID];
    vec2 pixel = viewPixel(position + corner * 2.0 * size);
    vLocal = corner;
    vColor = palette(h.y) * 0.9 * alpha;
    gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}

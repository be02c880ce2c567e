// The singularity's particles as point sprites, read from this frame's particle texels; the near and
// the far half of the picture each take their share of every particle (a soft seam).
out vec3 vColor;

layout(location = 0) uniform mat4 uViewProj;
layout(location = 4) uniform vec4 uEye;    // eye, pixel scale
layout(location = 5) uniform vec4 uFwd;    // view direction, depth of the hole's centre
layout(location = 10) uniform vec4 uMode;  // kind, half
layout(binding = 3) uniform sampler2D uParticleShape;  // position, size
layout(binding = 4) uniform sampler2D uParticleLight;  // colour, alpha

const int kRow = 256;

void main() {
    ivec2 texel = ivec2(gl_VertexID % kRow, gl_VertexID / kRow);
    vec4 shape = texelFetch(uParticleShape, texel, 0);
    vec4 light = texelFetch(uParticleLight, texel, 0);
    vec3 position = shape.xyz;
    float depth = dot(position - uEye.xyz, uFwd.xyz);
    float nearness = smoothstep(-0.9, 0.9, uFwd.w - depth);
    float alpha = light.a * mix(1.0 - nearness, nearness, uMode.y);
    vColor = light.rgb * alpha;
    gl_PointSize = shape.w * uEye.w * 12.0 / max(0.5, depth) + 0.8;
    gl_Position = alpha < 0.003 ? vec4(2.0, 2.0, 2.0, 1.0) : uViewProj * vec4(position, 1.0);
}

// Jellyfish sea, marine snow: 5,000 stateless flakes sinking and swaying in a box about the origin;
// the drop's light wave runs through them as a shell.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;   // eye, pixel scale
layout(location = 2) uniform vec4 uFwd;   // view direction, time
layout(location = 4) uniform vec4 uSnow;  // wave strength, wave radius, luminosity, 0
out vec2 vCorner;
out float vLight;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, 1.0));
const vec3 kBox = vec3(36.0, 24.0, 36.0);

void main() {
    float n = float(gl_InstanceID);
    float time = uFwd.w;
    vec3 base = (hash31(1.731 * n + 0.37) - 0.5) * kBox;
    float sigma = hash11(0.917 * n + 11.3);
    sigma *= sigma;
    vec3 position = base + vec3(0.4 * sin(0.13 * time + 40.0 * sigma), -time * (0.06 + 0.08 * sigma),
                                0.4 * cos(0.11 * time + 30.0 * sigma));
    position = mod(position + 0.5 * kBox, kBox) - 0.5 * kBox;

    float wave = exp(-1.2 * abs(length(position) - uSnow.y)) * uSnow.x;
    vLight = (0.12 + 0.18 * sigma + 1.6 * wave) * uSnow.z;
    vec2 corner = kCorners[gl_VertexID];
    vCorner = corner;
    vec4 clip = uViewProj * vec4(position, 1.0);
    if (clip.w < 0.1) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        return;
    }
    float depth = dot(position - uEye.xyz, uFwd.xyz);
    float pixels = (1.0 + 2.2 * sigma) * uEye.w * 14.0 / max(1.0, depth) + 1.0;
    clip.xy += corner * pixels * uResolution.zw * clip.w;
    gl_Position = clip;
}

// Terrain: instance k is a triangle strip over history rows k and k + 1; columns are band positions.
// The heights glide back smoothly between history rows.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uTerrain;  // height, lift, cover share, brightness
out vec2 vGrid;    // u across the bands, v from the newest row to the oldest
out float vHeight; // 0..1 after shaping

const float kColumns = 128.0;
const float kRows = 96.0;

float value(float column, float age) {
    float band = (clamp(column, 0.0, kColumns - 1.0) + 0.5) / kColumns;
    return clamp((historyAt(band, max(age, 0.0)) - 0.1) / 0.9, 0.0, 1.0);
}

void main() {
    float column = float(gl_VertexID / 2);
    float row = float(gl_InstanceID + gl_VertexID % 2);
    float u = column / (kColumns - 1.0);
    float v = row / (kRows - 1.0);
    float age = 94.0 * v + 1.0 - uExtra.x;

    float c = value(column, age);
    float around = value(column - 1.0, age) + value(column + 1.0, age) + value(column, age - 1.0) + value(column, age + 1.0);
    float h = mix(c, (4.0 * c + around) / 8.0, 0.6);
    h = h * h * (1.6 - 0.6 * h);  // flat valleys, steep ridges

    vec3 position = vec3((u - 0.5) * 13.0, -1.4 + h * uTerrain.x * (1.0 - 0.55 * v) + uTerrain.y, (0.5 - v) * 9.0);
    vGrid = vec2(u, v);
    vHeight = h;
    gl_Position = uViewProj * vec4(position, 1.0);
}

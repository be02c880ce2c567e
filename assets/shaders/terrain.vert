// Horizont terrain: instance k is the strip between grid rows 62 − k and 63 − k (far to near), 97
// columns of vertex pairs. Each row is a row of the spectrum history; bass raises mountains next to
// a flat road, the left channel on the left and the right channel on the right.
out vec2 vGrid;     // column / 2, row + history fraction: the grid lines lie on whole numbers
out float vHeight;
out float vDepth;

void main() {
    int column = gl_VertexID >> 1;
    float row = float(62 - gl_InstanceID + (gl_VertexID & 1));
    float f = uExtra.x;
    float u = float(column) / 96.0;
    float x = (2.0 * u - 1.0) * 3.2;
    float side = abs(2.0 * u - 1.0);
    float z = 0.55 + (row + f) * 0.125;

    float band = clamp((side - 0.08) / 0.92, 0.0, 1.0);
    float value = historySide(band, row, u > 0.5 ? 1.0 : 0.0);
    float road = smoothstep(0.06, 0.22, side);
    float hills = 0.08 * valueNoise(vec2(1.3 * x, 0.21 * row + 3.0)) * road;
    float h = (value * value * (0.32 + 0.22 * side) + hills) * road;

    vec2 screen = vec2(0.95 * x / z, 0.95 * (h - 0.62) / z + 0.1);
    vec2 picture = viewApply2D(screen - vec2(0.0, 0.5 * uView.y));  // picture heights about the centre
    vGrid = vec2(float(column) / 2.0, row + f);
    vHeight = h;
    vDepth = z;
    gl_Position = vec4(2.0 * picture.x * uResolution.y * uResolution.z, 2.0 * picture.y, 0.0, 1.0);
}

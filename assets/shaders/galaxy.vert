// Galaxie: one soft quad per star. The first 900 stars form the dense bulge, the others two arms
// half a turn apart; inner stars turn faster, so the arms wind up, and a star's radius chooses the
// band it listens to (bass inside, treble outside).
out vec2 vLocal;
out vec3 vColor;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, 1.0));

void main() {
    int id = gl_InstanceID;
    float i = float(id);
    vec3 h = hash31(0.37 * i + 5.0);
    vec3 h2 = hash31(1.91 * i + 17.0);
    bool bulge = id < 900;
    float arm = float(id % 2);
    float pulse = uTime.z, bass = uEnergy.x;

    float rho = bulge ? 0.16 * h.x * h.x : 0.08 + 0.92 * pow(h.x, 0.75);
    float s = textureLod(uSpectrum, mix(0.02, 0.98, rho), 0.0).r;
    float spread = bulge ? TAU * h.y : (h.y + h2.z - 1.0) * (0.25 + 0.55 * rho);
    float angle = PI * arm + 7.0 * rho + uExtra.w / (0.25 + rho) + spread + uView.x;
    float radius = rho * (0.44 + 0.03 * pulse) * (1.0 + 0.1 * s) * (1.0 + 0.12 * (h2.x - 0.5));
    float height = (h2.x - 0.5) * 0.04 * (1.0 - rho);

    // The disc lies in the x–z plane and is tilted towards the viewer about the x axis.
    vec3 p = vec3(radius * cos(angle), height, radius * sin(angle));
    float tilt = clamp(1.05 + uView.y, -1.5, 1.5);
    float c = cos(tilt), sn = sin(tilt);
    p = vec3(p.x, p.y * c - p.z * sn, p.y * sn + p.z * c);
    float perspective = 1.0 / (1.0 + 0.6 * p.z);
    float pictureHeight = uResolution.y;
    vec2 centre = 0.5 * uResolution.xy;
    vec2 position = centre + p.xy * perspective * uView.z * pictureHeight;

    bool bright = h2.y > 0.985;
    float size = ((bright ? 2.4 : 0.55) + 1.1 * s) * perspective * pictureHeight / 900.0 + 0.5;
    vec3 color = palette(bulge ? 0.05 + 0.2 * h2.z : 0.1 + 0.85 * rho);
    color *= bulge ? 0.35 + 0.7 * bass : 0.3 + 1.4 * s * s;
    color *= bright ? 2.5 : 0.6 + 0.6 * h2.z;

    vec2 corner = kCorners[gl_VertexID];
    vLocal = corner;
    vColor = color;
    vec2 pixel = position + corner * size * 2.0;
    gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}

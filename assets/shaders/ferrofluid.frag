// Ferrofluid: a black mirror liquid over a magnet, seen from an orbiting camera. Spikes on a
// hexagonal grid rise with the spectrum (inner rings bass, outer rings treble), the pulse and the
// drop; the dome swells with the bass; the studio lights around it give the liquid its colours.
in vec2 vUv;
out vec4 fragColor;

const float kPuddle = 1.35;
const float kSpacing = 0.15;

vec2 turn(vec2 v, float a) {
    float c = cos(a), s = sin(a);
    return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

// The centre of the nearest cell of a hexagonal grid.
vec2 hexCentre(vec2 q) {
    const vec2 s = vec2(kSpacing, kSpacing * 1.7320508);
    vec2 a = (floor(q / s) + 0.5) * s;
    vec2 b = (floor((q - 0.5 * s) / s) + 1.0) * s;
    return dot(q - a, q - a) < dot(q - b, q - b) ? a : b;
}

float height(vec2 xz) {
    float r = length(xz);
    float h = 0.16 * (1.0 + 0.4 * uEnergy.x) * smoothstep(kPuddle, 0.0, r);
    vec2 c = hexCentre(xz);
    float rho = length(c) / kPuddle;
    float d = length(xz - c) / (0.5 * kSpacing);  // half cells; up to 2/√3 in the cell's corners
    float drive = 0.12 + 0.55 * uEnergy.x + 0.45 * textureLod(uSpectrum, 0.03 + 0.55 * rho, 0.0).r + 0.25 * uTime.z +
                  0.35 * uFx.x + 0.25 * uEnergy.z * (valueNoise(9.0 * c + 3.0 * uTime.x) - 0.5);
    float spike = step(rho, 0.92) * smoothstep(0.92, 0.15, rho) * drive * 0.55;
    return h + spike * pow(max(1.0 - d, 0.0), 1.7);
}

// The studio's colours and turn of this frame, set once in main: the environment is looked up up
// to three times per pixel.
vec3 gBase, gBox, gStrip, gLampA, gLampB, gHorizon;
mat2 gTurn;

void prepareEnvironment() {
    gBase = 0.015 * palette(0.5);
    gBox = mix(palette(0.15), vec3(1.0), 0.45) * (1.3 + 0.9 * uEnergy.x);
    gStrip = mix(palette(0.65), vec3(1.0), 0.3) * 0.9;
    gLampA = palette(0.6) * 1.4;
    gLampB = palette(0.95) * 0.9;
    gHorizon = 0.5 * palette(0.35) * (0.4 + 0.9 * uTime.z + 1.5 * uFx.x);
    float a = 0.05 * uTime.x;
    gTurn = mat2(cos(a), sin(a), -sin(a), cos(a));
}

vec3 environment(vec3 d) {
    vec3 col = vec3(0.004, 0.004, 0.007) + gBase * max(d.y, 0.0);
    float up = max(d.y, 1e-3);
    vec2 q = gTurn * d.xz / up;
    float box = smoothstep(0.75, 0.6, abs(q.x - 0.2)) * smoothstep(1.6, 1.3, abs(q.y)) * step(0.0, d.y);
    col += gBox * box;
    float sx = (q.x + 1.1) / 0.06;
    float strip = exp(-sx * sx) * smoothstep(2.5, 1.5, abs(q.y)) * step(0.0, d.y);
    col += gStrip * strip;
    col += gLampA * pow(max(dot(d, normalize(vec3(-0.8, 0.35, -0.3))), 0.0), 14.0);
    col += gLampB * pow(max(dot(d, normalize(vec3(0.7, 0.25, 0.9))), 0.0), 10.0);
    col += gHorizon * exp(-30.0 * abs(d.y - 0.08));
    return col;
}

void main() {
    prepareEnvironment();
    vec2 uv = (gl_FragCoord.xy - 0.5 * uResolution.xy) * uResolution.w;
    float yaw = 0.04 * uTime.x + uView.x;
    float pitch = clamp(0.5 + 0.5 * uView.y, 0.15, 1.3);
    vec3 target = vec3(0.0, 0.18, 0.0);
    vec3 eye = target + 2.7 / uView.z * vec3(cos(pitch) * sin(yaw), sin(pitch), cos(pitch) * cos(yaw));
    vec3 forward = normalize(target - eye);
    vec3 right = normalize(cross(forward, vec3(0.0, 1.0, 0.0)));
    vec3 up = cross(right, forward);
    vec3 rd = normalize(1.6 * forward + uv.x * right + uv.y * up);

    vec3 background = environment(rd);
    vec3 col = background;
    // March from the top of the spikes down to the floor (rays going up see the studio).
    const float top = 0.8;
    int steps = rd.y < 0.0 ? 140 : 0;
    float t = max((eye.y - top) / max(-rd.y, 1e-4), 0.0);
    bool hit = false;
    for (int i = 0; i < steps; ++i) {
        vec3 pos = eye + rd * t;
        float gap = pos.y - height(pos.xz);
        if (gap < 0.0015) {
            hit = true;
            break;
        }
        t += max(0.3 * gap, 0.003);
    }
    if (hit) {
        vec3 pos = eye + rd * t;
        float r = length(pos.xz);
        bool inPuddle = r < kPuddle;
        vec3 n = vec3(0.0, 1.0, 0.0);  // the floor round the puddle is flat
        if (inPuddle) {
            const float e = 0.002;
            float h = height(pos.xz);
            n = normalize(vec3(h - height(pos.xz + vec2(e, 0.0)), e, h - height(pos.xz + vec2(0.0, e))));
        }
        vec3 reflection = environment(reflect(rd, n));
        vec3 surface;
        if (inPuddle) {
            float grazing = 1.0 - max(dot(n, -rd), 0.0);
            grazing *= grazing;
            float fresnel = 0.05 + 0.95 * grazing * grazing;
            surface = vec3(0.003) + reflection * (0.35 + 0.65 * fresnel);
        } else {
            float shade = smoothstep(kPuddle, 1.85, r);
            surface = vec3(0.006, 0.006, 0.008) + 0.05 * reflection * shade * (0.4 + 0.6 * shade);
        }
        float fog = 1.0 - exp(-max(t - 4.0, 0.0) * 0.5);
        col = mix(surface, 0.2 * background, fog);
    }
    fragColor = vec4(col, 1.0);
}

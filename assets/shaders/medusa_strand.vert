// Jellyfish sea, strands from the texture buffer the CPU fills each frame (two texels per point:
// position and spark; brightness and animal). Pass 0 draws segment s as a line (per animal the 29
// segments of each of 10 tentacles, then the 17 of each of 4 arms); pass 1 a pearl per point.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;   // eye, pixel scale
layout(location = 2) uniform vec4 uFwd;   // view direction, time
layout(location = 3) uniform vec4 uMode;  // pass, luminosity, palette share, 0
layout(binding = 12) uniform samplerBuffer uStrands;
out vec2 vCorner;
out vec3 vColor;
out float vSpark;

const int kTentacles = 10, kTentaclePoints = 30, kArmPoints = 18;
const int kPointsPerAnimal = 372, kSegmentsPerAnimal = 358;
const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, 1.0));

vec3 animalColor(int k, float share) {
    const vec3 kColors[6] = vec3[6](vec3(0.25, 0.85, 1.0), vec3(1.0, 0.32, 0.78), vec3(0.55, 0.42, 1.0),
                                    vec3(1.0, 0.62, 0.28), vec3(0.35, 1.0, 0.72), vec3(0.72, 0.9, 1.0));
    return mix(kColors[k % 6], palette(float(k) / 8.0), share);
}

// The first point of segment s.
int segmentStart(int s) {
    int animal = s / kSegmentsPerAnimal;
    int r = s - animal * kSegmentsPerAnimal;
    int tentacleSegments = kTentacles * (kTentaclePoints - 1);
    int first;
    if (r < tentacleSegments) {
        int chain = r / (kTentaclePoints - 1);
        first = chain * kTentaclePoints + (r - chain * (kTentaclePoints - 1));
    } else {
        r -= tentacleSegments;
        int chain = r / (kArmPoints - 1);
        first = kTentacles * kTentaclePoints + chain * kArmPoints + (r - chain * (kArmPoints - 1));
    }
    return animal * kPointsPerAnimal + first;
}

void main() {
    bool pearl = uMode.x > 0.5;
    int point = pearl ? gl_InstanceID : segmentStart(gl_VertexID / 2) + gl_VertexID % 2;
    vec4 a = texelFetch(uStrands, 2 * point);
    vec4 b = texelFetch(uStrands, 2 * point + 1);
    vec3 color = animalColor(int(b.y + 0.5), uMode.z);
    float spark = a.w;
    vec4 clip = uViewProj * vec4(a.xyz, 1.0);
    vSpark = spark;
    if (!pearl) {
        vCorner = vec2(0.0);
        vColor = color * b.x * uMode.y;
        gl_Position = clip;
        return;
    }
    vec2 corner = kCorners[gl_VertexID];
    vCorner = corner;
    vColor = (0.5 * color * b.x + spark) * uMode.y * (0.25 + 2.0 * spark);
    if (clip.w < 0.1) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        return;
    }
    float depth = dot(a.xyz - uEye.xyz, uFwd.xyz);
    float pixels = 1.4 * uEye.w * 10.0 / max(0.5, depth) * (0.6 + spark) + 1.0;
    clip.xy += corner * pixels * uResolution.zw * clip.w;
    gl_Position = clip;
}

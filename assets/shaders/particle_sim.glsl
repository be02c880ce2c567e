// Prefix of every particle simulation: the particle record, its buffer (compute) or the
// transform-feedback frame (OpenGL 4.1), the simulation block and the random helpers.

struct Particle {
    vec4 pos;    // xyz position, w remaining lifetime in s (<= 0 invisible)
    vec4 vel;    // xyz velocity per second, w lifetime at start
    vec4 color;  // rgb colour (HDR), w size in pixels at 1080 lines
};

#ifdef LUMO_COMPUTE
layout(local_size_x = 256) in;
layout(std430, binding = 0) buffer ParticleBlock {
    Particle particles[];
};
#endif

#ifdef LUMO_TRANSFORM
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aVel;
layout(location = 2) in vec4 aColor;
out vec4 tfPos;
out vec4 tfVel;
out vec4 tfColor;
layout(binding = 7) uniform samplerBuffer uParticleSource;  // three RGBA32F texels per particle
Particle gParticle;
Particle particleAt(int j) {
    return Particle(texelFetch(uParticleSource, j * 3), texelFetch(uParticleSource, j * 3 + 1),
                    texelFetch(uParticleSource, j * 3 + 2));
}
Particle particleAt(uint j) { return particleAt(int(j)); }
void simMain();
void main() {
    gParticle = Particle(aPos, aVel, aColor);
    simMain();  // an early return leaves the particle unchanged
    tfPos = gParticle.pos;
    tfVel = gParticle.vel;
    tfColor = gParticle.color;
}
#endif

layout(std140, binding = 1) uniform SimBlock {
    vec4 uSim;          // dt, simulation time, beat kick, mode-specific
    ivec4 uSimCounts;   // particle count, bursts or shape, restart, random seed
    vec4 uSimParams;
    vec4 uBurst[8];
    ivec4 uBurstRange[8];
    vec4 uSimParams2;
};

uint pcg(uint v) {
    uint state = v * 747796405u + 2891336453u;
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}
uint gRandomState = 0u;
void seedRandom(uint index) { gRandomState = pcg(index ^ pcg(uint(uSimCounts.w))); }
float random01() {
    gRandomState = pcg(gRandomState);
    return float(gRandomState) / 4294967296.0;
}
vec2 randomDisk() {
    float a = TAU * random01();
    return sqrt(random01()) * vec2(cos(a), sin(a));
}
vec3 randomSphere() {
    float z = 2.0 * random01() - 1.0;
    float a = TAU * random01();
    return vec3(sqrt(max(0.0, 1.0 - z * z)) * vec2(cos(a), sin(a)), z);
}
float particleHash(uint index, uint salt) { return float(pcg(index * 7919u + salt)) / 4294967296.0; }
float aspect() { return uResolution.x * uResolution.w; }
float spectrumAt(float band) { return textureLod(uSpectrum, band, 0.0).r; }

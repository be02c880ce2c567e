// The tunnel's speed, gates, rings and camera per frame.
#include "render/modes/Tunnel.h"

#include <algorithm>
#include <cmath>

// Each axis sums two sines of unrelated frequencies, so the path hardly repeats. z is always 0:
// the path is only a sideways offset.
V3 tunnelPathCentre(double d) {
    return {float(1.8 * std::sin(0.021 * d + 1.3) + 3.4 * std::sin(0.055 * d)),
            float(1.2 * std::cos(0.017 * d + 0.7) + 2.6 * std::cos(0.041 * d)), 0};
}

void Tunnel::restart() {
    // Clearing sets every strength to 0, which marks every slot free. travel_, twist_, speed_ and
    // roll_ carry on.
    gates_ = {};
    fieldOfView_.reset(55);
}

float Tunnel::fieldOfViewDegrees() const {
    return std::clamp(fieldOfView_.value, 20.0f, 100.0f);
}

void Tunnel::addGate(float strength) {
    // The first free slot, else the oldest gate gives way.
    TunnelGate* slot = nullptr;
    for (TunnelGate& g : gates_)
        if (g.strength <= 0) {
            slot = &g;
            break;
        }
    // When all eight slots are taken, the lowest serial is the oldest gate and is overwritten.
    if (!slot)
        slot = &*std::min_element(gates_.begin(), gates_.end(),
                                  [](const TunnelGate& a, const TunnelGate& b) { return a.serial < b.serial; });
    *slot = {travel_, strength, nextSerial_++};
}

void Tunnel::frame(const SceneFrame& input) {
    const AnalysisFrame& a = *input.analysis;
    const SectionValues& s = a.section;
    const float v = sceneStep(input.dt);
    const float t = float(input.time);

    // Example: level 0.5 with no section, pulse or impact gives 1.1 × 14 = 15.4.
    const float targetSpeed = (0.45f + 1.3f * a.level) * 14 * (1 + 0.6f * s.buildUp) * (1 - 0.35f * s.calm) +
                              7 * a.beatPulse + 16.8f * s.impact;
    speed_ += (targetSpeed - speed_) * std::min(3 * v, 1.0f);
    travel_ += double(speed_) * v;
    twist_ += double(0.25f + 0.5f * a.level) * v;

    // Gates ride with the rings and are freed behind the camera; new ones appear at the far end.
    for (TunnelGate& g : gates_)
        if (g.strength > 0 && gateZ(g) > 7) g.strength = 0;
    // Strong beats add a gate of strength 0.5 + 0.6 × pulse, capped at 1; pulse 0.5 gives 0.8. A
    // gate starts at gateZ -80 and moves nearer as travel grows.
    if (a.beat && a.beatPulse > 0.3f) addGate(std::min(1.0f, 0.5f + 0.6f * a.beatPulse));
    if (impactThisFrame(a)) addGate(1);

    const int bands = int(a.bands.size());
    for (int i = 0; i < kTunnelRings; ++i) {
        TunnelRing& r = rings_[size_t(i)];
        // The 44 rings sit 2 apart over the 88-unit cycle, so z runs from -81 to 7, the same range
        // in which gates live. At travel 0, ring 0 has f 0, z -81 and nearness 0.
        const double f = std::fmod(2.0 * i + travel_, 88.0);
        const double z = f - 81.0;
        r.z = float(z);
        r.nearness = float(f / 88.0);
        r.spectrum = 0;
        if (bands > 0) {
            // The farthest rings take the highest band and the nearest the lowest; with 32 bands,
            // nearness 0 reads band 31.
            const int band = std::clamp(int(std::floor((1 - r.nearness) * float(bands - 1))), 0, bands - 1);
            // A band value of 0.3 maps to 0. Deviations are scaled by 2.2 and held within ±1.
            r.spectrum = std::clamp((a.bands[size_t(band)] - 0.3f) * 2.2f, -1.0f, 1.0f);
        }
        // Using path coordinate z - travel_ fixes each ring's centre in the world while it
        // approaches.
        const V3 centre = tunnelPathCentre(z - travel_);
        r.centreX = centre.x;
        r.centreY = centre.y;
        // Both lobes repeat after 10π of twist, so the wrap is invisible and the value stays small.
        r.twist = float(std::fmod(0.13 * i + twist_, 10.0 * 3.14159265358979));
        // Each live gate lights rings within 2 units of z, fading linearly and scaled by its
        // strength; the brightest gate wins.
        float light = 0;
        for (const TunnelGate& g : gates_)
            if (g.strength > 0)
                light = std::max(light, float(std::max(0.0, 1 - 0.5 * std::fabs(z - gateZ(g)))) * g.strength);
        r.gateLight = light;
    }

    // The camera flies along the path and leans into its curves.
    const V3 here = tunnelPathCentre(-travel_);
    // The camera sits at z 0 on the path at -travel_ and aims at the path 13 units ahead.
    const V3 ahead = tunnelPathCentre(-travel_ - 13);
    const V3 eye{here.x + 0.3f * std::sin(0.23f * t), here.y + 0.24f * std::cos(0.17f * t), 0};
    const V3 target{ahead.x + 13 * std::sin(input.view.yaw), ahead.y + 13 * std::sin(input.view.pitch), -13};
    // The second difference of x over 11-unit steps measures the bend. It is held within ±0.7
    // radians before roll_ eases towards it.
    const float curvature =
        0.55f * (here.x - 2 * tunnelPathCentre(-travel_ - 11).x + tunnelPathCentre(-travel_ - 22).x);
    roll_ += (std::clamp(curvature, -0.7f, 0.7f) - roll_) * std::min(2.5f * v, 1.0f);
    const float rho = roll_ + 0.05f * std::sin(0.11f * t);

    // Example: no pulse or build-up, speed 45 and zoom 1 give 1.07 × 55 = 58.85°. The 0.3 zoom
    // floor limits the widening.
    const float fovTarget = (1 + 0.07f * a.beatPulse + 0.07f * std::min(speed_ / 45, 1.0f) - 0.1f * s.buildUp) * 55 /
                            std::max(input.view.zoom, 0.3f);
    fieldOfView_.step(fovTarget, 4, v);
    viewProjection_ = multiply(perspective(fieldOfViewDegrees() * kDegrees, input.aspect, 0.1f, 200),
                               lookAt(eye, target, V3{std::sin(rho), std::cos(rho), 0}));
}

// The tunnel flight (mode 4), CPU side: speed, travel along a fixed curving path, light gates on the
// beats, the camera with its curvature roll and the 44 ring records the line shader builds the tube
// from. Travel and gate positions stay in double precision so hours of flight do not stutter.
#pragma once

#include <array>

#include "render/modes/DampedSpring.h"
#include "render/modes/SceneFrame.h"
#include "render/modes/SceneMath.h"

inline constexpr int kTunnelRings = 44;
inline constexpr int kTunnelGates = 8;

struct TunnelGate {
    double createdAt = 0;  // travel when the gate appeared at the far end
    float strength = 0;    // 0 or less = free slot
    long serial = 0;       // creation order, to find the oldest
};

struct TunnelRing {
    float z = 0, centreX = 0, centreY = 0, nearness = 0;       // record A
    float spectrum = 0, twist = 0, gateLight = 0, unused = 0;  // record B
};

// The path the tube follows, fixed in the world: its centre at path coordinate d.
V3 tunnelPathCentre(double d);

class Tunnel {
public:
    // Entering the mode: gates cleared, the field of view at rest at 55°. Travel carries on.
    void restart();
    void frame(const SceneFrame& input);

    double travel() const { return travel_; }
    float speed() const { return speed_; }
    float fieldOfViewDegrees() const;  // the spring's value held within 20..100°
    const std::array<TunnelGate, kTunnelGates>& gates() const { return gates_; }
    double gateZ(const TunnelGate& gate) const { return -80.0 + (travel_ - gate.createdAt); }
    const std::array<TunnelRing, kTunnelRings>& rings() const { return rings_; }
    const Mat4& viewProjection() const { return viewProjection_; }

private:
    void addGate(float strength);

    float speed_ = 14;
    double travel_ = 0;
    double twist_ = 0;
    float roll_ = 0;
    DampedSpring fieldOfView_{55, 0};
    long nextSerial_ = 0;
    std::array<TunnelGate, kTunnelGates> gates_{};
    std::array<TunnelRing, kTunnelRings> rings_{};
    Mat4 viewProjection_{};
};

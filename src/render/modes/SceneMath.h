// Small vector, quaternion and matrix helpers for the scene modes' cameras and CPU physics.
// Matrices are column-major like OpenGL's, so they upload with glProgramUniformMatrix4fv as they are.
#pragma once

#include <array>
#include <cmath>

struct V3 {
    float x = 0, y = 0, z = 0;
};

inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline V3 operator*(float s, V3 a) {
    return a * s;
}
inline V3 mulEach(V3 a, V3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(V3 a) {
    return std::sqrt(dot(a, a));
}
// The unit vector along `a`, or `fallback` when `a` is shorter than 1e-6 (or not finite).
inline V3 normalizeOr(V3 a, V3 fallback) {
    const float l = length(a);
    return l > 1e-6f && std::isfinite(l) ? a * (1.0f / l) : fallback;
}
inline bool isFinite(V3 a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// Unit quaternion (x, y, z, w) and the rotation it stands for.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};
inline V3 rotate(Quat q, V3 v) {
    const V3 u{q.x, q.y, q.z};
    return v + 2.0f * cross(u, cross(u, v) + q.w * v);
}
inline Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// The shortest rotation taking (0, 1, 0) onto the unit vector `to`.
inline Quat rotationFromUp(V3 to) {
    const float w = 1.0f + to.y;
    if (w < 1e-6f) return {1, 0, 0, 0};  // straight down: half a turn about x
    const V3 axis = cross(V3{0, 1, 0}, to);
    const float n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z + w * w);
    return {axis.x / n, axis.y / n, axis.z / n, w / n};
}
inline Quat rotationAboutY(float angle) {
    return {0, std::sin(0.5f * angle), 0, std::cos(0.5f * angle)};
}

using Mat4 = std::array<float, 16>;

inline Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
            m[size_t(c * 4 + r)] = s;
        }
    return m;
}

// Right-handed perspective with the vertical field of view in radians.
inline Mat4 perspective(float fovY, float aspect, float nearPlane, float farPlane) {
    const float f = 1.0f / std::tan(0.5f * fovY);
    Mat4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    m[11] = -1;
    m[14] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    return m;
}

// The camera's basis: right, up and forward (unit vectors; the camera looks along forward).
struct CameraBasis {
    V3 right, up, forward;
};
inline CameraBasis cameraBasis(V3 eye, V3 target, V3 up) {
    CameraBasis b;
    b.forward = normalizeOr(target - eye, V3{0, 0, -1});
    b.right = normalizeOr(cross(b.forward, up), V3{1, 0, 0});
    b.up = cross(b.right, b.forward);
    return b;
}

inline Mat4 lookAt(V3 eye, V3 target, V3 up) {
    const CameraBasis b = cameraBasis(eye, target, up);
    Mat4 m{};
    m[0] = b.right.x, m[4] = b.right.y, m[8] = b.right.z;
    m[1] = b.up.x, m[5] = b.up.y, m[9] = b.up.z;
    m[2] = -b.forward.x, m[6] = -b.forward.y, m[10] = -b.forward.z;
    m[12] = -dot(b.right, eye), m[13] = -dot(b.up, eye), m[14] = dot(b.forward, eye);
    m[15] = 1;
    return m;
}

inline constexpr float kDegrees = 3.14159265358979f / 180.0f;

// The bulb formula in spherical coordinates; the acos argument is clamped and the radius kept above
// 1e-9 so rounding and the origin give finite values (the shader does the same).
#include "render/modes/MandelbulbEstimate.h"

#include <algorithm>
#include <cmath>

float bulbDistance(Vec3 p, const BulbShape& shape, int iterations) {
    const float n = shape.power;
    const Vec3 c = p * (1.0f - shape.juliaShare) + shape.julia * shape.juliaShare;
    Vec3 z = p;
    float dr = 1.0f;
    float r = std::max(length(z), 1e-9f);
    for (int i = 0; i < std::min(iterations, 10) && r < 2.0f; ++i) {
        const float theta = std::acos(std::clamp(z.z / r, -1.0f, 1.0f)) * n;
        const float phi = std::atan2(z.y, z.x) * n;
        dr = n * std::pow(r, n - 1.0f) * dr + (1.0f - shape.juliaShare);
        const float rn = std::pow(r, n);
        z = Vec3{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)} * rn + c;
        r = std::max(length(z), 1e-9f);
    }
    if (r < 2.0f) return 0.0f;
    return 0.5f * std::log(r) * r / dr;
}

// Small helpers shared by the gl tests of the modes: the context's abilities, picture statistics
// and the folder of the review pictures.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GlReadback.h"

inline bool contextHasCompute() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 4 || (major == 4 && minor >= 3);
}

// Uses the build directory from the environment, or the current one when unset; create_directories
// leaves an existing folder as it is.
inline std::filesystem::path reviewDir() {
    const char* build = std::getenv("PULSORIA_BUILD_DIR");
    std::filesystem::path dir = std::filesystem::path(build ? build : ".") / "review" / "render";
    std::filesystem::create_directories(dir);
    return dir;
}

// Pictures from a context below 4.3 get the "-gl41" suffix, so both kinds keep separate files.
inline std::string pathSuffix() {
    return contextHasCompute() ? "" : "-gl41";
}

inline double meanLuma(const std::vector<uint8_t>& rgba) {
    double sum = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) sum += 0.2126 * rgba[i] + 0.7152 * rgba[i + 1] + 0.0722 * rgba[i + 2];
    return sum / double(rgba.size() / 4);
}

// Mean absolute difference of the colour channels, alpha skipped; b must be at least as long as a.
inline double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size() / 4 * 3);
}

struct SceneStats {
    bool finite = true;
    float brightest = 0;
};

// Skips alpha; any NaN or infinity clears finite, and brightest counts only finite values.
inline SceneStats sceneStats(const RenderTarget& scene) {
    SceneStats stats;
    const std::vector<float> hdr = readFloat(scene);
    for (size_t i = 0; i < hdr.size(); ++i) {
        if (i % 4 == 3) continue;
        if (!std::isfinite(hdr[i]))
            stats.finite = false;
        else
            stats.brightest = std::max(stats.brightest, hdr[i]);
    }
    return stats;
}

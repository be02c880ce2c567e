// Screenshot file naming.
#include "app/ScreenshotName.h"

#include <string>

std::filesystem::path screenshotPathFor(const std::filesystem::path& folder, const std::tm& localTime,
                                        const std::function<bool(const std::filesystem::path&)>& exists) {
    // The stem has a fixed length of 28 characters for a four-digit year, well inside the 64
    // bytes.
    char stem[64];
    std::strftime(stem, sizeof stem, "Pulsoria_%Y-%m-%d_%H-%M-%S", &localTime);
    std::filesystem::path path = folder / (std::string(stem) + ".png");
    // Suffixes start at " (2)"; the loop ends at n = 10000, so `exists` is called at most 9999
    // times.
    for (int n = 2; exists(path) && n < 10000; ++n)
        path = folder / (std::string(stem) + " (" + std::to_string(n) + ").png");
    return path;
}

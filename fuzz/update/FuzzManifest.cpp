// Fuzzes the update manifest reader and the file-URL rule: any bytes must give a manifest or an
// error text, and every path and URL an accepted manifest yields must pass the path rule.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/InstallPlan.h"
#include "update/Manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const update::ManifestResult result = update::parseManifest(text);
    if (result.error.empty() == result.manifest.platforms.empty()) __builtin_trap();
    for (const update::Platform& platform : result.manifest.platforms) {
        for (const update::FileEntry& file : platform.files) {
            if (!update::isAllowedPath(file.path) || file.sha512.size() != 128) __builtin_trap();
            const std::string url = update::resolveFileUrl("https://up.example/u/manifest.json", file.url);
            if (!url.empty() && url.rfind("https://", 0) != 0) __builtin_trap();
        }
    }
    return 0;
}

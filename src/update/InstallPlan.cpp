// Where update files come from and which of them must be fetched.
#include "update/InstallPlan.h"

namespace update {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps its length, so a text shorter than the prefix simply fails to match.
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string resolveFileUrl(std::string_view manifestUrl, std::string_view url) {
    // An absolute https address is used unchanged. Other schemes, absolute paths and names that
    // isAllowedPath rejects all give an empty result.
    if (startsWith(url, "https://")) return std::string(url);
    if (url.find("://") != std::string_view::npos || startsWith(url, "/") || !isAllowedPath(url)) return {};
    if (!startsWith(manifestUrl, "https://") && !startsWith(manifestUrl, "http://")) return {};
    const size_t lastSlash = manifestUrl.rfind('/');
    if (lastSlash == std::string_view::npos || lastSlash <= 7) return {};
    // The relative name replaces the manifest's file name: a manifest at …/u/manifest.json with
    // "linux/pulsoria" gives …/u/linux/pulsoria.
    return std::string(manifestUrl.substr(0, lastSlash + 1)) + std::string(url);
}

std::string chooseDownloadPage(const Manifest& manifest, const Platform* platform, std::string_view productPage) {
    // Priority: the platform's own https download page, then the manifest's https page, then
    // productPage.
    if (platform && startsWith(platform->download, "https://")) return platform->download;
    if (startsWith(manifest.page, "https://")) return manifest.page;
    return std::string(productPage);
}

std::vector<WorkItem> planWork(const std::vector<FileEntry>& files, const std::vector<std::string>& installedHashes) {
    std::vector<WorkItem> work;
    for (size_t i = 0; i < files.size(); ++i) {
        const FileEntry& file = files[i];
        // installedHashes is indexed like files, and a missing entry counts as not installed.
        const std::string installed = i < installedHashes.size() ? installedHashes[i] : std::string();
        if (installed == file.sha512) continue;
        WorkItem item{file, false, file.url, file.packed};
        if (!installed.empty()) {
            for (const Patch& patch : file.patches) {
                // Only patches from the installed hash count. Each patch smaller than the best so
                // far replaces it, so the smallest patch below the full packed size wins.
                if (patch.from == installed && patch.size < item.size) {
                    item.url = patch.url;
                    item.size = patch.size;
                    item.usePatch = true;
                }
            }
        }
        work.push_back(std::move(item));
    }
    return work;
}

uint64_t totalBytes(const std::vector<WorkItem>& work) {
    uint64_t total = 0;
    // Sums the chosen sizes, so a patched item contributes its patch size rather than its full
    // size.
    for (const WorkItem& item : work) total += item.size;
    return total;
}

}  // namespace update

// The self-update policy on Linux: dpkg's file lists and access(2).
#include <fstream>
#include <string_view>

#include <unistd.h>

#include "platform/Format.h"
#include "platform/SelfUpdatePolicy.h"

namespace {

namespace fs = std::filesystem;

// The package whose file list ("<package>.list", one absolute path per line) names `file`.
std::string owningPackage(const fs::path& file, const fs::path& database) {
    std::error_code error;
    for (fs::directory_iterator it(database, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".list") continue;
        std::ifstream list(it->path());
        for (std::string line; std::getline(list, line);)
            if (line == file.string()) return it->path().stem().string();
    }
    return {};
}

}  // namespace

std::string selfUpdateBlocker(const fs::path& programFile, const fs::path& packageDatabase) {
    std::error_code error;
    // dpkg lists the path the package put there; a link such as /bin → /usr/bin is resolved first.
    const fs::path real = fs::weakly_canonical(programFile, error);
    for (const fs::path& candidate : {programFile, error ? programFile : real}) {
        if (const std::string package = owningPackage(candidate, packageDatabase); !package.empty())
            return formatText("vom Paketmanager installiert (Paket {})", package);
    }
    if (::access(programFile.c_str(), W_OK) != 0) return formatText("kein Schreibrecht auf {}", programFile.string());
    const fs::path folder = programFile.parent_path();
    if (::access(folder.c_str(), W_OK) != 0) return formatText("kein Schreibrecht im Ordner {}", folder.string());
    return {};
}

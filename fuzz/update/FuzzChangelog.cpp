// Fuzzes the release-notes reader: any text gives releases that all have sections, and no item
// keeps the Markdown marks the reader removes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/ReleaseNotes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<update::Release> releases = update::parseChangelog(text);
    for (const update::Release& release : releases) {
        if (release.sections.empty()) __builtin_trap();
        for (const update::ReleaseSection& section : release.sections)
            for (const std::string& item : section.items)
                if (item.find('`') != std::string::npos || item.find("**") != std::string::npos) __builtin_trap();
    }
    update::releasesNewerThan(releases, update::currentVersion());
    return 0;
}

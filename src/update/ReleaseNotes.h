// Release notes from the manifest's changelog (a Markdown subset): releases with their sections
// and items as plain text, ready for the update notice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "update/Version.h"

namespace update {

struct ReleaseSection {
    std::string name;  // "Geändert", "Neu", … (shown through the translation table)
    std::vector<std::string> items;
};

struct Release {
    std::string version;  // as written between the brackets
    std::string date;
    std::vector<ReleaseSection> sections;
};

// "## [1.7.0] – 2026-05-01" starts a release, "### Name" a section, "- text" an item that lines
// starting with two spaces continue. Releases without sections are dropped. Items lose "**" and
// "`", and "[text](target)" becomes "text".
std::vector<Release> parseChangelog(std::string_view text);

// The releases whose version is valid and newer than `current`, in changelog order.
std::vector<Release> releasesNewerThan(const std::vector<Release>& releases, const Version& current);

}  // namespace update

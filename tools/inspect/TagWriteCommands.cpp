// write-tags and restore-tags: the program's tag writer and restore on one file, with the
// backups in the data folder's "tag-backups" like the program's own.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "library/TagWrite.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

// "N" or "N/M" with N in 1 … 999999 and M in 0 … 999999.
bool parsePair(const std::string& text, int32_t& number, int32_t& total) {
    // If there is no slash, find returns npos, so substr(0, npos) takes the whole text as the
    // number. For example, "3/12" gives 3 and 12 and "7" gives 7 and 0. "0/5", "3/" and "3/1/2"
    // are rejected: the last because the second part "1/2" contains a non-digit.
    const size_t slash = text.find('/');
    auto read = [](const std::string& part, int32_t& out) {
        // The cap of six digits keeps the value within 999999, so stoi can neither throw nor
        // overflow int32_t.
        if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::stoi(part);
        return true;
    };
    // total is cleared first, so a plain "N" leaves 0 in the total member.
    total = 0;
    if (!read(text.substr(0, slash), number) || number == 0) return false;
    return slash == std::string::npos || read(text.substr(slash + 1), total);
}

// Links a text option to its bit in the written-fields mask and to the TrackTags string member
// that receives the value.
struct TextOption {
    const char* name;
    uint32_t field;
    std::string TrackTags::*text;
};
constexpr TextOption kTextOptions[] = {
    {"--title", kTagTitle, &TrackTags::title}, {"--artist", kTagArtist, &TrackTags::artist},
    {"--album", kTagAlbum, &TrackTags::album}, {"--album-artist", kTagAlbumArtist, &TrackTags::albumArtist},
    {"--year", kTagYear, &TrackTags::year},    {"--genre", kTagGenre, &TrackTags::genre},
};

// Same as TextOption, but for the "N/M" options, which fill two integer members through member
// pointers.
struct PairOption {
    const char* name;
    uint32_t field;
    int32_t TrackTags::*number;
    int32_t TrackTags::*total;
};
constexpr PairOption kPairOptions[] = {
    {"--track", kTagTrack, &TrackTags::trackNo, &TrackTags::trackTotal},
    {"--disc", kTagDisc, &TrackTags::discNo, &TrackTags::discTotal},
};

fs::path backupFolder() {
    return dataDir() / "tag-backups";
}

}  // namespace

int runWriteTags(const Args& args) {
    if (args.empty()) return 2;
    TrackTags tags;
    uint32_t fields = 0;
    CoverChange cover;
    // args[0] is the target file. Every option except --remove-cover consumes the next argument as
    // its value. A missing value or an unknown option returns 2. If an option is repeated, the
    // later value replaces the earlier one while its field bit stays set.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--remove-cover") {
            // Only the cover action is overwritten here. If --cover appears before --remove-cover,
            // the last option decides the action.
            cover.action = CoverChange::Action::Remove;
            continue;
        }
        if (i + 1 >= args.size()) return 2;
        const std::string& value = args[++i];
        bool known = false;
        for (const TextOption& o : kTextOptions)
            if (option == o.name) {
                tags.*o.text = value;
                fields |= o.field;
                known = true;
            }
        for (const PairOption& o : kPairOptions)
            if (option == o.name) {
                if (!parsePair(value, tags.*o.number, tags.*o.total)) return fail("Ungültige Nummer: " + value);
                fields |= o.field;
                known = true;
            }
        if (option == "--cover") {
            cover.action = CoverChange::Action::Replace;
            std::error_code ec;
            // The error_code overload does not throw. A missing path or a directory is therefore
            // reported with this message instead of reaching readFileBounded.
            if (!fs::is_regular_file(value, ec)) return fail("Datei nicht lesbar: " + value);
            if (!readFileBounded(value, kMaxCoverBytes, cover.image)) return fail(kCoverTooLargeText);
            known = true;
        }
        if (!known) return 2;
    }
    // fields tells writeTags which members of tags to write, so members that were never named keep
    // their defaults and are passed only as unused data.
    const std::string error = writeTags(args[0], tags, fields, cover, backupFolder());
    return error.empty() ? 0 : fail(error);
}

int runRestoreTags(const Args& args) {
    if (args.size() != 1) return 2;
    const fs::path folder = backupFolder();
    // The latest backup is looked up in the same "tag-backups" folder that runWriteTags hands to
    // writeTags.
    const std::string error = restoreTags(args[0], findLatestBackup(args[0], folder), folder);
    return error.empty() ? 0 : fail(error);
}

// The file of a captured radio song: its name, its tag and its exclusive creation.
#include "player/RadioSongFile.h"

#include <system_error>

#include "library/Id3Builder.h"
#include "platform/DurableFile.h"
#include "platform/Log.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;

namespace {

// Bounds the file name shown in the save message; the file name itself is bounded by
// kMaxNameBytes.
constexpr size_t kMaxMessageNameBytes = 255;

// All-blank input gives an empty view.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void dropTrailingBlanksAndDots(std::string& name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
}

}  // namespace

// Splits at the first " - ": "A - B - C" gives artist "A" and title "B - C"; without the separator
// the whole text is the title.
StreamTitleParts splitStreamTitle(std::string_view streamTitle) {
    const size_t dash = streamTitle.find(" - ");
    if (dash == std::string_view::npos) return {{}, std::string(streamTitle)};
    return {std::string(streamTitle.substr(0, dash)), std::string(streamTitle.substr(dash + 3))};
}

// Control characters and <>:"/\|?* become '_'. Trailing blanks and dots are dropped before and
// after shortening, since cutting can expose new ones; an empty result becomes "Radio".
std::string captureFileStem(const StreamTitleParts& parts) {
    std::string name = parts.artist.empty() ? parts.title : parts.artist + " - " + parts.title;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            c = '_';
    dropTrailingBlanksAndDots(name);
    name = shortenUtf8(utf8OrLatin1(name), kMaxNameBytes);
    dropTrailingBlanksAndDots(name);
    return name.empty() ? "Radio" : name;
}

// The text before the first comma, trimmed: " rock, pop" gives "rock"; without a comma the whole
// string is trimmed.
std::string firstDirectoryTag(std::string_view tags) {
    return std::string(trimmed(tags.substr(0, tags.find(','))));
}

RadioSaveResult saveRadioCapture(const RadioCapture& capture, const std::string& stationName, const std::string& genre,
                                 const fs::path& folder) {
    RadioSaveResult result;
    // Too few bytes or no title means nothing is written.
    if (capture.bytes.size() < kMinCaptureBytes || capture.title.empty()) {
        result.message = kNothingToSaveText;
        return result;
    }
    const StreamTitleParts parts = splitStreamTitle(capture.title);
    std::string frames = id3TextFrame("TIT2", parts.title);
    if (!parts.artist.empty()) frames += id3TextFrame("TPE1", parts.artist);
    if (!stationName.empty()) frames += id3TextFrame("TALB", stationName);
    if (!genre.empty()) frames += id3TextFrame("TCON", genre);
    const std::string tag = id3Tag(frames, 0);

    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string stem = captureFileStem(parts);
    DurableFile file;
    std::string chosen;
    // Tries "stem.mp3", then "stem (2).mp3" and so on up to kMaxNameNumber; exclusive creation
    // never overwrites an existing file.
    for (int number = 1; number <= kMaxNameNumber && chosen.empty(); ++number) {
        const std::string name = number == 1 ? stem : stem + " (" + std::to_string(number) + ")";
        const fs::path candidate = folder / (name + ".mp3");
        if (file.createExclusive(candidate, 0644)) {
            chosen = name;
            result.path = candidate;
        } else if (!fs::exists(candidate, ec)) {
            break;  // not a name clash: the folder cannot take the file
        }
    }
    // Any failed write, sync or close removes the partly written file and reports failure.
    if (chosen.empty() || !file.writeAt(0, tag) || !file.writeAt(tag.size(), capture.bytes) || !file.sync() ||
        !file.close()) {
        logWarn("Radio-Mitschnitt fehlgeschlagen: {} ({})", result.path.string(), file.error());
        file.closeQuietly();
        if (!chosen.empty()) removeFileQuietly(result.path);
        result.path.clear();
        result.message = kSaveFailedText;
        return result;
    }
    logInfo("Radio-Mitschnitt: {}", result.path.string());
    result.saved = true;
    result.message = kSavedText + shortenUtf8(chosen, kMaxMessageNameBytes);
    // The suffix tells whether the song's start was missed or the song was still running.
    if (!capture.startKnown)
        result.message += kStartMissingText;
    else if (capture.stillRunning)
        result.message += kStillRunningText;
    return result;
}

// Saving a captured radio song as an MP3 file: the station's own bytes behind an ID3v2 tag (no
// re-encoding), named after the stream title, never overwriting an earlier capture. The naming
// rules are pure; the save itself blocks on the disk (call it from a worker).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "radio/RadioCapture.h"

inline constexpr const char* kNothingToSaveText = "Noch nichts zum Speichern – der Titel läuft gerade erst.";
inline constexpr const char* kSaveFailedText = "Speichern fehlgeschlagen";
inline constexpr const char* kSavedText = "Gespeichert: ";
inline constexpr const char* kStartMissingText = " (Anfang fehlt – lief schon vor dem Einschalten)";
inline constexpr const char* kStillRunningText = " (bis jetzt – der Titel läuft noch)";

inline constexpr size_t kMinCaptureBytes = 65536;
inline constexpr size_t kMaxNameBytes = 200;  // of the name before " (n).mp3"
inline constexpr int kMaxNameNumber = 99;

// "Artist - Title" split at the first " - "; without one the whole text is the title.
struct StreamTitleParts {
    std::string artist, title;
};
StreamTitleParts splitStreamTitle(std::string_view streamTitle);

// "artist - title" (or the title alone) with < > : " / \ | ? * and control characters made "_",
// cut to kMaxNameBytes on a character boundary, trailing blanks and dots removed; "Radio" when
// nothing is left.
std::string captureFileStem(const StreamTitleParts& parts);

struct RadioSaveResult {
    bool saved = false;
    std::string message;         // for a toast (German; translated by the caller)
    std::filesystem::path path;  // the file written
};

// Writes the capture into `folder` (created when missing) as stem + ".mp3", or stem + " (n).mp3"
// for the first free n in 2 … 99; tags: title, artist, album = station, genre. Every write and the
// close are checked; a failure removes the file and says kSaveFailedText.
RadioSaveResult saveRadioCapture(const RadioCapture& capture, const std::string& stationName, const std::string& genre,
                                 const std::filesystem::path& folder);

// The first comma-separated entry of a station's directory tags, trimmed.
std::string firstDirectoryTag(std::string_view tags);

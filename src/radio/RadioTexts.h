// The texts a radio stream reports as its failure (German, translated by the interface where the
// table has them) and the rules for station texts that come from the station itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr const char* kNoPlayableStreamText = "Playlist enthält keinen abspielbaren Stream";
inline constexpr const char* kStreamEndedText = "Der Stream wurde beendet";
inline constexpr const char* kNoMp3StreamText = "Kein MP3-Stream erkannt";
inline constexpr const char* kNoBufferMemoryText = "Zu wenig Speicher für den Puffer";

// Longest station name, stream title or content type kept, in bytes.
inline constexpr size_t kStationTextMaxBytes = 512;

// A station name, stream title or content type as sent: kept when it is strictly valid UTF-8,
// else read as ISO 8859-1; shortened to kStationTextMaxBytes on a character boundary. The result
// is text to show, never a format string.
std::string stationText(std::string_view raw);

// "Server antwortet mit 404"
std::string serverStatusText(int status);
// "Dieses Stream-Format (audio/aacp) wird nicht unterstützt – bitte einen MP3-Stream wählen"
std::string unsupportedFormatText(std::string_view contentType);

// Failure texts with a value in them, and the reading of texts a station sends.
#include "radio/RadioTexts.h"

#include "platform/Format.h"
#include "platform/Utf8.h"

std::string stationText(std::string_view raw) {
    return shortenUtf8(utf8OrLatin1(raw), kStationTextMaxBytes);
}

std::string serverStatusText(int status) {
    return formatText("Server antwortet mit {}", status);
}

std::string unsupportedFormatText(std::string_view contentType) {
    return "Dieses Stream-Format (" + stationText(contentType) +
           ") wird nicht unterstützt – bitte einen MP3-Stream wählen";
}

// Loading and saving "settings.ini": a bounded read, and an atomic owner-only replace.
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "settings/Settings.h"

Settings loadSettings(const std::filesystem::path& path) {
    std::string text;
    if (!readFileBounded(path, kSettingsFileLimit, text)) {
        std::error_code error;
        auto size = std::filesystem::file_size(path, error);
        if (!error && size > kSettingsFileLimit) {
            logWarn("Einstellungsdatei ist zu groß ({} Bytes), es gelten die Standardwerte", size);
        }
        return Settings{};
    }
    return parseSettings(text);
}

bool saveSettings(const Settings& settings, const std::filesystem::path& path) {
    // The file holds credentials: owner-only, like the temporary file it is renamed from.
    std::string error = writeFileAtomically(path, formatSettings(settings), 0600);
    if (!error.empty()) {
        // The error names the failing step and the system's reason, never a value of the file.
        logWarn("Einstellungen konnten nicht gespeichert werden: {}", error);
        return false;
    }
    return true;
}

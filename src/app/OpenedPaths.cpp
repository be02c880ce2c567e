// Counting the opened paths the player cannot take.
#include "app/OpenedPaths.h"

#include "player/Decoder.h"

size_t countUnplayablePaths(const std::vector<std::filesystem::path>& paths) {
    size_t unplayable = 0;
    for (const std::filesystem::path& path : paths) {
        std::error_code error;
        const bool playable = std::filesystem::is_directory(path, error) ||
                              (isSupportedAudioFile(path) && std::filesystem::is_regular_file(path, error));
        if (!playable) ++unplayable;
    }
    return unplayable;
}

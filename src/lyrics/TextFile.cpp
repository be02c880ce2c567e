// Bounded reads of lyrics files, with the byte-order mark some editors put first removed.
#include "lyrics/Lyrics.h"
#include "platform/AtomicFile.h"

std::string readTextFile(const std::filesystem::path& path, size_t maxBytes) {
    std::string bytes;
    if (!readFileBounded(path, maxBytes, bytes)) return {};
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return bytes;
}

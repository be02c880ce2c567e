// Log outputs: standard error and the truncated-per-run log file, serialised by one mutex.
#include "platform/Log.h"

#include <cstdio>
#include <mutex>

namespace {

// The log is one of the two pieces of process-wide state the program allows (with the language flag).
std::mutex logMutex;
std::FILE* logFile = nullptr;  // guarded by logMutex

}  // namespace

std::string_view logPrefix(LogLevel level) {
    switch (level) {
        case LogLevel::Warning:
            return "[warn] ";
        case LogLevel::Error:
            return "[fehler] ";
        case LogLevel::Info:
            break;
    }
    return "[info] ";
}

void logLine(LogLevel level, std::string_view text) {
    const std::string_view prefix = logPrefix(level);
    std::lock_guard lock(logMutex);
    std::fprintf(stderr, "%.*s%.*s\n", int(prefix.size()), prefix.data(), int(text.size()), text.data());
    if (logFile) {
        const bool ok = std::fwrite(prefix.data(), 1, prefix.size(), logFile) == prefix.size() &&
                        std::fwrite(text.data(), 1, text.size(), logFile) == text.size() &&
                        std::fputc('\n', logFile) != EOF && std::fflush(logFile) == 0;
        if (!ok) {  // disk full or gone: stop writing the file, keep logging to standard error
            std::fclose(logFile);
            logFile = nullptr;
            std::fprintf(stderr, "[warn] Log-Datei abgeschaltet: Schreiben fehlgeschlagen\n");
        }
    }
}

bool openLogFile(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wbe");  // "e": close-on-exec
    std::lock_guard lock(logMutex);
    if (logFile) std::fclose(logFile);
    logFile = file;
    return file != nullptr;
}

void closeLogFile() {
    std::lock_guard lock(logMutex);
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

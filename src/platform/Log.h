// The program's single log: every line goes to standard error and to "pulsoria.log" in the data
// folder, whole lines under one lock, so any thread may log.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/Format.h"

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

// Line prefix of a level: "[info] ", "[warn] " or "[fehler] ".
std::string_view logPrefix(LogLevel level);

// Writes prefix + text + line feed to every output. Never throws: a failing log file is closed
// and the other outputs go on.
void logLine(LogLevel level, std::string_view text);

// Opens (truncating) the log file; returns false and leaves the file output off when it cannot.
bool openLogFile(const std::filesystem::path& path);
void closeLogFile();

template <class... Args>
void logInfo(std::string_view fmt, const Args&... args) {
    logLine(LogLevel::Info, formatText(fmt, args...));
}
template <class... Args>
void logWarn(std::string_view fmt, const Args&... args) {
    logLine(LogLevel::Warning, formatText(fmt, args...));
}
template <class... Args>
void logError(std::string_view fmt, const Args&... args) {
    logLine(LogLevel::Error, formatText(fmt, args...));
}

// The subcommands of pulsoria-inspect. Each prints JSON (or the settings text, or a lyrics
// cache key) on standard output and returns the process exit code: 0 done, 1 error (reported
// on standard error), 2 usage.
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

int runTags(const Args& args);
int runCover(const Args& args);
int runDecode(const Args& args);
int runAnalyze(const Args& args);
int runDemo(const Args& args);
int runJson(const Args& args);
int runSettings(const Args& args);
int runLrc(const Args& args);
int runLyricsKey(const Args& args);
int runPlaylist(const Args& args);
int runIcy(const Args& args);
int runUpdate(const Args& args);
int runLoudness(const Args& args);
int runEdge(const Args& args);
int runWriteTags(const Args& args);
int runRestoreTags(const Args& args);
int runStations(const Args& args);

// Prints "pulsoria-inspect: <message>" on standard error and returns 1.
int fail(const std::string& message);
// Parses a non-negative decimal number; false for anything else.
bool parseSeconds(const std::string& text, double& out);

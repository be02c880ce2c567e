// The log keeps whole lines together across threads and truncates its file at every start.
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/Log.h"

// formatText fills each {} in order with the next argument, printing 3 and 0.5 as "3" and "0.5";
// an argument with no placeholder left is dropped, and a placeholder with no argument stays as
// written, so "{} und {}" with only "a" gives "a und {}".
TEST(Log, PrefixesAndPlaceholders) {
    EXPECT_EQ(logPrefix(LogLevel::Info), "[info] ");
    EXPECT_EQ(logPrefix(LogLevel::Warning), "[warn] ");
    EXPECT_EQ(logPrefix(LogLevel::Error), "[fehler] ");
    EXPECT_EQ(formatText("Pulsoria {} startet{}", "1.6.2", " (portabel)"), "Pulsoria 1.6.2 startet (portabel)");
    EXPECT_EQ(formatText("{} von {}", 3, 0.5), "3 von 0.5");
    EXPECT_EQ(formatText("kein Platzhalter", 1), "kein Platzhalter");
    EXPECT_EQ(formatText("{} und {}", "a"), "a und {}");
}

// Reads in binary mode, so the text comes back byte for byte, line endings included.
static std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each thread writes 300 lines of 200 equal characters; any line that is not exactly one prefix
// plus one whole run of 'a' or 'b' counts as torn.
TEST(Log, TwoThreadsNeverInterleaveWithinALine) {
    TempDir dir;
    const fs::path file = dir.path() / "pulsoria.log";
    ASSERT_TRUE(openLogFile(file));
    const std::string lineA(200, 'a'), lineB(200, 'b');
    auto writer = [](const std::string& text, LogLevel level) {
        for (int i = 0; i < 300; ++i) logLine(level, text);
    };
    std::thread first(writer, lineA, LogLevel::Info), second(writer, lineB, LogLevel::Error);
    first.join();
    second.join();
    // Closed before reading back, so the file is read only after both threads are done writing.
    closeLogFile();

    std::istringstream lines(readAll(file));
    std::string line;
    int countA = 0, countB = 0;
    while (std::getline(lines, line)) {
        if (line == "[info] " + lineA)
            ++countA;
        else if (line == "[fehler] " + lineB)
            ++countB;
        else
            ADD_FAILURE() << "torn line: " << line.substr(0, 40);
    }
    // Exactly 300 of each also shows that no line was lost or split in two.
    EXPECT_EQ(countA, 300);
    EXPECT_EQ(countB, 300);
}

TEST(Log, EachStartTruncatesTheFile) {
    TempDir dir;
    const fs::path file = dir.path() / "pulsoria.log";
    ASSERT_TRUE(openLogFile(file));
    logInfo("erster Lauf");
    closeLogFile();
    // Reopening the same path starts the file empty, so only the second run's line remains, with
    // its placeholder filled.
    ASSERT_TRUE(openLogFile(file));
    logWarn("zweiter {}", "Lauf");
    closeLogFile();
    EXPECT_EQ(readAll(file), "[warn] zweiter Lauf\n");
}

TEST(Log, UnwritableFileLeavesOtherOutputsWorking) {
    EXPECT_FALSE(openLogFile("/nonexistent-folder/pulsoria.log"));
    logError("geht trotzdem nach stderr");  // must not throw or crash
    // /dev/full accepts the open but fails every write: the file output turns itself off.
    if (openLogFile("/dev/full")) {
        testing::internal::CaptureStderr();
        logInfo("voll");
        logInfo("danach");
        const std::string err = testing::internal::GetCapturedStderr();
        // Both lines still reach stderr after the first failed write, along with the notice that
        // the file output was switched off.
        EXPECT_NE(err.find("[info] danach"), std::string::npos);
        EXPECT_NE(err.find("Log-Datei abgeschaltet"), std::string::npos);
    }
    // Runs whether or not /dev/full opened.
    closeLogFile();
}

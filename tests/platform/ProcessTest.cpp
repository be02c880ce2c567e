// Helper programs start without this process's open files and report their exit status.
#include <fstream>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TempDir.h"
#include "platform/AtomicFile.h"
#include "platform/Process.h"

// The marker is opened without close-on-exec, so it would survive exec unless runProgramAndWait
// closes it. The child lists its own descriptors into a file.
TEST(Process, ChildInheritsOnlyStandardDescriptors) {
    TempDir dir;
    const fs::path marker = dir.path() / "leak-marker";
    { std::ofstream(marker) << "x"; }
    const int leaked = ::open(marker.c_str(), O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(leaked, 0);
    const fs::path listing = dir.path() / "descriptors.txt";
    // With sh -c, the argument after the script becomes $0, so the listing path is handed in
    // without quoting it inside the script.
    EXPECT_EQ(runProgramAndWait({"sh", "-c", "ls -l /proc/self/fd > \"$0\"", listing.string()}), 0);
    ::close(leaked);

    std::string text;
    ASSERT_TRUE(readFileBounded(listing, 1 << 16, text));
    EXPECT_NE(text.find("descriptors.txt"), std::string::npos) << text;  // the listing sees open files
    EXPECT_EQ(text.find("leak-marker"), std::string::npos) << text;
}

// A normal exit returns its code; death by signal, a program that cannot be found, or an empty
// argument list all give -1.
TEST(Process, ExitStatusOrMinusOne) {
    EXPECT_EQ(runProgramAndWait({"sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(runProgramAndWait({"sh", "-c", "kill -9 $$"}), -1);
    EXPECT_EQ(runProgramAndWait({"pulsoria-no-such-program"}), -1);
    EXPECT_EQ(runProgramAndWait({}), -1);
}

// Atomic replace keeps the old file on failure, leaves no temporary file behind, and stays whole
// when two processes replace the same file at once.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "TempDir.h"
#include "platform/AtomicFile.h"

namespace {

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Version `round` of `writer`: a header naming both, then a body long enough that two writers
// sharing one temporary file would leave a mixture behind.
std::string versionText(int writer, int round) {
    std::string text = "writer=" + std::to_string(writer) + " round=" + std::to_string(round) + "\n";
    const char fill = char('a' + writer);
    for (int line = 0; line < 200; ++line) text += std::string(60, fill) + std::to_string(round) + "\n";
    return text;
}

}  // namespace

TEST(AtomicFile, ReplacesContentWithRequestedMode) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.ini";
    ASSERT_EQ(writeFileAtomically(file, "alt\n", 0600), "");
    ASSERT_EQ(writeFileAtomically(file, "neu\n", 0600), "");
    std::string text;
    ASSERT_TRUE(readFileBounded(file, 100, text));
    EXPECT_EQ(text, "neu\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"settings.ini"});
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(writeFileAtomically(file, "offen\n", 0644), "");
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(AtomicFile, FailedRenameKeepsOldFile) {
    TempDir dir;
    const fs::path target = dir.path() / "ziel";
    fs::create_directory(target);  // renaming a file over a folder fails
    EXPECT_NE(writeFileAtomically(target, "x"), "");
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"ziel"});  // the temporary file is gone
    EXPECT_NE(writeFileAtomically(dir.path() / "fehlt" / "datei", "x"), "");
}

TEST(AtomicFile, TwoProcessesReplacingOneFileLeaveOneWholeVersion) {
    TempDir dir;
    const fs::path file = dir.path() / "library.tsv";
    constexpr int kRounds = 1000;
    std::vector<pid_t> writers;
    for (int writer = 0; writer < 2; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int round = 0; round < kRounds; ++round)
                if (!writeFileAtomically(file, versionText(writer, round)).empty()) ++failures;
            ::_exit(failures == 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer saw a failed save";
    }

    std::string text;
    ASSERT_TRUE(readFileBounded(file, 1 << 20, text));
    int writer = -1, round = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "writer=%d round=%d", &writer, &round), 2) << text.substr(0, 40);
    EXPECT_EQ(text, versionText(writer, round));
    EXPECT_EQ(round, kRounds - 1);  // the last rename is one writer's last version
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"library.tsv"});
}

TEST(AtomicFile, BoundedReadRefusesLargerFiles) {
    TempDir dir;
    const fs::path file = dir.path() / "f";
    ASSERT_EQ(writeFileAtomically(file, std::string(1000, 'x')), "");
    std::string text;
    EXPECT_TRUE(readFileBounded(file, 1000, text));
    EXPECT_EQ(text.size(), 1000u);
    EXPECT_FALSE(readFileBounded(file, 999, text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(readFileBounded(dir.path() / "fehlt", 10, text));
}

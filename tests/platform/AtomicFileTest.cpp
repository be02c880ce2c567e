// Atomic replace keeps the old file on failure and leaves no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "platform/AtomicFile.h"

TEST(AtomicFile, ReplacesContentWithRequestedMode) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.ini";
    ASSERT_EQ(writeFileAtomically(file, "alt\n", 0600), "");
    ASSERT_EQ(writeFileAtomically(file, "neu\n", 0600), "");
    std::string text;
    ASSERT_TRUE(readFileBounded(file, 100, text));
    EXPECT_EQ(text, "neu\n");
    EXPECT_FALSE(fs::exists(dir.path() / "settings.ini.tmp"));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicFile, FailedRenameKeepsOldFile) {
    TempDir dir;
    const fs::path target = dir.path() / "ziel";
    fs::create_directory(target);  // renaming a file over a folder fails
    EXPECT_NE(writeFileAtomically(target, "x"), "");
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_FALSE(fs::exists(dir.path() / "ziel.tmp"));
    EXPECT_NE(writeFileAtomically(dir.path() / "fehlt" / "datei", "x"), "");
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

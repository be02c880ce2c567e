// PendingFile: written under a temporary name, patched in place, published only under a free name,
// and gone without a trace when it is never published.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/PendingFile.h"

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts every entry in the folder, so the tests can see whether the temporary file still exists.
size_t entries(const fs::path& folder) {
    return size_t(std::distance(fs::directory_iterator(folder), {}));
}

TEST(PendingFile, PublishesUnderAFreeNameOnly) {
    TempDir dir;
    const fs::path taken = dir.path() / "video.mp4", free = dir.path() / "video 2.mp4";
    { std::ofstream(taken, std::ios::binary) << "precious"; }

    PendingFile file;
    ASSERT_EQ(file.create(taken), "");
    // The temporary file lies in the target's folder.
    EXPECT_EQ(file.temporaryPath().parent_path(), dir.path());
    ASSERT_TRUE(file.write("0123456789", 10));
    // Patching in place, as the MP4 muxer does with its box sizes.
    EXPECT_EQ(file.seek(2, 0), 2);
    ASSERT_TRUE(file.write("XY", 2));
    EXPECT_EQ(file.seek(0, 2), 10);
    EXPECT_EQ(file.size(), 10);
    ASSERT_TRUE(file.finishWriting());

    // A taken name is refused and its old contents stay; the same file can then be published under
    // a free name.
    EXPECT_EQ(file.publish(taken), PublishResult::NameTaken);
    EXPECT_EQ(readAll(taken), "precious");
    EXPECT_EQ(file.publish(free), PublishResult::Published);
    EXPECT_EQ(readAll(free), "01XY456789");
    EXPECT_EQ(readAll(taken), "precious");
    EXPECT_EQ(entries(dir.path()), 2u);  // no temporary file left
}

TEST(PendingFile, UnpublishedFilesDisappear) {
    TempDir dir;
    {
        PendingFile file;
        ASSERT_EQ(file.create(dir.path() / "a.mp4"), "");
        ASSERT_TRUE(file.write("data", 4));
        EXPECT_EQ(entries(dir.path()), 1u);
    }
    EXPECT_EQ(entries(dir.path()), 0u);

    PendingFile file;
    ASSERT_EQ(file.create(dir.path() / "b.mp4"), "");
    ASSERT_TRUE(file.finishWriting());
    // After discard, write fails and publish returns Failed without creating the target.
    file.discard();
    EXPECT_EQ(entries(dir.path()), 0u);
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_EQ(file.publish(dir.path() / "b.mp4"), PublishResult::Failed);
    EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(PendingFile, CreationFailsWithAReason) {
    TempDir dir;
    PendingFile file;
    // The folder does not exist, so create returns a non-empty reason, and every later call fails.
    EXPECT_NE(file.create(dir.path() / "missing" / "a.mp4"), "");
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_FALSE(file.finishWriting());
}

}  // namespace

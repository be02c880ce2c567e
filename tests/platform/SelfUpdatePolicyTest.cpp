// The self-update policy: a packaged program file is left to the package manager; a copy the
// user may write keeps the updater.
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "TempDir.h"
#include "platform/SelfUpdatePolicy.h"

TEST(SelfUpdatePolicy, PackagedCopyIsLeftToThePackageManager) {
    TempDir dir;
    const auto folder = dir.path() / "bin";
    std::filesystem::create_directories(folder);
    const auto program = folder / "pulsoria";
    { std::ofstream(program) << "program"; }
    const auto database = dir.path() / "dpkg-info";
    std::filesystem::create_directories(database);
    { std::ofstream(database / "other.list") << "/usr/bin/other\n" << program.string() << "-helper\n"; }

    // A user-local or portable copy that no package lists keeps the updater.
    EXPECT_EQ(selfUpdateBlocker(program, database), "");

    // Listed by a package: never replaced, whoever runs it (root may write there).
    { std::ofstream(database / "pulsoria.list") << "/.\n/usr\n" << program.string() << "\n/usr/share\n"; }
    EXPECT_EQ(selfUpdateBlocker(program, database), "vom Paketmanager installiert (Paket pulsoria)");
    // Reached through a link to its folder, it is still the packaged file.
    std::filesystem::create_directory_symlink(folder, dir.path() / "link");
    EXPECT_EQ(selfUpdateBlocker(dir.path() / "link" / "pulsoria", database),
              "vom Paketmanager installiert (Paket pulsoria)");
    // A missing package database counts as no package.
    EXPECT_EQ(selfUpdateBlocker(program, dir.path() / "none"), "");
}

TEST(SelfUpdatePolicy, UnwritableCopyIsNotReplaced) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const auto program = dir.path() / "pulsoria";
    { std::ofstream(program) << "program"; }
    const auto none = dir.path() / "no-database";
    // As root every file is writable: the checks then run as another user in a child process.
    const bool asOtherUser = ::geteuid() == 0;
    if (asOtherUser) ::chown(dir.path().c_str(), 0, 0);
    const auto blocker = [&](mode_t fileMode, mode_t folderMode) {
        ::chmod(program.c_str(), fileMode);
        ::chmod(dir.path().c_str(), folderMode);
        if (!asOtherUser) return selfUpdateBlocker(program, none);
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return std::string("pipe failed");
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
            const std::string text = selfUpdateBlocker(program, none);
            const ssize_t written = ::write(pipeFds[1], text.data(), text.size());
            ::_exit(written == ssize_t(text.size()) ? 0 : 1);
        }
        ::close(pipeFds[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string("child failed");
    };
    const mode_t writableByAll = 0777, readOnly = 0555;
    EXPECT_EQ(blocker(writableByAll, writableByAll), "");
    EXPECT_EQ(blocker(readOnly, writableByAll), "kein Schreibrecht auf " + program.string());
    // The update is staged beside the file and swapped in by renames: the folder must be writable too.
    EXPECT_EQ(blocker(writableByAll, readOnly), "kein Schreibrecht im Ordner " + dir.path().string());
    ::chmod(dir.path().c_str(), 0755);
}

// kill -9 during an install: a forked child installs a two-file update of a real program and
// stops itself mid-download, after staging, between the two swaps, after the last and after the
// journal marked the swap complete. The folder must always hold a complete program, and the next
// start must leave one consistent version.
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "UpdatePublisher.h"
#include "net/Http.h"
#include "update/InstallFolder.h"
#include "update/Updater.h"

using namespace updatetest;

namespace {

// A forked child runs a real check and install of a two-file update and raises SIGKILL on itself
// when the Updater's probe reports a chosen point. KillPoint gives that point, which occurrence of
// it triggers the kill, and how many targets the parent must then find already new. After the
// kill, the parent checks that each file is whole and that the program runs. It then calls
// removeLeftovers, as the next start would, and expects one version and no leftovers. Two further
// tests drive removeLeftovers and swapIntoPlace directly on folders of hand-made leftovers.
struct KillPoint {
    const char* point;
    int index;           // 0: the first time the point is reached
    int filesNewAtKill;  // how many targets (in manifest order) were already the new file
};

TEST(UpdaterCrash, EveryKillLeavesARunnableProgramAndTheNextStartOneVersion) {
    ASSERT_EQ(http::initialize(), "");
    const char* built = std::getenv("PULSORIA_PROGRAM");
    ASSERT_TRUE(built) << "PULSORIA_PROGRAM names the built program";
    // The new program is the built one with a trailer appended, so both versions run and a patch
    // between them can be published.
    const Bytes oldProgram = readBytes(built);
    Bytes newProgram = oldProgram;
    const std::string trailer = "next release";
    newProgram.insert(newProgram.end(), trailer.begin(), trailer.end());
    const Bytes oldData = someBytes(200000, 1), newData = someBytes(300000, 2);

    Publisher publisher;
    const uint64_t programPacked = publisher.putPacked("u/pulsoria.zst", newProgram);
    const uint64_t patch = publisher.putPatch("u/pulsoria.patch", oldProgram, newProgram);
    const uint64_t dataPacked = publisher.putPacked("u/pulsoria.dat.zst", newData);
    publisher.publish("u",
                      manifestJson("1.8.0", {
                                                {"pulsoria", newProgram, "pulsoria.zst", programPacked, true,
                                                 patchJson(hashOf(oldProgram), "pulsoria.patch", patch)},
                                                {"pulsoria.dat", newData, "pulsoria.dat.zst", dataPacked, false, ""},
                                            }));
    const std::unique_ptr<FixtureServer> server = publisher.serve();
    const std::string oldHashes = hashOf(oldProgram) + hashOf(oldData);
    const std::string newHashes = hashOf(newProgram) + hashOf(newData);

    // Index 0 kills at the first report of a point; 'swapped' 1 and 2 kill after the first and
    // after the second swap, when one target and then both are new.
    const KillPoint points[] = {
        {"download", 0, 0}, {"staged", 0, 0}, {"swapped", 1, 1}, {"swapped", 2, 2}, {"committed", 0, 2}};
    for (const KillPoint& kill : points) {
        SCOPED_TRACE(std::string(kill.point) + " " + std::to_string(kill.index));
        // Each kill point gets a fresh folder holding the executable old program and the old data.
        TempDir install;
        const fs::path program = install.path() / "pulsoria", data = install.path() / "pulsoria.dat";
        writeBytes(program, oldProgram);
        fs::permissions(program, fs::perms(0755));
        writeBytes(data, oldData);

        // The child performs the whole update and dies inside it; the parent only inspects the
        // folder afterwards, so nothing in the Updater gets to clean up after the kill.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            update::UpdaterSetup setup;
            setup.manifestUrl = server->url("/u/manifest.json");
            setup.programFile = program;
            setup.publicKey = publisher.publicKey();
            // With kill.index 0 the probe fires at the first report of the point, whatever index
            // is reported; otherwise it fires only when the reported index matches.
            setup.probe = [kill](std::string_view point, int index) {
                if (point == kill.point && (kill.index == 0 || index == kill.index)) ::raise(SIGKILL);
            };
            update::Updater updater(setup);
            updater.check();
            updater.wait();
            updater.install();
            updater.wait();
            ::_exit(updater.statusSnapshot().state);  // not reached when the kill point was hit
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // If the child was not killed, its exit code is the Updater state it ended in, which shows
        // how far it got.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit " << WEXITSTATUS(status);

        // Each target is complete, old or new, and the program starts.
        const std::string programHash = hashOf(readBytes(program)), dataHash = hashOf(readBytes(data));
        // filesNewAtKill counts targets in manifest order: 1 means the program is new and the data
        // still old.
        EXPECT_EQ(programHash, kill.filesNewAtKill >= 1 ? hashOf(newProgram) : hashOf(oldProgram));
        EXPECT_EQ(dataHash, kill.filesNewAtKill >= 2 ? hashOf(newData) : hashOf(oldData));
        // The program exits with 2 on --help, which is taken here as proof that it still starts.
        EXPECT_EQ(media::run({program.string(), "--help"}), 2);

        // Plays the recovery that the next start performs.
        update::removeLeftovers(install.path());
        // Until the journal says "swapped" the next start puts the old version back whole;
        // after that it finishes the new one.
        const bool committed = std::string_view(kill.point) == "committed";
        EXPECT_EQ(hashOf(readBytes(program)) + hashOf(readBytes(data)), committed ? newHashes : oldHashes);
        // No staging, backup or journal file may remain.
        EXPECT_EQ(updateLeftovers(install.path()), std::vector<std::string>{});
        EXPECT_EQ(media::run({program.string(), "--help"}), 2);
    }
}

TEST(UpdaterCrash, LeftoversOfAFinishedSwapAreDeletedAndOrphanedBackupsRestored) {
    TempDir install;
    const fs::path dir = install.path();
    // The target exists, so its backups are stale and get deleted; 'gone.so' has no file, so its
    // backup is moved back into place.
    writeBytes(dir / "pulsoria", bytesOf("new"));
    writeBytes(dir / "pulsoria.pv-old", bytesOf("old, in use at the swap"));
    writeBytes(dir / "pulsoria.pv-old3", bytesOf("older"));
    writeBytes(dir / "helper.pv-new", bytesOf("half staged"));
    writeBytes(dir / "gone.so.pv-old", bytesOf("its target vanished"));
    writeBytes(dir / "sub/inner.pv-old", bytesOf("subfolders are left alone"));
    writeBytes(dir / "notes.txt", bytesOf("unrelated"));
    update::removeLeftovers(dir);
    EXPECT_EQ(media::readFile(dir / "pulsoria"), "new");
    EXPECT_EQ(media::readFile(dir / "gone.so"), "its target vanished");
    EXPECT_EQ(media::readFile(dir / "notes.txt"), "unrelated");
    EXPECT_FALSE(fs::exists(dir / "pulsoria.pv-old"));
    EXPECT_FALSE(fs::exists(dir / "pulsoria.pv-old3"));
    EXPECT_FALSE(fs::exists(dir / "helper.pv-new"));
    EXPECT_TRUE(fs::exists(dir / "sub/inner.pv-old"));
}

TEST(UpdaterCrash, ASwapNeverOverwritesTakenBackupNames) {
    TempDir install;
    const fs::path dir = install.path();
    writeBytes(dir / "pulsoria", bytesOf("current"));
    writeBytes(dir / "pulsoria.pv-new", bytesOf("next"));
    // Takes all ten backup names: .pv-old without a number, then .pv-old1 to .pv-old9.
    for (int n = 0; n < 10; ++n)
        writeBytes(dir / ("pulsoria.pv-old" + (n ? std::to_string(n) : std::string())),
                   bytesOf("keep " + std::to_string(n)));
    // With no free backup name the swap gives up: the current file stays, the taken backups stay
    // untouched, the staged file is removed and no journal is left.
    const std::string error = update::swapIntoPlace(dir, {{dir / "pulsoria", dir / "pulsoria.pv-new"}}, {});
    EXPECT_EQ(error, "kann pulsoria nicht ersetzen: File exists");
    EXPECT_EQ(media::readFile(dir / "pulsoria"), "current");
    EXPECT_EQ(media::readFile(dir / "pulsoria.pv-old9"), "keep 9");
    EXPECT_FALSE(fs::exists(dir / "pulsoria.pv-new"));
    EXPECT_FALSE(fs::exists(dir / update::kJournalName));
}

}  // namespace

// The Updater against the loopback fixture server: checks with real signatures, installs by
// patch and whole file into a program folder, rollback, replays and the restart.
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "UpdatePublisher.h"
#include "net/Http.h"
#include "update/InstallFolder.h"
#include "update/Updater.h"

using namespace updatetest;
using update::UpdateStatus;

namespace {

// The fixture writes an executable old program of 300000 bytes into a temporary folder. Each test
// publishes signed manifests and packages on the Publisher, serves them, and builds Updaters
// through setup() aimed at one folder's manifest. checked() and checkAndInstall() make the
// asynchronous check and install synchronous with wait(), and statusSnapshot() gives the outcome
// the tests compare. fileRequests() reads the server's request log to prove which downloads
// happened. server_ must be served before setup() or fileRequests() is called.
class UpdaterNet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(http::initialize(), "");
        program_ = install_.path() / "pulsoria";
        writeBytes(program_, oldProgram_);
        fs::permissions(program_, fs::perms(0755));
    }

    // seenVersion is the highest version code offered before; 0 means none.
    update::UpdaterSetup setup(const std::string& folder, int seenVersion = 0) const {
        update::UpdaterSetup s;
        s.manifestUrl = server_->url("/" + folder + "/manifest.json");
        s.programFile = program_;
        s.publicKey = publisher_.publicKey();
        s.seenVersion = seenVersion;
        return s;
    }

    // check() returns at once; wait() blocks until the check has finished, so the snapshot holds
    // its outcome.
    UpdateStatus checked(update::Updater& updater) {
        updater.check();
        updater.wait();
        return updater.statusSnapshot();
    }

    // A failed EXPECT on the offer does not stop the install attempt, and the final snapshot is
    // returned either way.
    UpdateStatus checkAndInstall(const std::string& folder) {
        update::Updater updater(setup(folder));
        const UpdateStatus offer = checked(updater);
        EXPECT_EQ(offer.state, update::kAvailable) << offer.error;
        updater.install();
        updater.wait();
        return updater.statusSnapshot();
    }

    // Requests that reached the server for one folder's files (not its manifest).
    int fileRequests(const std::string& folder) const {
        int count = 0;
        // Counts log lines containing '"/folder/' but not 'manifest.json', which leaves out both
        // the manifest and its '.sig' file.
        for (const std::string& line : server_->requestLog())
            if (line.find("\"/" + folder + "/") != std::string::npos && line.find("manifest.json") == std::string::npos)
                ++count;
        return count;
    }

    Publisher publisher_;
    std::unique_ptr<FixtureServer> server_;
    TempDir install_;
    fs::path program_;
    const Bytes oldProgram_ = someBytes(300000, 7);
};

TEST_F(UpdaterNet, CheckOutcomes) {
    const Bytes content = someBytes(1000, 1);
    const uint64_t packed = publisher_.putPacked("files/p.zst", content);
    const std::vector<ManifestFile> files = {{"pulsoria", content, "files/p.zst", packed, true, ""}};
    struct Case {
        std::string folder, manifest;
        int state;
        std::string error;
    };
    // A 'v' prefix is accepted. Equal or older versions, a bare '7', a manifest without files and
    // one that lists only another platform are all up to date rather than failures. A path that
    // climbs out with '..' fails the check.
    std::vector<Case> cases = {
        {"v17", manifestJson("v1.7", files), update::kAvailable, ""},
        {"v162", manifestJson("1.6.2", files), update::kUpToDate, ""},
        {"v16", manifestJson("1.6", files), update::kUpToDate, ""},
        {"lone", manifestJson("7", files), update::kUpToDate, ""},
        {"nofiles", manifestJson("1.8", {}), update::kUpToDate, ""},
        {"badpath", manifestJson("1.8", {{"a/../pulsoria", content, "files/p.zst", packed, true, ""}}), update::kFailed,
         "Manifest unbrauchbar: unzulässiger Dateipfad"},
        {"otherplatform",
         R"({"product":"Pulsoria","schema":1,"version":"1.8","platforms":{"windows-x64":{"files":[]}}})",
         update::kUpToDate, ""},
    };
    // Only these cases go through publish; the signature cases below write their files with put so
    // the signature can be wrong on purpose.
    for (const Case& c : cases) publisher_.publish(c.folder, c.manifest);

    const std::string good = manifestJson("1.8", files);
    const std::string sig = publisher_.signatureHex(good);
    const auto withSignature = [&](const std::string& folder, const std::string& manifest,
                                   const std::string& signature) {
        publisher_.put(folder + "/manifest.json", bytesOf(manifest));
        publisher_.put(folder + "/manifest.json.sig", bytesOf(signature));
        cases.push_back({folder, manifest, update::kFailed, "Signatur des Manifests ist ungültig"});
    };
    // The hex signature shortened by two digits (one byte) and lengthened by two digits must both
    // be rejected.
    withSignature("sig63", good, sig.substr(0, 126) + "\n");
    withSignature("sig65", good, sig + "ab\n");
    std::string changed = good;
    // Turns the first '1.8' into '2.8' while the signature still covers the unchanged text.
    changed[changed.find("1.8")] = '2';
    publisher_.put("changed/manifest.json", bytesOf(changed));
    publisher_.put("changed/manifest.json.sig", bytesOf(sig));
    cases.push_back({"changed", changed, update::kFailed, "Signatur des Manifests ist ungültig"});
    publisher_.put("nosig/manifest.json", bytesOf(good));
    cases.push_back({"nosig", good, update::kFailed, "Signatur nicht erreichbar: Server antwortet mit HTTP 404"});
    cases.push_back({"none", "", update::kFailed, "Manifest nicht erreichbar: Server antwortet mit HTTP 404"});
    // 1048577 bytes, one more than 1 MiB, must be refused as too large.
    publisher_.put("huge/manifest.json", Bytes(1048577, ' '));
    cases.push_back({"huge", "", update::kFailed, "Manifest nicht erreichbar: Antwort zu groß"});

    server_ = publisher_.serve();
    for (const Case& c : cases) {
        update::Updater updater(setup(c.folder));
        // A new Updater reports kNotChecked until check() runs.
        EXPECT_EQ(updater.statusSnapshot().state, update::kNotChecked);
        const UpdateStatus status = checked(updater);
        EXPECT_EQ(status.state, c.state) << c.folder << ": " << status.error;
        EXPECT_EQ(status.error, c.error) << c.folder;
        // installFailed stays false because these are check failures, not install failures.
        EXPECT_FALSE(status.installFailed) << c.folder;
    }

    update::Updater updater(setup("v17"));
    const UpdateStatus offer = checked(updater);
    EXPECT_EQ(offer.version, "v1.7");
    EXPECT_EQ(offer.versionCode, 1007000);
    EXPECT_EQ(offer.date, "2026-09-01");
    EXPECT_EQ(offer.changelog, "## [1.8.0]\n### Neu\n- mehr");
    EXPECT_EQ(offer.downloadPage, "https://pulsoria.example/1.8");
    EXPECT_TRUE(offer.installable);
    // The install folder is the program file's folder, and the check leaves no '.pv-write-test'
    // file in it.
    EXPECT_EQ(updater.installDir(), install_.path());
    EXPECT_FALSE(fs::exists(install_.path() / ".pv-write-test"));

    // A copy whose folder's "pulsoria" is another file cannot replace itself.
    update::UpdaterSetup elsewhere = setup("v17");
    elsewhere.programFile = install_.path() / "pulsoria-copy";
    fs::copy_file(program_, elsewhere.programFile);
    // install() on an offer that is not installable changes nothing: the state stays kAvailable.
    update::Updater copy(elsewhere);
    const UpdateStatus manual = checked(copy);
    EXPECT_EQ(manual.state, update::kAvailable);
    EXPECT_FALSE(manual.installable);
    copy.install();
    copy.wait();
    EXPECT_EQ(copy.statusSnapshot().state, update::kAvailable);

    // A copy a package installed is left to the package manager: offered for manual install only.
    update::UpdaterSetup packaged = setup("v17");
    packaged.packageDatabase = install_.path() / "dpkg-info";
    fs::create_directory(packaged.packageDatabase);
    // A package list that names the program's path marks it as installed by a package.
    writeBytes(packaged.packageDatabase / "pulsoria.list", bytesOf("/usr\n" + program_.string() + "\n"));
    update::Updater fromPackage(packaged);
    const UpdateStatus packagedOffer = checked(fromPackage);
    EXPECT_EQ(packagedOffer.state, update::kAvailable);
    EXPECT_FALSE(packagedOffer.installable);
}

TEST_F(UpdaterNet, InstallsPatchesAndWholeFilesAndSkipsCurrentOnes) {
    // The new program is the old one with one byte changed and 5000 bytes appended, which keeps
    // the patch small.
    const Bytes newProgram = [&] {
        Bytes bytes = oldProgram_;
        bytes.insert(bytes.end(), 5000, 'N');
        bytes[100] = 'x';
        return bytes;
    }();
    const Bytes data = someBytes(70000, 2), current = someBytes(5000, 3);
    // current.txt already holds the bytes the manifest lists, so it is never downloaded.
    writeBytes(install_.path() / "current.txt", current);
    const uint64_t programPacked = publisher_.putPacked("a/files/pulsoria.zst", newProgram);
    const uint64_t patchSize = publisher_.putPatch("a/patches/pulsoria.patch", oldProgram_, newProgram);
    const uint64_t dataPacked = publisher_.putPacked("a/files/data.zst", data);
    const uint64_t currentPacked = publisher_.putPacked("a/files/current.zst", current);
    // Guards the premise that the patch costs less to download than the whole package.
    ASSERT_LT(patchSize, programPacked);
    publisher_.publish(
        "a", manifestJson("1.8.0", {
                                       {"pulsoria", newProgram, "files/pulsoria.zst", programPacked, true,
                                        patchJson(hashOf(oldProgram_), "patches/pulsoria.patch", patchSize)},
                                       {"lib/data.bin", data, "files/data.zst", dataPacked, false, ""},
                                       {"current.txt", current, "files/current.zst", currentPacked, false, ""},
                                   }));
    server_ = publisher_.serve();

    const UpdateStatus status = checkAndInstall("a");
    EXPECT_EQ(status.state, update::kInstalled) << status.error;
    EXPECT_EQ(status.filesInstalled, 2);
    // Only the patch and the data package count toward the total; the program's whole package and
    // current.txt's package do not.
    EXPECT_EQ(status.bytesTotal, patchSize + dataPacked);
    EXPECT_EQ(status.bytesDone, status.bytesTotal);
    EXPECT_EQ(readBytes(program_), newProgram);
    EXPECT_EQ(readBytes(install_.path() / "lib/data.bin"), data);
    // The replaced program keeps mode 0755, and the new data file gets no owner execute bit.
    EXPECT_EQ(fs::status(program_).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(install_.path() / "lib/data.bin").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fileRequests("a"), 2);  // the patch and data, never the whole program or the current file
    EXPECT_EQ(updateLeftovers(install_.path()), std::vector<std::string>{});
}

TEST_F(UpdaterNet, BadPatchFallsBackToTheWholeFile) {
    Bytes newProgram = oldProgram_, otherProgram = oldProgram_;
    newProgram.insert(newProgram.begin(), 500, 'N');
    otherProgram.insert(otherProgram.begin(), 500, 'O');
    const uint64_t packed = publisher_.putPacked("b/p.zst", newProgram);
    // Starts from the installed file but leads to another result than the listed one.
    const uint64_t patchSize = publisher_.putPatch("b/p.patch", oldProgram_, otherProgram);
    publisher_.publish("b", manifestJson("1.8.0", {{"pulsoria", newProgram, "p.zst", packed, true,
                                                    patchJson(hashOf(oldProgram_), "p.patch", patchSize)}}));
    server_ = publisher_.serve();
    ASSERT_LT(patchSize, packed);

    const UpdateStatus status = checkAndInstall("b");
    EXPECT_EQ(status.state, update::kInstalled) << status.error;
    // The failed patch stays counted: the total is the patch plus the whole package fetched after
    // it.
    EXPECT_EQ(status.bytesTotal, patchSize + packed);
    EXPECT_EQ(status.bytesDone, patchSize + packed);
    EXPECT_EQ(readBytes(program_), newProgram);
}

TEST_F(UpdaterNet, NothingToDoStillEndsInstalledWithNoFiles) {
    const uint64_t packed = publisher_.putPacked("c/p.zst", oldProgram_);
    // The manifest lists exactly the installed bytes, so no target needs replacing and no file is
    // requested.
    publisher_.publish("c", manifestJson("1.8.0", {{"pulsoria", oldProgram_, "p.zst", packed, true, ""}}));
    server_ = publisher_.serve();
    const UpdateStatus status = checkAndInstall("c");
    EXPECT_EQ(status.state, update::kInstalled);
    EXPECT_EQ(status.filesInstalled, 0);
    EXPECT_EQ(status.bytesTotal, 0u);
    EXPECT_EQ(fileRequests("c"), 0);
}

TEST_F(UpdaterNet, InstallFailuresLeaveTheInstalledVersion) {
    const Bytes newProgram = someBytes(300000, 10), lib = someBytes(4000, 11);
    const uint64_t packed = publisher_.putPacked("d/p.zst", newProgram);
    const uint64_t libPacked = publisher_.putPacked("d/lib.zst", lib);  // each case serves copies of both
    const std::string absoluteHttp = "http://127.0.0.1:1/p.zst";
    struct Case {
        std::string folder;
        std::vector<ManifestFile> files;
        std::string error;  // exact, or a prefix ending in "…"
    };
    // Each case fails at a different step. 'dotdot' and an absolute http URL are refused as
    // invalid, while an absolute https URL is tried as given. A listed size one byte under the
    // real package size is too large. 'too-long' lists the 4000-byte lib content for a package
    // that unpacks to the 300000-byte program, and 'wrong-hash' lists other content of the right
    // size.
    const std::vector<Case> cases = {
        {"dotdot", {{"pulsoria", newProgram, "../d/p.zst", packed, true, ""}}, "pulsoria: Ungültige URL"},
        {"one-byte-over", {{"pulsoria", newProgram, "p.zst", packed - 1, true, ""}}, "pulsoria: Antwort zu groß"},
        {"absolute-http", {{"pulsoria", newProgram, absoluteHttp, packed, true, ""}}, "pulsoria: Ungültige URL"},
        {"https-as-is",
         {{"pulsoria", newProgram, "https://127.0.0.1:1/p.zst", packed, true, ""}},
         "pulsoria: Verbindung fehlgeschlagen…"},
        {"missing",
         {{"pulsoria", newProgram, "nothing.zst", packed, true, ""}},
         "pulsoria: Server antwortet mit HTTP 404"},
        {"too-long", {{"pulsoria", lib, "p.zst", packed, true, ""}}, "pulsoria: Update-Paket hat die falsche Größe"},
        {"wrong-hash",
         {{"pulsoria", someBytes(300000, 12), "p.zst", packed, true, ""}},
         "pulsoria: Prüfsumme stimmt nicht"},
        // The second target cannot be replaced (a folder is in its way): the first swap is undone.
        {"blocked",
         {{"pulsoria", newProgram, "p.zst", packed, true, ""}, {"plugins", lib, "lib.zst", libPacked, false, ""}},
         "kann plugins nicht ersetzen: Is a directory"},
    };
    for (const Case& c : cases) {
        // Each case folder gets its own copies, so a relative 'p.zst' or 'lib.zst' resolves inside
        // it.
        publisher_.putPacked("d/" + c.folder + "/p.zst", newProgram);
        publisher_.putPacked("d/" + c.folder + "/lib.zst", lib);
        publisher_.publish("d/" + c.folder, manifestJson("1.8.0", c.files));
    }
    // A non-empty folder named plugins stands in the way of the 'blocked' case's second target.
    fs::create_directories(install_.path() / "plugins" / "inside");
    server_ = publisher_.serve();

    for (const Case& c : cases) {
        // The program stays old after every case, so each next case again has something to
        // install.
        const UpdateStatus status = checkAndInstall("d/" + c.folder);
        EXPECT_EQ(status.state, update::kFailed) << c.folder;
        EXPECT_TRUE(status.installFailed) << c.folder;
        // '…' takes three bytes in UTF-8, so dropping the last three bytes leaves the prefix to
        // compare.
        if (c.error.ends_with("…"))
            EXPECT_TRUE(status.error.starts_with(c.error.substr(0, c.error.size() - 3)))
                << c.folder << ": " << status.error;
        else
            EXPECT_EQ(status.error, c.error) << c.folder;
        EXPECT_EQ(readBytes(program_), oldProgram_) << c.folder;
        EXPECT_EQ(updateLeftovers(install_.path()), std::vector<std::string>{}) << c.folder;
        // The blocking folder and its content survive the undone swap.
        EXPECT_TRUE(fs::is_directory(install_.path() / "plugins" / "inside"));
    }
}

TEST_F(UpdaterNet, AnOlderSignedManifestIsNotOfferedAgain) {
    // The package is never uploaded, because only checks run here.
    const std::vector<ManifestFile> files = {{"pulsoria", someBytes(100, 1), "p.zst", 20, true, ""}};
    publisher_.publish("new", manifestJson("1.8.0", files));
    publisher_.publish("old", manifestJson("1.7.0", files));
    server_ = publisher_.serve();

    // The same updater after a replay: it offered 1.8.0, so 1.7.0 is stale.
    update::UpdaterSetup first = setup("new");
    update::Updater updater(first);
    const UpdateStatus offered = checked(updater);
    ASSERT_EQ(offered.state, update::kAvailable);

    // The next start remembers the highest version offered (setting `update_seen`).
    update::Updater replayed(setup("old", offered.versionCode));
    // A seenVersion of 1.8.0's code makes the signed 1.7.0 manifest stale.
    EXPECT_EQ(checked(replayed).state, update::kUpToDate);
    update::Updater again(setup("new", offered.versionCode));
    EXPECT_EQ(checked(again).state, update::kAvailable);  // the same version is still offered
    // With no remembered version, 1.7.0 is offered.
    update::Updater fresh(setup("old"));
    EXPECT_EQ(checked(fresh).state, update::kAvailable);
}

TEST_F(UpdaterNet, UpdatesARealProgramByAZstdPatch) {
    const char* built = std::getenv("PULSORIA_PROGRAM");
    if (!built) GTEST_SKIP() << "this build has no program (ThreadSanitizer build)";
    const Bytes oldBinary = readBytes(built);
    writeBytes(program_, oldBinary);
    fs::permissions(program_, fs::perms(0755));
    Bytes newBinary = oldBinary;
    const std::string trailer = "appended by the next release";
    newBinary.insert(newBinary.end(), trailer.begin(), trailer.end());
    const uint64_t packed = publisher_.putPacked("r/p.zst", newBinary);
    const uint64_t patch = publisher_.putPatch("r/p.patch", oldBinary, newBinary);
    publisher_.publish("r", manifestJson("1.8.0", {{"pulsoria", newBinary, "p.zst", packed, true,
                                                    patchJson(hashOf(oldBinary), "p.patch", patch)}}));
    server_ = publisher_.serve();

    const UpdateStatus status = checkAndInstall("r");
    ASSERT_EQ(status.state, update::kInstalled) << status.error;
    // Only the patch is downloaded, not the whole package.
    EXPECT_EQ(status.bytesTotal, patch);
    EXPECT_EQ(readBytes(program_), newBinary);
    EXPECT_EQ(media::run({program_.string(), "--help"}), 2);
}

// The last line of `output` that starts with '{' (log lines go to standard error beside it).
std::string jsonLineOf(const std::string& output) {
    std::string found;
    size_t start = 0;
    // Walks line by line and keeps the last line that begins with '{': 'log\n{"a":1}\nmore' gives
    // '{"a":1}', and output without such a line gives an empty string.
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        // On an empty line, start points at its '\n' and not past the end, so the index is valid.
        if (output[start] == '{') found = output.substr(start, end - start);
        start = end + 1;
    }
    return found;
}

TEST_F(UpdaterNet, InspectToolChecksAndInstallsWithAStagingKey) {
    const char* inspect = std::getenv("PULSORIA_INSPECT");
    if (!inspect) GTEST_SKIP() << "this build has no tools (ThreadSanitizer build)";
    const Bytes newProgram = someBytes(1000, 4);
    const uint64_t packed = publisher_.putPacked("t/p.zst", newProgram);
    publisher_.publish("t", manifestJson("1.9.1", {{"pulsoria", newProgram, "p.zst", packed, true, ""}}));
    server_ = publisher_.serve();
    ::setenv("PULSORIA_UPDATE_URL", server_->url("/t/manifest.json").c_str(), 1);
    // sodium_bin2hex needs twice the key length plus one byte for the terminating zero; 65 bytes
    // fit a 32-byte key.
    char key[65];
    sodium_bin2hex(key, sizeof key, publisher_.publicKey().data(), publisher_.publicKey().size());
    const std::string dir = install_.path().string();

    std::string output;
    // A check only: state 3 is kAvailable, nothing is installed and the program stays untouched.
    EXPECT_EQ(media::run({inspect, "update", dir, "--key", key}, &output), 0);
    EXPECT_EQ(jsonLineOf(output),
              R"({"state":3,"version":"1.9.1","installable":true,"installFailed":false,"error":"","files":0})");
    EXPECT_EQ(readBytes(program_), oldProgram_);

    // The build's own key did not sign this manifest.
    EXPECT_EQ(media::run({inspect, "update", dir}, &output), 1);
    EXPECT_EQ(jsonLineOf(output), R"({"state":6,"version":"","installable":false,"installFailed":false,)"
                                  R"("error":"Signatur des Manifests ist ungültig","files":0})");

    // With --install the tool ends in state 5 (installed) with one file replaced.
    EXPECT_EQ(media::run({inspect, "update", dir, "--install", "--key", key}, &output), 0);
    EXPECT_EQ(jsonLineOf(output),
              R"({"state":5,"version":"1.9.1","installable":true,"installFailed":false,"error":"","files":1})");
    EXPECT_EQ(readBytes(program_), newProgram);
    // A two-digit key is refused with exit code 1.
    EXPECT_EQ(media::run({inspect, "update", dir, "--key", "12"}, &output), 1);
    ::unsetenv("PULSORIA_UPDATE_URL");
}

TEST(UpdaterRestart, StartsTheProgramWithOnlyTheStandardDescriptors) {
    TempDir dir;
    const fs::path record = dir.path() / "record.txt";
    const fs::path standIn = dir.path() / "pulsoria";
    std::ofstream(standIn)
        << "#!/usr/bin/python3\n"
           "import os, sys\n"
           "fds = []\n"
           "for fd in range(1024):\n"
           "    try:\n"
           "        os.fstat(fd)\n"
           "        fds.append(str(fd))\n"
           "    except OSError:\n"
           "        pass\n"
           "with open(sys.argv[0] + '.tmp', 'w') as f:\n"
           "    f.write(' '.join(sys.argv[1:]) + '\\n' + os.getcwd() + '\\n' + ' '.join(fds) + '\\n')\n"
           "os.rename(sys.argv[0] + '.tmp', '" +
               record.string() + "')\n";
    fs::permissions(standIn, fs::perms(0755));
    // A descriptor without close-on-exec that the new instance must not inherit.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    EXPECT_TRUE(update::restartAfterUpdate(standIn));
    ::close(leaked);
    // Polls every 20 ms for up to 10 s, since the new instance runs on its own.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // fs::canonical matches os.getcwd(), which reports the resolved path when the temporary folder
    // lies behind a symlink. Expected: the --after-update argument, the program's folder as
    // working directory, and only descriptors 0, 1 and 2.
    EXPECT_EQ(media::readFile(record), "--after-update\n" + fs::canonical(dir.path()).string() + "\n0 1 2\n");

    // A program file that does not exist makes the restart report false.
    EXPECT_FALSE(update::restartAfterUpdate(dir.path() / "missing"));
}

TEST(UpdaterCancel, DestroyingTheUpdaterEndsAHangingCheckQuickly) {
    ASSERT_EQ(http::initialize(), "");
    // The manifest route never answers, so the check hangs in kChecking.
    FixtureServer server(R"({"routes":{"/m.json":{"silent":true}}})");
    update::UpdaterSetup setup;
    setup.manifestUrl = server.url("/m.json");
    const auto start = std::chrono::steady_clock::now();
    {
        update::Updater updater(setup);
        updater.check();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(updater.statusSnapshot().state, update::kChecking);
    }
    // Leaving the scope destroys the updater; the whole block may take at most 500 ms beyond the
    // 200 ms wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200 + 500));
}

}  // namespace

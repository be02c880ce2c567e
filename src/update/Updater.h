// Self-update: once a day (and on request) fetches the signed manifest, offers a newer version,
// and on the user's word installs it into the running program's folder, file by file as a zstd
// patch or whole, staged beside the targets and swapped in with backups and a journal.
// The frame loop owns the Updater and reads statusSnapshot(); one worker thread does the work.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "update/Crypto.h"
#include "update/Manifest.h"

namespace update {

namespace fs = std::filesystem;

enum UpdateState : int {
    kNotChecked = 0,
    kChecking = 1,
    kUpToDate = 2,
    kAvailable = 3,
    kInstalling = 4,
    kInstalled = 5,  // restart pending
    kFailed = 6,
};

constexpr const char* kPlatformName = "linux-x64";
constexpr const char* kProgramFileName = "pulsoria";

struct UpdateStatus {
    int state = kNotChecked;
    bool installable = false;              // this copy can replace itself
    bool installFailed = false;            // the last failure happened while installing, not checking
    std::string version, date, changelog;  // from the manifest, as received
    int versionCode = 0;                   // the offered version in the settings form, 0 when none
    std::string downloadPage;
    uint64_t bytesTotal = 0, bytesDone = 0;  // install progress
    int filesInstalled = 0;                  // files swapped by the last install
    std::string error;                       // the last error text
};

// Test-only: called on the worker at "download" (each received chunk), "staged" (all files
// staged), "swapped" (after the n-th swap, n in `index`) and "committed" (the journal marks the
// swap complete); a test process stops itself there.
using InstallProbe = std::function<void(std::string_view point, int index)>;

struct UpdaterSetup {
    std::string manifestUrl;  // the build's server, or PULSORIA_UPDATE_URL
    fs::path programFile;     // the running program file
    PublicKey publicKey{};    // the build's key
    int seenVersion = 0;      // highest version offered before (settings form); lower ones are replays
    InstallProbe probe;
    // dpkg's file lists: a program file a package installed is left to the package manager.
    fs::path packageDatabase = "/var/lib/dpkg/info";
};

// The build's server and key, the running program file and PULSORIA_UPDATE_URL when set.
UpdaterSetup defaultUpdaterSetup();
// Build setting: the update server's manifest URL.
std::string builtInManifestUrl();
// Build setting: the product's web page, the last fallback for the download page.
std::string productPage();

class Updater {
public:
    explicit Updater(UpdaterSetup setup = defaultUpdaterSetup());
    // Cancels a running check or install (a connect or name lookup ends within 0.5 s) and joins.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Starts a check on the worker; ignored while checking, installing or installed.
    void check();
    // Installs the offered version; acts only in state 3 when installable.
    void install();
    UpdateStatus statusSnapshot() const;
    // The highest version offered so far (settings form), to be kept as `update_seen`.
    int seenVersion() const;
    // The folder of the program file; empty when it cannot be determined.
    fs::path installDir() const { return installDir_; }
    // Blocks until the worker's current task ended (tools and tests).
    void wait();

private:
    void startWorker(std::function<void()> task);
    void runCheck();
    void runInstall(Manifest manifest);
    void fail(const std::string& text, bool installFailed);
    void addProgress(uint64_t bytes);
    void addTotal(uint64_t bytes);

    // immutable after construction
    const std::string manifestUrl_;
    const fs::path programFile_;
    const fs::path installDir_;
    const PublicKey publicKey_;
    const InstallProbe probe_;
    const fs::path packageDatabase_;

    mutable std::mutex mutex_;
    UpdateStatus status_;                       // guarded by mutex_
    std::shared_ptr<const Manifest> manifest_;  // guarded by mutex_; held after a successful check
    int seenVersion_ = 0;                       // guarded by mutex_

    std::atomic<bool> cancel_{false};
    std::thread worker_;  // touched by the owner's thread only
};

// Starts `programFile` (default: the running one) with "--after-update" from its folder, with
// no inherited descriptor beyond 0–2. False (logged) when it cannot be started.
bool restartAfterUpdate(const fs::path& programFile = {});

// At a normal start, before the Updater exists: cleans the running program's folder (see
// removeLeftovers(dir) in "update/InstallFolder.h").
void removeLeftovers();

}  // namespace update

// The updater's worker: the check (signature first, then the manifest) and the install (work
// list, fetch with patch fallback, staging, swap).
#include "update/Updater.h"

#include <cstdlib>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SelfUpdatePolicy.h"
#include "update/Download.h"
#include "update/InstallFolder.h"
#include "update/InstallPlan.h"
#include "update/Unpack.h"
#include "update/Version.h"

namespace update {

namespace {

// Download limits: 1 MiB for the manifest text and 1 KiB for its signature.
constexpr uint64_t kManifestLimit = 1048576;
constexpr uint64_t kSignatureLimit = 1024;

std::string textOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Empty when the program path is empty or has no parent; runInstall then refuses to install. The
// loop drops any trailing separator left by parent_path and stops at a root, which has no relative
// part.
fs::path folderOf(const fs::path& programFile) {
    if (programFile.empty() || !programFile.has_parent_path()) return {};
    fs::path dir = programFile.parent_path();
    while (dir.has_relative_path() && dir.filename().empty()) dir = dir.parent_path();
    return dir;
}

}  // namespace

std::string builtInManifestUrl() {
    return std::string(PULSORIA_UPDATE_BASE) + "/pulsoria/update/manifest.json";
}

std::string productPage() {
    return PULSORIA_PRODUCT_PAGE;
}

// A non-empty override variable replaces the built-in manifest address; an empty value is ignored.
UpdaterSetup defaultUpdaterSetup() {
    UpdaterSetup setup;
    const char* override = std::getenv("PULSORIA_UPDATE_URL");
    setup.manifestUrl = override && *override ? override : builtInManifestUrl();
    setup.programFile = executablePath();
    parsePublicKey(PULSORIA_UPDATE_KEY, setup.publicKey);
    return setup;
}

// The install folder is derived from the program file here, so both always name the same copy.
Updater::Updater(UpdaterSetup setup)
    : manifestUrl_(std::move(setup.manifestUrl)),
      programFile_(std::move(setup.programFile)),
      installDir_(folderOf(programFile_)),
      publicKey_(setup.publicKey),
      probe_(std::move(setup.probe)),
      packageDatabase_(std::move(setup.packageDatabase)),
      seenVersion_(setup.seenVersion) {
    initCrypto();
}

// cancel_ is set first so that a running download stops, then the worker is joined so it never
// outlives the members it uses.
Updater::~Updater() {
    cancel_.store(true);
    if (worker_.joinable()) worker_.join();
}

void Updater::startWorker(std::function<void()> task) {
    if (worker_.joinable()) worker_.join();  // the previous task has finished: its state said so
    worker_ = std::thread(std::move(task));
}

void Updater::wait() {
    if (worker_.joinable()) worker_.join();
}

// Refused while a check or install runs, and after an install. Failed, available or up-to-date
// states may check again. The state is set under the lock before the thread starts, so a second
// call already sees kChecking.
void Updater::check() {
    {
        std::lock_guard lock(mutex_);
        if (status_.state == kChecking || status_.state == kInstalling || status_.state == kInstalled) return;
        status_.state = kChecking;
        status_.error.clear();
    }
    startWorker([this] { runCheck(); });
}

// Proceeds only from kAvailable with an installable result and a kept manifest. The shared_ptr
// copy keeps the manifest alive for the worker even if manifest_ is replaced or reset later.
void Updater::install() {
    std::shared_ptr<const Manifest> manifest;
    {
        std::lock_guard lock(mutex_);
        if (status_.state != kAvailable || !status_.installable || !manifest_) return;
        status_.state = kInstalling;
        status_.installFailed = false;
        // The counters restart here. During the install, bytesTotal may still grow when a patch
        // falls back to the whole file.
        status_.bytesTotal = status_.bytesDone = 0;
        status_.filesInstalled = 0;
        status_.error.clear();
        manifest = manifest_;
    }
    startWorker([this, manifest] { runInstall(*manifest); });
}

// Returns a copy, so the caller reads a consistent set of fields without holding the lock.
UpdateStatus Updater::statusSnapshot() const {
    std::lock_guard lock(mutex_);
    return status_;
}

int Updater::seenVersion() const {
    std::lock_guard lock(mutex_);
    return seenVersion_;
}

// A failed check drops the kept manifest, so install() cannot start from it. A failed install
// keeps it.
void Updater::fail(const std::string& text, bool installFailed) {
    logWarn("Update: {}", text);
    std::lock_guard lock(mutex_);
    status_.state = kFailed;
    status_.installFailed = installFailed;
    status_.error = text;
    if (!installFailed) manifest_.reset();
}

void Updater::addProgress(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    status_.bytesDone += bytes;
}

void Updater::addTotal(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    status_.bytesTotal += bytes;
}

void removeLeftovers() {
    // Cleans the folder of the running executable, which may differ from an Updater's configured
    // program file.
    removeLeftovers(folderOf(executablePath()));
}

// ---- check ----

void Updater::runCheck() {
    // The signature is fetched and verified before parsing, so parseManifest only ever sees text
    // that passed verification.
    std::vector<uint8_t> manifestBytes, signature;
    if (std::string error = download(manifestUrl_, kManifestLimit, manifestBytes, cancel_); !error.empty())
        return fail("Manifest nicht erreichbar: " + error, false);
    if (std::string error = download(manifestUrl_ + ".sig", kSignatureLimit, signature, cancel_); !error.empty())
        return fail("Signatur nicht erreichbar: " + error, false);
    const std::string manifestText = textOf(manifestBytes);
    if (!verifyManifestSignature(manifestText, textOf(signature), publicKey_))
        return fail("Signatur des Manifests ist ungültig", false);
    ManifestResult parsed = parseManifest(manifestText);
    if (!parsed.error.empty()) return fail("Manifest unbrauchbar: " + parsed.error, false);

    const Manifest& manifest = parsed.manifest;
    const Platform* platform = manifest.platform(kPlatformName);
    const std::optional<Version> offered = parseVersion(manifest.version);
    // An unparsable version gets code 0; `newer` is false in that case anyway.
    const int offeredCode = offered ? encodeVersion(*offered) : 0;
    int seen = 0;
    {
        std::lock_guard lock(mutex_);
        seen = seenVersion_;
    }
    // An older signed manifest stays valid forever; one below a version already offered is a replay.
    const bool newer = offered && currentVersion() < *offered && offeredCode >= seen;
    // A newer release without files for this platform is reported as up to date.
    const bool available = newer && platform && !platform->files.empty();
    std::string page;
    bool installable = false;
    if (available) {
        page = chooseDownloadPage(manifest, platform, productPage());
        // Installable requires a replaceable program file and no self-update blocker; otherwise
        // the user only gets the download page.
        installable = canReplaceProgram(installDir_, programFile_);
        // Read on the worker: dpkg's lists take a moment, and a packaged copy updates through its package.
        if (const std::string blocker = installable ? selfUpdateBlocker(programFile_, packageDatabase_) : "";
            !blocker.empty()) {
            installable = false;
            logInfo("Update: nicht selbst installierbar, {}", blocker);
        }
        logInfo("Update: Version {} verfügbar{}", manifest.version, installable ? "" : " (nur manuell installierbar)");
    } else if (offered && offeredCode < seen && currentVersion() < *offered) {
        logWarn("Update: Manifest mit älterer Version {} abgelehnt", manifest.version);
    }

    std::lock_guard lock(mutex_);
    // The manifest is kept even when up to date, but install() still requires kAvailable.
    manifest_ = std::make_shared<const Manifest>(std::move(parsed.manifest));
    status_.state = available ? kAvailable : kUpToDate;
    status_.installable = installable;
    status_.installFailed = false;
    status_.version = manifest_->version;
    status_.versionCode = available ? offeredCode : 0;
    status_.date = manifest_->date;
    status_.changelog = manifest_->changelog;
    status_.downloadPage = page;
    // seenVersion_ only rises, and only when a release is offered, so later checks refuse older
    // signed manifests.
    if (available) seenVersion_ = std::max(seenVersion_, offeredCode);
}

// ---- install ----

void Updater::runInstall(Manifest manifest) {
    // Runs on the worker with its own copy of the manifest.
    const Platform* platform = manifest.platform(kPlatformName);
    if (!platform || installDir_.empty()) return fail("keine Dateien für diese Plattform", true);

    std::vector<std::string> installed;
    // The installed hashes are collected in the same order as the files, as planWork expects.
    for (const FileEntry& file : platform->files) installed.push_back(sha512OfFile(installDir_ / file.path));
    const std::vector<WorkItem> work = planWork(platform->files, installed);
    // The total counts only the planned downloads; a patch fallback adds the packed size later.
    addTotal(totalBytes(work));

    const ProgressCallback progress = [this](size_t bytes) {
        addProgress(bytes);
        if (probe_) probe_("download", 0);
    };
    std::vector<StagedFile> staged;
    for (const WorkItem& item : work) {
        const FileEntry& file = item.entry;
        const fs::path target = installDir_ / file.path;
        std::vector<uint8_t> result;
        bool done = false;
        std::string error;
        if (item.usePatch) {
            std::vector<uint8_t> patch, oldFile;
            // The item's size doubles as the download limit.
            error = download(resolveFileUrl(manifestUrl_, item.url), item.size, patch, cancel_, progress);
            // The old file is read with the same 256 MiB cap that bounds unpacking.
            if (error.empty()) error = readWholeFile(target, kMaxUnpackedBytes, oldFile);
            if (error.empty()) error = unpackFrame(patch, oldFile, file.size, result);
            // Both the length and the hash are checked against the manifest entry.
            if (error.empty() && (result.size() != file.size || sha512Hex(result) != file.sha512))
                error = "Prüfsumme nach dem Patch stimmt nicht";
            done = error.empty();
            // A patch failure that is not a cancel falls back to the whole file. If the total was
            // 200 for the patch, adding a packed size of 5000 makes it 5200, and the patch bytes
            // already counted stay counted as done.
            if (!done && !cancel_.load()) {
                logWarn("Update: Patch für {} unbrauchbar ({}), lade die ganze Datei", file.path, error);
                addTotal(file.packed);
                error.clear();
            }
        }
        if (!done && !cancel_.load()) {
            std::vector<uint8_t> packed;
            error = download(resolveFileUrl(manifestUrl_, file.url), file.packed, packed, cancel_, progress);
            if (error.empty()) error = unpackFrame(packed, {}, file.size, result);
            if (error.empty() && (result.size() != file.size || sha512Hex(result) != file.sha512))
                error = "Prüfsumme stimmt nicht";
        }
        // A cancel overrides any other outcome, so the error names the cancel.
        if (cancel_.load()) error = "abgebrochen";
        if (!error.empty()) {
            // Any failure deletes the files staged so far; only staged copies were written, so the
            // installed files are unchanged.
            deleteStaged(staged);
            return fail(file.path + ": " + error, true);
        }
        // The staged copy sits next to its target, named by adding kStagedSuffix to the target's
        // path.
        fs::path stagedPath = target;
        stagedPath += kStagedSuffix;
        if (!writeStagedFile(stagedPath, result, file.exec)) {
            // The failed path is recorded before cleanup so that a partly written file is deleted
            // too.
            staged.push_back({target, stagedPath});
            deleteStaged(staged);
            return fail("kann nicht schreiben: " + stagedPath.string(), true);
        }
        staged.push_back({target, stagedPath});
    }
    if (probe_) probe_("staged", int(staged.size()));

    const SwapObserver observer = [this](std::string_view point, int index) {
        if (probe_) probe_(point, index);
    };
    // The swap starts only after every file is staged, and its error is reported as an install
    // failure.
    if (std::string error = swapIntoPlace(installDir_, staged, observer); !error.empty()) return fail(error, true);
    // No registry entry on this platform: the package manager or the user's folder is the record.
    logInfo("Update auf {} installiert ({} Dateien)", manifest.version, staged.size());
    // kInstalled blocks any further check() and install() calls.
    std::lock_guard lock(mutex_);
    status_.state = kInstalled;
    status_.filesInstalled = int(staged.size());
}

}  // namespace update

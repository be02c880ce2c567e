// Entry point: parse the command line, keep one interactive instance per user, run App.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/LaunchOptions.h"
#include "platform/InstanceLock.h"
#include "platform/TerminationSignal.h"

namespace {

// The files a later start hands to the running instance, made absolute: that instance has
// another working folder.
std::vector<std::string> handOverPaths(const LaunchOptions& options) {
    std::vector<std::string> paths = options.playPaths;
    paths.insert(paths.end(), options.openedPaths.begin(), options.openedPaths.end());
    std::vector<std::string> absolute;
    for (const std::string& path : paths) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(path, error);
        absolute.push_back(error ? path : full.lexically_normal().string());
    }
    return absolute;
}

}  // namespace

int main(int argc, char** argv) {
    LaunchOptions options;
    if (!parseCommandLine(argc, argv, options)) {
        const std::string usage = usageText();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        std::fflush(stdout);
        return 2;
    }
    if (options.version) {
        std::fputs("Pulsoria " PULSORIA_VERSION "\n", stdout);
        return 0;
    }

    // From here on SIGINT/SIGTERM end the program in order, also while it waits for an old instance.
    installTerminationHandler();

    // Held for the life of the process. Capture and export runs start beside an open window: they
    // take the lock only when it is free, and without it they write nothing to the data folder.
    auto instance = std::make_unique<InstanceLock>();
    if (options.skipsSingleInstance()) {
        if (!instance->tryAcquire(instanceLockFolder())) instance.reset();
    } else {
        auto deadline = std::chrono::steady_clock::now();
        if (options.afterUpdate) deadline += std::chrono::seconds(20);
        const auto outcome =
            instance->acquire(instanceLockFolder(), deadline, terminationRequested, handOverPaths(options));
        // Another instance came to the front and took the files (when it answered), or a signal
        // ended the wait for it: this start ends quietly.
        if (outcome != InstanceLock::Outcome::First) return 0;
    }

    App app(std::move(options), instance.get());
    return app.run();
}

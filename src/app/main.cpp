// Entry point: parse the command line, keep one interactive instance per user, run App.
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/App.h"
#include "app/LaunchOptions.h"
#include "platform/InstanceLock.h"
#include "platform/Log.h"
#include "platform/TerminationSignal.h"

int main(int argc, char** argv) {
    LaunchOptions options;
    if (!parseCommandLine(argc, argv, options)) {
        const std::string_view usage = usageText();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        std::fflush(stdout);
        return 2;
    }

    // From here on SIGINT/SIGTERM end the program in order, also while it waits for an old instance.
    installTerminationHandler();

    // Held for the life of the process; capture and export runs may run beside an open window.
    std::unique_ptr<InstanceLock> instance;
    if (!options.skipsSingleInstance()) {
        instance = std::make_unique<InstanceLock>();
        auto deadline = std::chrono::steady_clock::now();
        if (options.afterUpdate) deadline += std::chrono::seconds(20);
        const auto outcome = instance->acquire(instanceLockFolder(), deadline);
        if (outcome != InstanceLock::Outcome::First) {
            // The running instance comes to the front (when it answered); this start ends quietly.
            return 0;
        }
    }

    App app(std::move(options), instance.get());
    return app.run();
}

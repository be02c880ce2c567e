// pulsoria-inspect update: runs the program's own updater for a copied program folder against
// PULSORIA_UPDATE_URL, so a publisher can check a staged release before it goes out.
#include <cstdio>

#include "Commands.h"
#include "JsonOutput.h"
#include "net/Http.h"
#include "update/Updater.h"

int runUpdate(const Args& args) {
    if (args.empty()) return 2;
    update::UpdaterSetup setup = update::defaultUpdaterSetup();
    setup.programFile = std::filesystem::path(args[0]) / update::kProgramFileName;
    bool install = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--install") {
            install = true;
        } else if (args[i] == "--key" && i + 1 < args.size()) {
            // A staging key for this run only; the program itself never takes a key from outside.
            if (!update::parsePublicKey(args[++i], setup.publicKey)) return fail("--key braucht 64 Hex-Ziffern");
        } else {
            return 2;
        }
    }
    if (const std::string error = http::initialize(); !error.empty()) return fail(error);
    update::UpdateStatus status;
    {
        update::Updater updater(setup);
        updater.check();
        updater.wait();
        if (install && updater.statusSnapshot().state == update::kAvailable) {
            updater.install();
            updater.wait();
        }
        status = updater.statusSnapshot();
    }
    http::shutdown();
    std::puts(JsonLine()
                  .add("state", status.state)
                  .add("version", status.version)
                  .add("installable", status.installable)
                  .add("installFailed", status.installFailed)
                  .add("error", status.error)
                  .add("files", status.filesInstalled)
                  .str()
                  .c_str());
    return status.state == update::kFailed ? 1 : 0;
}

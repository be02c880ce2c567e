// Starts the updated program with "--after-update" through posix_spawn, from its folder and
// with only the standard descriptors; the new instance waits for this one to end.
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "update/Updater.h"

extern char** environ;

namespace update {

bool restartAfterUpdate(const fs::path& programFile) {
    const fs::path program = programFile.empty() ? executablePath() : programFile;
    const fs::path folder = program.parent_path();
    if (program.empty() || folder.empty()) {
        logWarn("Neustart nach dem Update fehlgeschlagen (Fehler {})", ENOENT);
        return false;
    }
    std::string path = program.string();
    std::string flag = "--after-update";
    char* argv[] = {path.data(), flag.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int error = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    if (error == 0) error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        logWarn("Neustart nach dem Update fehlgeschlagen (Fehler {})", error);
        return false;
    }
    // The child is not waited for: it outlives this process, which ends right after.
    return true;
}

}  // namespace update

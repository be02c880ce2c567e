// xdg-open for download pages through posix_spawnp, reaped with WNOHANG.
#include <sys/wait.h>

#include <algorithm>

#include <spawn.h>

#include "platform/Log.h"
#include "update/PageOpener.h"

// The parent's environment is handed to each spawned helper unchanged.
extern char** environ;

namespace update {

bool isOpenableUrl(const std::string& url) {
    return url.rfind("https://", 0) == 0 && url.size() > 8;
}

PageOpener::~PageOpener() {
    reapFinished();
}

void PageOpener::reapFinished() {
    // With WNOHANG, waitpid returns 0 for a child that is still running. Only children for which
    // it returns non-zero leave the list, and the call never blocks.
    std::erase_if(running_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool PageOpener::open(const std::string& url) {
    reapFinished();
    if (!isOpenableUrl(url)) {
        logWarn("URL abgelehnt (nur https erlaubt)");
        return false;
    }
    std::string program = "xdg-open", address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors from 3 upward are closed in the child, so xdg-open inherits only stdin, stdout
    // and stderr.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        logWarn("Downloadseite konnte nicht geöffnet werden (Fehler {})", error);
        return false;
    }
    // The pid is kept so that a later open() or the destructor can reap it.
    running_.push_back(pid);
    return true;
}

}  // namespace update

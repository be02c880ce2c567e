// runProgramAndWait with posix_spawnp; the child closes every inherited descriptor above 2.
#include <sys/wait.h>

#include <cerrno>

#include <spawn.h>
#include <unistd.h>

#include "platform/Process.h"

extern char** environ;

int runProgramAndWait(std::vector<std::string> args) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Libraries (the sound server, the display, decoders) may hold descriptors without
    // close-on-exec; none of them belongs in the child.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

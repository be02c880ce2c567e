// A phone remote serving "/api/state" for the HTTP benchmark: a snapshot of a playing track with
// twenty queued titles, on the given port, until standard input closes.
// Usage: remote_state_server PORT KEY
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "remote/RemoteControl.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: remote_state_server PORT KEY\n");
        return 2;
    }
    RemoteControl remote("<html></html>", {});
    RemoteConfig config;
    config.enabled = true;
    config.port = uint16_t(std::atoi(argv[1]));
    config.key = argv[2];
    remote.configure(config);
    if (!remote.serverRunning() || remote.port() != config.port) return 1;
    RemoteSnapshot snapshot;
    snapshot.title = "A Fairly Long Song Title (Extended Mix)";
    snapshot.artist = "Some Artist feat. Another Artist";
    snapshot.album = "The Album";
    snapshot.playing = true;
    snapshot.position = 83.25;
    snapshot.duration = 241.5;
    snapshot.volume = 0.8;
    snapshot.mode = "Neon-Spektrum";
    snapshot.coverKey = "01 track.mp339";
    for (int i = 0; i < 20; ++i)
        snapshot.queue.push_back({"Queued Title Number " + std::to_string(i), "Queued Artist", "/music/q.mp3"});
    remote.updateSnapshot(snapshot);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

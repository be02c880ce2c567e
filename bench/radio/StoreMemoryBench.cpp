// The time machine's store memory: 30 minutes of a station at 128 kbit/s (about 28 MiB, all kept)
// and at 320 kbit/s (held at the 48-MiB limit, 21 minutes), appended in network-sized pieces with
// a title every 3 minutes. Prints the resident growth and its overhead over the stored bytes.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "radio/StreamStore.h"

namespace {

long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

void measure(int kbps) {
    const long before = residentKiB();
    {
        StreamStore store;
        const double bytesPerSecond = kbps * 125.0;
        const std::string piece(4096, '\x55');
        const uint64_t total = uint64_t(30 * 60 * bytesPerSecond);
        for (uint64_t sent = 0; sent < total; sent += piece.size()) {
            store.append(piece);
            if (sent % uint64_t(180 * bytesPerSecond) < piece.size()) store.addTitle("Titel " + std::to_string(sent));
        }
        const double stored = double(store.liveEnd() - store.oldest());
        const double grown = double(residentKiB() - before) * 1024;
        std::printf("store %d kbit/s 30 min: %.1f MiB stored (%.1f min), %.1f MiB resident, overhead %.2f %%\n", kbps,
                    stored / 1048576, stored / bytesPerSecond / 60, grown / 1048576, (grown / stored - 1) * 100);
    }
}

}  // namespace

int main() {
    // Each rate in a fresh process: memory freed by one run would hide the next one's growth.
    for (const int kbps : {128, 320}) {
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            measure(kbps);
            std::fflush(stdout);
            ::_exit(0);
        }
        ::waitpid(pid, nullptr, 0);
    }
    return 0;
}

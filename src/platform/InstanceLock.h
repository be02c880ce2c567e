// One interactive Pulsoria per user: an exclusive lock on a file in the runtime folder, and a
// local socket beside it through which a second start asks the running one to come to the front.
#pragma once

#include <chrono>
#include <filesystem>

class InstanceLock {
public:
    enum class Outcome {
        First,              // this process holds the lock for its whole life
        OtherActivated,     // another instance runs and was asked to show itself
        OtherUnreachable,   // another instance holds the lock but did not answer (it may be closing)
    };

    // Tries to take the lock in `folder`; keeps trying every 200 ms until `deadline` (a normal
    // start tries exactly once). When another instance holds it, sends it "activate".
    Outcome acquire(const std::filesystem::path& folder, std::chrono::steady_clock::time_point deadline);

    // True once for every "activate" a later start sent since the last call. Never blocks.
    bool activationRequested();

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::filesystem::path socketPath_;
};

// $XDG_RUNTIME_DIR, else the data folder.
std::filesystem::path instanceLockFolder();

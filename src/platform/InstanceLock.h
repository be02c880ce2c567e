// One interactive Pulsoria per user: an exclusive lock on a file in the runtime folder, and a
// local socket beside it through which a second start asks the running one to come to the front.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>

class InstanceLock {
public:
    enum class Outcome {
        First,             // this process holds the lock for its whole life
        OtherActivated,    // another instance runs and was asked to show itself
        OtherUnreachable,  // another instance holds the lock but did not answer (it may be closing)
        Interrupted,       // `stopWaiting` ended the wait before the lock came free
    };

    // Tries to take the lock in `folder`; keeps trying every 200 ms until `deadline` (a normal
    // start tries exactly once) unless `stopWaiting` (may be empty) returns true first. When
    // another instance holds it at the deadline, sends it "activate".
    Outcome acquire(const std::filesystem::path& folder, std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& stopWaiting = {});

    // Takes the lock once if it is free, without waiting and without contacting a running
    // instance (capture runs beside an open window). True when this process now holds it.
    bool tryAcquire(const std::filesystem::path& folder);

    // True once for every "activate" a later start sent since the last call. Never blocks: a
    // client that connected but has not written yet is kept and read again in a later call.
    bool activationRequested();

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    enum class LockResult { Taken, Held, Failed };
    LockResult lockOnce(const std::filesystem::path& folder);
    void listenForActivation();

    // A connection whose word has not arrived yet; dropped when its deadline passes.
    struct PendingClient {
        int fd = -1;
        std::chrono::steady_clock::time_point deadline;
        std::array<char, 16> word{};
        size_t length = 0;
    };

    int lockFd_ = -1;
    int listenFd_ = -1;
    std::filesystem::path socketPath_;
    std::array<PendingClient, 4> pending_;  // frame thread only
};

// $XDG_RUNTIME_DIR, else the data folder.
std::filesystem::path instanceLockFolder();

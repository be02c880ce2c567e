// One interactive Pulsoria per user: an exclusive lock on a file in the runtime folder, and a
// local socket beside it through which a second start asks the running one to come to the front
// and hands over the files it was given.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
    // another instance holds it at the deadline, sends it "activate", or `handOver` (absolute
    // paths) when there are any.
    Outcome acquire(const std::filesystem::path& folder, std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& stopWaiting = {}, const std::vector<std::string>& handOver = {});

    // Takes the lock once if it is free, without waiting and without contacting a running
    // instance (capture runs beside an open window). True when this process now holds it.
    bool tryAcquire(const std::filesystem::path& folder);

    // True once for every "activate" or path list a later start sent since the last call. Never
    // blocks: a client that connected but has not written all yet is kept and read again in a
    // later call. Messages from another user id are ignored and logged.
    bool activationRequested();
    // The paths later starts handed over, collected by activationRequested() since the last call.
    std::vector<std::string> takeHandedPaths();

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    enum class LockResult { Taken, Held, Failed };
    LockResult lockOnce(const std::filesystem::path& folder);
    void listenForActivation();

    // A connection whose message has not arrived whole yet; dropped when its deadline passes.
    struct PendingClient {
        int fd = -1;
        std::chrono::steady_clock::time_point deadline;
        std::string received;  // bounded by the message limits
    };
    void acceptClients(std::chrono::steady_clock::time_point now);
    // Reads what the client has sent; true when it is finished with (answered or dropped).
    bool readClient(PendingClient& client, bool& requested);

    int lockFd_ = -1;
    int listenFd_ = -1;
    std::filesystem::path socketPath_;
    std::array<PendingClient, 4> pending_;  // frame thread only
    std::vector<std::string> handedPaths_;  // frame thread only
};

// $XDG_RUNTIME_DIR, else the data folder.
std::filesystem::path instanceLockFolder();

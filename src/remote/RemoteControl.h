// The phone remote: owns the HTTP server and answers the page and the JSON API from a snapshot
// that the frame loop hands in, queues the phones' commands for the frame loop, and keeps the
// guests' wishes in party mode. It never touches the player: commands take effect only where
// the frame loop executes them. Created after MediaController and destroyed before it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/LibraryTrack.h"
#include "remote/HttpServer.h"
#include "remote/LibrarySearch.h"
#include "remote/RemoteTypes.h"
#include "remote/TrackIds.h"

// How the remote reaches the music library; any thread may call these.
struct RemoteLibraryAccess {
    std::function<TrackSnapshot()> snapshot;                             // the library's current list
    std::function<bool(const std::filesystem::path&)> isKaraoke;         // the track has synced lyrics
    std::function<std::string(const std::filesystem::path&)> readCover;  // embedded picture bytes
};

class RemoteControl {
public:
    inline static constexpr size_t kMaxWishes = 500;
    inline static constexpr size_t kMaxCommands = 64;
    inline static constexpr size_t kMaxClients = 32;
    inline static constexpr double kSnapshotInterval = 0.3;
    inline static constexpr double kWishGraceSeconds = 8.0;
    inline static constexpr double kConnectedSeconds = 15.0;
    static constexpr std::string_view kAccessDenied =
        "Pulsoria: Bitte den QR-Code in Pulsoria scannen. / Please scan the QR code in Pulsoria.";

    // `page` is the phone page (HTML); `clock` gives steady seconds (empty: the steady clock).
    RemoteControl(std::string page, RemoteLibraryAccess library, std::function<double()> clock = {});
    // Joins the server thread before anything it reads goes away.
    ~RemoteControl();
    RemoteControl(const RemoteControl&) = delete;
    RemoteControl& operator=(const RemoteControl&) = delete;

    // ---- frame loop ----
    // Every frame: stores the flags; takes a valid key or keeps (or draws) one; starts, stops or
    // restarts the server when enabled or the port changed.
    void configure(const RemoteConfig& config);
    // The key in use; the frame loop copies it into the settings when they differ.
    std::string key() const;
    bool snapshotDue() const;
    // Replaces the snapshot and drops wishes older than 8 s whose track left the queue.
    void updateSnapshot(RemoteSnapshot snapshot);
    std::vector<RemoteCommand> takeCommands();

    // ---- settings page and overlays ----
    bool serverRunning() const { return server_.running(); }
    bool serverFailed() const;  // enabled, but no port was free
    uint16_t port() const { return server_.port(); }
    // "http://" + address + ":" + port + "/?k=" + key for every LAN address; empty while stopped.
    std::vector<std::string> qrUrls() const;
    // Phones seen within 15 s, relay entries not counted.
    int connectedCount() const;

    // ---- wish lookup (title card, party overlays) ----
    // The guest name of the wish for this track; empty when nobody wished it (or without a name).
    std::string wishedBy(const std::filesystem::path& track) const;
    bool isWished(const std::filesystem::path& track) const;

    // ---- any thread: the server's (and the relay's) request handler ----
    net::HttpResponse handle(const net::HttpRequest& request);

private:
    // The library as phones see it: the search forms and the opaque ids of one snapshot.
    struct LibraryView {
        std::shared_ptr<const LibrarySearch> search;
        std::unordered_map<std::string, size_t> byId;  // id → track index
    };
    std::shared_ptr<const LibraryView> libraryView();
    const LibraryTrack* trackById(const LibraryView& view, const std::string& id) const;
    std::string coverIdFor(const LibraryView& view, const std::filesystem::path& path) const;
    TrackFilter filterFor(bool karaokeOnly) const;
    double now() const;

    net::HttpResponse stateAnswer();
    net::HttpResponse coverAnswer();
    net::HttpResponse artAnswer(const net::HttpRequest& request);
    net::HttpResponse libraryAnswer(const net::HttpRequest& request);
    net::HttpResponse commandAnswer(const net::HttpRequest& request);
    void recordClient(const std::string& address);

    const std::string page_;
    const RemoteLibraryAccess library_;
    const std::function<double()> clock_;
    const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    const TrackIds ids_;

    mutable std::mutex mutex_;  // guards everything below; held only while copying or updating
    RemoteConfig config_;
    bool configured_ = false;
    bool startFailed_ = false;
    RemoteSnapshot snapshot_;
    double lastSnapshot_ = -1e9;
    std::vector<RemoteWish> wishes_;
    std::vector<RemoteCommand> commands_;
    std::vector<std::pair<std::string, double>> clients_;  // address, last seen

    std::mutex viewMutex_;  // one rebuild of the library view at a time
    std::shared_ptr<const LibraryView> view_;
    TrackSnapshot viewTracks_;

    net::HttpServer server_;  // declared last: its thread stops before the members above go
};

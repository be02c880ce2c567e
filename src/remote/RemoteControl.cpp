// RemoteControl: configuration, snapshot, commands, clients and wishes under one mutex, and the
// request handler's access check and routes.
#include "remote/RemoteControl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "net/Json.h"
#include "remote/AccessKey.h"
#include "remote/GuestText.h"
#include "remote/RemoteState.h"

namespace {

using net::HttpRequest;
using net::HttpResponse;

// Allows resources from the page's own origin only, plus inline styles and scripts.
constexpr const char* kPageSecurityPolicy =
    "default-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src 'self'";

// Sets only the status and body; the content type stays at the HttpResponse default.
HttpResponse jsonResponse(int32_t status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

std::string queryValue(const HttpRequest& request, const char* name) {
    const auto it = request.query.find(name);
    return it == request.query.end() ? std::string() : it->second;
}

// A first byte of 0x89 followed by 'P' is taken as PNG; any other data is labelled JPEG.
std::string imageType(const std::string& bytes) {
    return bytes.size() > 4 && uint8_t(bytes[0]) == 0x89 && bytes[1] == 'P' ? "image/png" : "image/jpeg";
}

HttpResponse imageResponse(std::string bytes, const char* cacheControl) {
    HttpResponse response;
    response.contentType = imageType(bytes);
    response.body = std::move(bytes);
    response.headers = {{"Cache-Control", cacheControl}};
    return response;
}

struct Action {
    std::string_view name;
    RemoteCommandType type;
};
// Maps the "a" parameter of /api/cmd to a command type; commandAnswer searches it linearly.
constexpr Action kActions[] = {
    {"play", RemoteCommandType::Play},         {"next", RemoteCommandType::Next},
    {"prev", RemoteCommandType::Prev},         {"vol", RemoteCommandType::Volume},
    {"modenext", RemoteCommandType::ModeNext}, {"modeprev", RemoteCommandType::ModePrev},
    {"seek", RemoteCommandType::Seek},         {"live", RemoteCommandType::Live},
    {"enqueue", RemoteCommandType::Enqueue},   {"playnext", RemoteCommandType::PlayNext},
};

// Outside party mode every command is allowed. In party mode, skip-type, volume and visual-mode
// commands each depend on their guest switch, and Play, Enqueue and PlayNext are always allowed.
bool allowedForGuests(RemoteCommandType type, const RemoteConfig& config) {
    if (!config.party) return true;
    switch (type) {
        case RemoteCommandType::Next:
        case RemoteCommandType::Prev:
        case RemoteCommandType::Seek:
        case RemoteCommandType::Live:
            return config.guestSkip;
        case RemoteCommandType::Volume:
            return config.guestVolume;
        case RemoteCommandType::ModeNext:
        case RemoteCommandType::ModePrev:
            return config.guestVisuals;
        default:
            return true;
    }
}

bool inQueue(const RemoteSnapshot& snapshot, const std::filesystem::path& path) {
    // The track now playing also counts as queued.
    return path == snapshot.currentPath || std::any_of(snapshot.queue.begin(), snapshot.queue.end(),
                                                       [&](const RemoteQueueItem& item) { return item.path == path; });
}

}  // namespace

RemoteControl::RemoteControl(std::string page, RemoteLibraryAccess library, std::function<double()> clock)
    : page_(std::move(page)), library_(std::move(library)), clock_(std::move(clock)) {}

RemoteControl::~RemoteControl() {
    // Stops the server so its handler, which captures this, stops being served for an object that
    // is going away.
    server_.stop();
}

double RemoteControl::now() const {
    // An injected clock replaces the steady time since origin_.
    if (clock_) return clock_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

// =====================================================================================
// Frame loop
// =====================================================================================

void RemoteControl::configure(const RemoteConfig& config) {
    // The server restarts only on the first call or when enabled or port changes; other settings
    // reach the running server through config_, which each request reads.
    bool restart = false;
    {
        std::lock_guard lock(mutex_);
        restart = !configured_ || config.enabled != config_.enabled || config.port != config_.port;
        std::string key = config_.key;
        // The key is chosen in order: a valid new key, else the valid old key, else a freshly
        // generated one.
        if (isValidAccessKey(config.key))
            key = config.key;
        else if (!isValidAccessKey(key))
            key = generateAccessKey();
        config_ = config;
        config_.key = std::move(key);
        // A negative wish limit becomes 0, which commandAnswer treats as no limit.
        config_.wishLimit = std::max(config_.wishLimit, 0);
        configured_ = true;
    }
    // The server is stopped and started after the lock is released, so handle(), which also locks
    // mutex_, is not held off by it.
    if (!restart) return;
    server_.stop();
    bool failed = false;
    // When disabled, startFailed_ ends up false.
    if (config.enabled)
        failed = !server_.start(config.port, [this](const HttpRequest& request) { return handle(request); });
    std::lock_guard lock(mutex_);
    startFailed_ = failed;
}

std::string RemoteControl::key() const {
    std::lock_guard lock(mutex_);
    return config_.key;
}

bool RemoteControl::serverFailed() const {
    std::lock_guard lock(mutex_);
    return startFailed_;
}

bool RemoteControl::snapshotDue() const {
    std::lock_guard lock(mutex_);
    // Due once kSnapshotInterval has passed since the last updateSnapshot. lastSnapshot_ starts at
    // the member's initial value, so the first check depends on it.
    return now() - lastSnapshot_ >= kSnapshotInterval;
}

void RemoteControl::updateSnapshot(RemoteSnapshot snapshot) {
    // Time is read before taking the lock and is used both as the snapshot time and for wish
    // expiry.
    const double t = now();
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
    lastSnapshot_ = t;
    // A wish is dropped once it is older than kWishGraceSeconds and its track is neither queued
    // nor playing. The grace period keeps a new wish alive until a snapshot shows it queued.
    std::erase_if(wishes_, [&](const RemoteWish& wish) {
        return t - wish.time > kWishGraceSeconds && !inQueue(snapshot_, wish.track);
    });
}

std::vector<RemoteCommand> RemoteControl::takeCommands() {
    std::lock_guard lock(mutex_);
    // Hands over every pending command and leaves the list empty.
    return std::exchange(commands_, {});
}

std::vector<std::string> RemoteControl::qrUrls() const {
    if (!server_.running()) return {};
    const std::string suffix = ":" + std::to_string(server_.port()) + "/?k=" + key();
    std::vector<std::string> out;
    for (const std::string& address : net::HttpServer::lanAddresses()) out.push_back("http://" + address + suffix);
    return out;
}

int RemoteControl::connectedCount() const {
    const double t = now();
    std::lock_guard lock(mutex_);
    return int(std::count_if(clients_.begin(), clients_.end(), [&](const auto& client) {
        // Counts clients seen within kConnectedSeconds, leaving out addresses that begin with
        // "relay:".
        return t - client.second <= kConnectedSeconds && !client.first.starts_with("relay:");
    }));
}

std::string RemoteControl::wishedBy(const std::filesystem::path& track) const {
    std::lock_guard lock(mutex_);
    const RemoteWish* wish = findWish(wishes_, track);
    return wish ? wish->guestName : std::string();
}

bool RemoteControl::isWished(const std::filesystem::path& track) const {
    std::lock_guard lock(mutex_);
    return findWish(wishes_, track) != nullptr;
}

// =====================================================================================
// Library view
// =====================================================================================

std::shared_ptr<const RemoteControl::LibraryView> RemoteControl::libraryView() {
    // A missing snapshot function or a null result is treated as an empty library.
    TrackSnapshot tracks = library_.snapshot ? library_.snapshot() : nullptr;
    if (!tracks) tracks = std::make_shared<const TrackList>();
    std::lock_guard lock(viewMutex_);
    // The cached view is reused while the snapshot pointer is unchanged. Otherwise the search
    // index and the id-to-index map are rebuilt, all under viewMutex_ rather than mutex_.
    if (view_ && tracks == viewTracks_) return view_;
    auto view = std::make_shared<LibraryView>();
    view->search = std::make_shared<const LibrarySearch>(tracks);
    view->byId.reserve(tracks->size());
    for (size_t i = 0; i < tracks->size(); ++i) view->byId.emplace(ids_.idFor((*tracks)[i].path), i);
    viewTracks_ = std::move(tracks);
    view_ = std::move(view);
    return view_;
}

const LibraryTrack* RemoteControl::trackById(const LibraryView& view, const std::string& id) const {
    const auto it = view.byId.find(id);
    return it == view.byId.end() ? nullptr : &view.search->tracks()[it->second];
}

std::string RemoteControl::coverIdFor(const LibraryView& view, const std::filesystem::path& path) const {
    const LibraryTrack* track = findTrack(view.search->tracks(), path);
    // Gives a cover id only for a library track that has a cover; otherwise an empty string.
    return track && track->hasCover ? ids_.idFor(path) : std::string();
}

TrackFilter RemoteControl::filterFor(bool karaokeOnly) const {
    // An empty filter lets every track through. That also happens in karaoke-only mode when no
    // isKaraoke callback exists, whereas commandAnswer then refuses wishes.
    if (!karaokeOnly || !library_.isKaraoke) return {};
    return [this](const LibraryTrack& track) { return library_.isKaraoke(track.path); };
}

// =====================================================================================
// Requests
// =====================================================================================

void RemoteControl::recordClient(const std::string& address) {
    const double t = now();
    std::lock_guard lock(mutex_);
    // A known address only has its last-seen time refreshed and keeps its place in the list.
    for (auto& client : clients_)
        if (client.first == address) {
            client.second = t;
            return;
        }
    clients_.emplace_back(address, t);
    // Past kMaxClients the front entry goes. That is the earliest first-seen client, which may not
    // be the least recently active one.
    if (clients_.size() > kMaxClients) clients_.erase(clients_.begin());
}

HttpResponse RemoteControl::handle(const HttpRequest& request) {
    const auto given = request.query.find("k");
    // Every path, including the page, needs the key in the "k" parameter; without it the answer is
    // 403 with plain text.
    if (given == request.query.end() || !accessKeyMatches(given->second, key())) {
        HttpResponse denied;
        denied.status = 403;
        denied.contentType = "text/plain; charset=utf-8";
        denied.body = std::string(kAccessDenied);
        return denied;
    }
    // Only requests that passed the key check are recorded as clients.
    recordClient(request.remoteAddr);

    const std::string& path = request.path;
    if (path == "/" || path == "/index.html") {
        HttpResponse response;
        response.contentType = "text/html; charset=utf-8";
        response.body = page_;
        response.headers = {{"Content-Security-Policy", kPageSecurityPolicy}, {"Referrer-Policy", "no-referrer"}};
        return response;
    }
    if (path == "/api/state") return stateAnswer();
    if (path == "/api/cover") return coverAnswer();
    if (path == "/api/search" || path == "/api/artists" || path == "/api/albums") return libraryAnswer(request);
    if (path == "/api/art") return artAnswer(request);
    // /api/cmd answers only POST; other methods fall through to 404.
    if (path == "/api/cmd" && request.method == "POST") return commandAnswer(request);
    return jsonResponse(404, "{}");
}

HttpResponse RemoteControl::stateAnswer() {
    RemoteSnapshot snapshot;
    RemoteConfig config;
    std::vector<RemoteWish> wishes;
    {
        // Copies the shared state under the lock, then builds the JSON outside it. libraryView()
        // may rebuild the index and takes its own mutex.
        std::lock_guard lock(mutex_);
        snapshot = snapshot_;
        config = config_;
        wishes = wishes_;
    }
    const std::shared_ptr<const LibraryView> view = libraryView();
    return jsonResponse(200, stateJson({snapshot, config, wishes,
                                        [&](const std::filesystem::path& path) { return coverIdFor(*view, path); }}));
}

HttpResponse RemoteControl::coverAnswer() {
    std::shared_ptr<const std::string> bytes;
    std::filesystem::path source;
    {
        std::lock_guard lock(mutex_);
        bytes = snapshot_.coverBytes;
        source = snapshot_.coverSource;
    }
    // Prefers the cover bytes held in the snapshot and reads from the cover source only when those
    // are empty.
    std::string cover = bytes ? *bytes : std::string();
    if (cover.empty() && !source.empty() && library_.readCover) cover = library_.readCover(source);
    if (cover.empty()) return jsonResponse(404, "{}");
    return imageResponse(std::move(cover), "max-age=3600");
}

HttpResponse RemoteControl::artAnswer(const HttpRequest& request) {
    const std::shared_ptr<const LibraryView> view = libraryView();
    // "f" carries a track id from ids_; an unknown id yields no track and a 404.
    const LibraryTrack* track = trackById(*view, queryValue(request, "f"));
    std::string cover = track && library_.readCover ? library_.readCover(track->path) : std::string();
    if (cover.empty()) return jsonResponse(404, "{}");
    return imageResponse(std::move(cover), "max-age=86400");
}

HttpResponse RemoteControl::libraryAnswer(const HttpRequest& request) {
    RemoteConfig config;
    // The queue is copied only for /api/search, the only route that reports "queued".
    RemoteSnapshot queue;  // only the queue part is used
    {
        std::lock_guard lock(mutex_);
        config = config_;
        if (request.path == "/api/search") {
            queue.currentPath = snapshot_.currentPath;
            queue.queue = snapshot_.queue;
        }
    }
    // The library routes work only in party mode; otherwise they answer 403 with an empty array.
    if (!config.party) return jsonResponse(403, "[]");
    const std::shared_ptr<const LibraryView> view = libraryView();
    const LibrarySearch& search = *view->search;
    const TrackList& tracks = search.tracks();
    const TrackFilter filter = filterFor(config.karaokeOnly);
    std::string out = "[";
    // The "[" already in out makes its size 1, so a comma goes before every element except the
    // first.
    const auto separator = [&] {
        if (out.size() > 1) out += ',';
    };
    const auto coverMember = [&](const std::optional<size_t>& index) {
        if (index) out += ",\"cover\":\"" + ids_.idFor(tracks[*index].path) + '"';
    };

    if (request.path == "/api/artists") {
        for (const ArtistEntry& artist : search.artistList(filter)) {
            separator();
            out += "{\"name\":";
            net::appendJsonString(out, artist.name);
            out += ",\"count\":" + std::to_string(artist.count);
            coverMember(artist.coverTrack);
            out += '}';
        }
    } else if (request.path == "/api/albums") {
        for (const AlbumEntry& album : search.albumList(queryValue(request, "artist"), filter)) {
            separator();
            out += "{\"name\":";
            net::appendJsonString(out, album.name);
            out += ",\"artist\":";
            net::appendJsonString(out, album.by);
            out += ",\"year\":";
            net::appendJsonString(out, album.year);
            out += ",\"count\":" + std::to_string(album.count);
            coverMember(album.coverTrack);
            out += '}';
        }
    } else {
        const std::string album = queryValue(request, "album");
        const std::string artist = queryValue(request, "artist");
        // The parameters are tried in order: album first, then artist, then the free-text query
        // "q".
        const std::vector<size_t> found = !album.empty()    ? search.albumTracks(album, artist, filter)
                                          : !artist.empty() ? search.artistTracks(artist, filter)
                                                            : search.searchTracks(queryValue(request, "q"), filter);
        for (size_t index : found) {
            const LibraryTrack& track = tracks[index];
            separator();
            out += "{\"title\":";
            net::appendJsonString(out, displayTitle(track));
            out += ",\"artist\":";
            net::appendJsonString(out, track.artist);
            out += ",\"album\":";
            net::appendJsonString(out, track.album);
            out += ",\"by\":";
            net::appendJsonString(out, track.albumArtist.empty() ? track.artist : track.albumArtist);
            out += ",\"id\":\"" + ids_.idFor(track.path) + '"';
            // Duration is rounded to whole seconds, with negative values sent as 0.
            out += ",\"dur\":" + std::to_string(std::llround(std::max(track.duration, 0.0)));
            out += std::string(",\"cover\":") + (track.hasCover ? "true" : "false");
            out += std::string(",\"queued\":") + (inQueue(queue, track.path) ? "true" : "false");
            out += '}';
        }
    }
    out += ']';
    return jsonResponse(200, std::move(out));
}

HttpResponse RemoteControl::commandAnswer(const HttpRequest& request) {
    const std::string action = queryValue(request, "a");
    const auto known = std::find_if(std::begin(kActions), std::end(kActions),
                                    [&](const Action& candidate) { return candidate.name == action; });
    RemoteConfig config;
    {
        std::lock_guard lock(mutex_);
        config = config_;
    }
    // An unknown action is refused only after the config copy, with 400.
    if (known == std::end(kActions)) return jsonResponse(400, "{}");
    RemoteCommand command;
    command.type = known->type;
    if (!allowedForGuests(command.type, config)) return jsonResponse(403, "{}");

    const std::string value = queryValue(request, "v");
    if (!value.empty()) {
        // The whole value must parse as a finite number; trailing text, parse errors, infinity and
        // NaN give 400. A missing value leaves the command's default value.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), command.value);
        if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(command.value))
            return jsonResponse(400, "{}");
    }
    // Volume is kept within 0 to 1 and seek positions at 0 or more.
    if (command.type == RemoteCommandType::Volume) command.value = std::clamp(command.value, 0.0, 1.0);
    if (command.type == RemoteCommandType::Seek) command.value = std::max(command.value, 0.0);

    const bool wish = command.type == RemoteCommandType::Enqueue || command.type == RemoteCommandType::PlayNext;
    if (!wish) {
        std::lock_guard lock(mutex_);
        // Non-wish commands are queued up to kMaxCommands; when the queue is full the answer is
        // 503.
        if (commands_.size() >= kMaxCommands) return jsonResponse(503, "{}");
        commands_.push_back(std::move(command));
        return jsonResponse(204, "");
    }

    const std::string id = queryValue(request, "f");
    // A wish needs party mode and a track id.
    if (!config.party || id.empty()) return jsonResponse(400, "{}");
    const std::shared_ptr<const LibraryView> view = libraryView();
    const LibraryTrack* track = trackById(*view, id);
    if (!track) return jsonResponse(404, "{}");  // only library tracks can be wished
    // In karaoke-only mode a wish needs an isKaraoke callback that accepts the track.
    if (config.karaokeOnly && !(library_.isKaraoke && library_.isKaraoke(track->path))) return jsonResponse(403, "");
    const std::string guestId = guestIdFor(queryValue(request, "g"), request.remoteAddr);
    command.track = track->path;
    command.guestName = cleanGuestName(queryValue(request, "n"));

    const double t = now();
    std::lock_guard lock(mutex_);
    if (commands_.size() >= kMaxCommands) return jsonResponse(503, "{}");
    // A track already wished gets no second record, so the first guest stays its wisher and this
    // guest's limit is not charged; the command is still queued.
    if (!findWish(wishes_, command.track)) {
        // Counts this guest's open wishes, leaving out the track now playing.
        const auto open = std::count_if(wishes_.begin(), wishes_.end(), [&](const RemoteWish& w) {
            return w.guestId == guestId && w.track != snapshot_.currentPath;
        });
        // The limit answer carries the maximum, e.g. {"error":"limit","max":3}.
        if (config_.wishLimit > 0 && open >= config_.wishLimit)
            return jsonResponse(429, "{\"error\":\"limit\",\"max\":" + std::to_string(config_.wishLimit) + "}");
        // The wish list itself is capped at kMaxWishes.
        if (wishes_.size() >= kMaxWishes) return jsonResponse(503, "{}");
        wishes_.push_back({command.track, guestId, command.guestName, t});
    }
    commands_.push_back(std::move(command));
    return jsonResponse(204, "");
}

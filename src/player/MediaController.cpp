// MediaController: queue commands, the end-of-track rule, successor preparation and hand-over
// scheduling, queue persistence and library housekeeping.
#include "player/MediaController.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>
#include <string_view>

#include "platform/Log.h"
#include "player/MeasureLoudness.h"
#include "player/TransitionPlan.h"
#include "settings/Settings.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPrepareAheadSeconds = 25.0;  // successor opened this long before the fade
constexpr double kScheduleAheadSeconds = 3.0;  // crossfade planned at the latest this long before it
constexpr double kRestartSeconds = 3.0;        // `previous` restarts the track after this
constexpr double kMeasureCheckSeconds = 5.0;   // how often the loudness measurement may start

// A null output is returned after the error is logged, and the player runs without sound.
std::unique_ptr<AudioOutput> openDefaultOutput() {
    std::string error;
    auto output = openPulseOutput(error);
    if (!output) logWarn("Audioausgabe: {}", error);
    return output;
}

void collectFolder(const fs::path& folder, std::vector<fs::path>& out) {
    std::vector<fs::path> found;
    std::error_code ec;
    // An error while walking ends the walk silently with what was found so far. An entry whose
    // type cannot be read is skipped.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && isSupportedAudioFile(it->path())) found.push_back(it->path());
    }
    // Sorting happens per folder, so each folder's files come in path order while folders keep the
    // order they were given in.
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
}

// Files as given, folders expanded in path order; unsupported files skipped.
std::vector<fs::path> expandPaths(const std::vector<fs::path>& paths) {
    std::vector<fs::path> files;
    for (const fs::path& p : paths) {
        std::error_code ec;
        // A path whose type cannot be read counts as no directory and falls to the file test.
        if (fs::is_directory(p, ec))
            collectFolder(p, files);
        else if (isSupportedAudioFile(p) && fs::is_regular_file(p, ec))
            files.push_back(p);
    }
    return files;
}

// The file's tag comes first, then the title stored in the queue item, then the item's display
// name.
std::string titleFor(const TrackTags& tags, const QueueItem& item) {
    if (!tags.title.empty()) return tags.title;
    if (!item.title.empty()) return item.title;
    return queueItemDisplayName(item);
}

}  // namespace

MediaController::MediaController(fs::path dataDir, bool persist)
    : MediaController(dataDir, openDefaultOutput(), persist) {}

// library_, lyrics_ and karaoke_ use dataDir_ in their initialisers; this relies on dataDir_ being
// declared before them.
MediaController::MediaController(fs::path dataDir, std::unique_ptr<AudioOutput> output, bool persist)
    : dataDir_(std::move(dataDir)),
      persist_(persist),
      player_(std::move(output)),
      library_(dataDir_, LibraryOptions{[](const fs::path& p) { return isSupportedAudioFile(p); }, {}, {}}),
      lyrics_(dataDir_ / "lyrics"),
      karaoke_(dataDir_ / kKaraokeFileName, dataDir_ / "lyrics") {
    if (player_.available())
        logInfo("Audioausgabe bereit ({} Hz)", player_.engine().sampleRate());
    else
        logError("Keine Audioausgabe verfügbar – der Player ist deaktiviert");
    library_.setReadOnly(!persist_);
    library_.setLoudnessMeasurer(measureLoudnessGainDb);
    // Loading the queue fills titles from the library's snapshot, so it runs after library_ is
    // configured.
    loadQueue();
    loadStations();
}

MediaController::~MediaController() {
    library_.stopMeasuring();
    player_.stop();
    save();
}

std::vector<QueueFileEntry> MediaController::queueEntries() const {
    std::vector<QueueFileEntry> entries;
    entries.reserve(queue_.size());
    for (const QueueItem& item : queue_.items()) entries.push_back({queueItemDisplayName(item), item.path});
    return entries;
}

void MediaController::save() {
    if (!persist_) return;
    // Pending background writes finish first, so an older queue posted earlier cannot land after
    // this write and overwrite it.
    queueSaver_.waitUntilIdle();
    std::string error = saveQueueFile(dataDir_, queueEntries());
    if (!error.empty()) logWarn("Warteschlange konnte nicht gespeichert werden: {}", error);
    library_.save();
}

void MediaController::waitForSaves() {
    queueSaver_.waitUntilIdle();
    stationSaver_.waitUntilIdle();
    library_.waitForSaves();
}

// ---- queue ----

std::vector<QueueItem> MediaController::itemsFor(const std::vector<fs::path>& paths) const {
    TrackSnapshot tracks = library_.snapshot();
    std::vector<QueueItem> items;
    for (const fs::path& path : expandPaths(paths)) {
        QueueItem item;
        item.path = path;
        // The snapshot may be null. A track missing from it has its tags read from the file
        // itself.
        if (const LibraryTrack* t = tracks ? findTrack(*tracks, path) : nullptr) {
            item.title = t->title;
            item.artist = t->artist;
        } else {
            TrackTags tags = readTags(path);
            item.title = tags.title;
            item.artist = tags.artist;
        }
        items.push_back(std::move(item));
    }
    return items;
}

void MediaController::loadQueue() {
    bool exists = false;
    std::vector<fs::path> paths = loadQueueFile(dataDir_, &exists);
    // Without a queue file the queue is left as it is. Listed paths that no longer exist are
    // dropped silently.
    if (!exists) return;
    queue_.clear();
    std::vector<fs::path> present;
    for (const fs::path& p : paths) {
        std::error_code ec;
        if (fs::exists(p, ec)) present.push_back(p);
    }
    queue_.append(itemsFor(present));
}

void MediaController::queueChanged() {
    if (!persist_) return;
    // The worker gets a copy of the entries and of the data folder, so it never touches queue_
    // while the main thread changes it.
    queueSaver_.post([dataDir = dataDir_, entries = queueEntries()] {
        std::string error = saveQueueFile(dataDir, entries);
        if (!error.empty()) logWarn("Warteschlange konnte nicht gespeichert werden: {}", error);
    });
    library_.saveInBackground();
}

size_t MediaController::addPaths(const std::vector<fs::path>& paths) {
    std::vector<QueueItem> items = itemsFor(paths);
    // first is the old size, which is the index the first new item gets after the append.
    const size_t first = queue_.size(), count = items.size();
    if (count == 0) return 0;
    queue_.append(std::move(items));
    queueChanged();
    if (player_.state() == PlayerState::Stopped || player_.state() == PlayerState::Failed) playIndex(first);
    return count;
}

size_t MediaController::appendToQueue(const std::vector<fs::path>& paths) {
    std::vector<QueueItem> items = itemsFor(paths);
    const size_t first = queue_.size(), count = items.size();
    if (count == 0) return 0;
    queue_.append(std::move(items));
    queueChanged();
    const bool idle = player_.state() == PlayerState::Stopped || player_.state() == PlayerState::Failed;
    // Unlike addPaths, this leaves a stopped or failed radio alone instead of switching to the
    // queue.
    if (idle && player_.kind() != SourceKind::Radio) playIndex(first);
    return count;
}

void MediaController::playNext(const std::vector<fs::path>& paths) {
    std::vector<QueueItem> items = itemsFor(paths);
    if (items.empty()) return;
    // This only inserts items; nothing starts playing.
    queue_.insertPlayNext(std::move(items));
    queueChanged();
}

void MediaController::replaceQueue(const std::vector<fs::path>& paths, size_t start) {
    forgetPrepared();
    queue_.clear();
    queue_.append(itemsFor(paths));
    queueChanged();
    // The start index is clamped: three items with start 10 play index 2. An empty result plays
    // nothing.
    if (!queue_.empty()) playIndex(std::min(start, queue_.size() - 1));
}

void MediaController::removeItems(const std::vector<size_t>& indices) {
    const bool removedCurrent = queue_.removeItems(indices);
    // Only file playback is stopped; a tuned station keeps playing when the current queue item
    // goes.
    if (removedCurrent && player_.kind() == SourceKind::File) player_.stop();
    queueChanged();
}

void MediaController::moveItem(size_t from, size_t to) {
    queue_.moveItem(from, to);
    queueChanged();
}

void MediaController::clearQueue() {
    forgetPrepared();
    if (player_.kind() == SourceKind::File) player_.stop();
    queue_.clear();
    queueChanged();
}

void MediaController::setRepeat(RepeatMode mode) {
    queue_.setRepeat(mode);
}

void MediaController::setShuffle(bool on) {
    std::random_device device;
    queue_.setShuffle(on, device());
}

// ---- playback commands ----

void MediaController::dropEdgeTask() {
    if (!edgeTask_) return;
    edgeTask_->cancel();
    // The cancelled task is parked in droppedEdgeTasks_. update destroys it once it reports ready.
    droppedEdgeTasks_.push_back(std::move(edgeTask_));
}

void MediaController::forgetPrepared() {
    dropEdgeTask();
    // The player is told to drop its successor only when one was handed to it. Clearing
    // failedIndex_ gives a successor that failed to open another try.
    if (prepared_) player_.cancelNext();
    prepared_ = false;
    preparedPath_.clear();
    preparedTags_ = {};
    failedIndex_.reset();
}

void MediaController::playIndex(size_t index) {
    // Out-of-range indices are ignored without stopping what plays.
    if (index >= queue_.size()) return;
    forgetPrepared();
    queue_.setCurrent(index);
    radioMode_ = false;
    const QueueItem& item = queue_.items()[index];
    TrackTags tags = readTags(item.path);
    const std::string title = titleFor(tags, item);
    const std::string artist = tags.artist.empty() ? item.artist : tags.artist;
    // The gain is set before play, so the track's first samples already use it.
    player_.setGainDb(gainFor(item.path, tags));
    // If play fails, the queue's current index has still moved, but currentTags_ and the library's
    // play mark stay unchanged.
    if (player_.play(item.path, title, artist, tags.album, tags.duration)) {
        currentTags_ = std::move(tags);
        nowPlayingChanged_ = true;
        playbackStarted_ = true;
        library_.markPlayed(item.path);
    }
}

void MediaController::next() {
    if (auto i = queue_.nextIndex()) playIndex(*i);
}

void MediaController::seek(double seconds) {
    // The player drops a prepared successor on a seek; forgetting it here lets the next update
    // prepare and schedule it again for the new position.
    forgetPrepared();
    player_.seek(seconds);
}

void MediaController::previous() {
    // A restart goes through seek, so a prepared successor is dropped as well.
    if (player_.kind() == SourceKind::File && player_.position() > kRestartSeconds) {
        seek(0);
        return;
    }
    if (auto i = queue_.previousIndex()) playIndex(*i);
}

void MediaController::playPause() {
    switch (player_.state()) {
        case PlayerState::Stopped:
        case PlayerState::Failed:
            // Replaying the station is chosen only when radio was the last command and the player
            // is not on a file. Otherwise playback resumes the current queue item, or else the
            // next one.
            if (radioMode_ && player_.kind() != SourceKind::File && !radioUrl_.empty())
                player_.playRadio(radioUrl_, radioName_);
            else if (queue_.current())
                playIndex(*queue_.current());
            else if (auto i = queue_.nextIndex())
                playIndex(*i);
            break;
        case PlayerState::Paused:
            player_.resume();
            break;
        case PlayerState::Playing:
        case PlayerState::Buffering:
            // Pausing drops the successor. updateTransition prepares it again after the resume.
            forgetPrepared();
            player_.pause();
            break;
    }
}

void MediaController::stop() {
    forgetPrepared();
    player_.stop();
}

void MediaController::playRadio(const std::string& url, const std::string& displayName,
                                const std::string& directoryTags) {
    forgetPrepared();
    radioMode_ = true;
    radioUrl_ = url;
    radioName_ = displayName;
    radioTags_ = directoryTags;
    player_.playRadio(url, displayName);
    nowPlayingChanged_ = true;
    // playbackStarted_ is set only when tuning did not fail at once.
    playbackStarted_ = player_.state() != PlayerState::Failed;
}

// ---- every frame ----

void MediaController::update(const Settings& settings, double volumeFactor) {
    // Example: volume 0.8 with factor 0.5 sends 0.4. lastVolume_ starts at −1, so the first frame
    // always sends the volume.
    float v = settings.muted ? 0.0f : float(std::clamp(double(settings.volume) * volumeFactor, 0.0, 1.0));
    if (v != lastVolume_) {
        player_.setMasterVolume(v);
        lastVolume_ = v;
    }
    // settingsSeen_ keeps the first frame from dropping a successor just because the stored
    // defaults differ from the settings.
    if (settingsSeen_ && (settings.transition != transition_ || settings.crossfade_seconds != crossfadeSeconds_))
        forgetPrepared();  // the successor is prepared again under the new rules
    transition_ = settings.transition;
    crossfadeSeconds_ = settings.crossfade_seconds;
    settingsSeen_ = true;

    updateLevels(settings);

    player_.update();
    if (player_.takeRadioMetadataChanged()) nowPlayingChanged_ = true;
    library_.update();
    lyrics_.setAllowOnline(settings.lyrics_online);
    lyrics_.poll();
    // The library's karaoke mode needs the index, and so do party guests limited to karaoke songs.
    const bool karaokeWanted =
        settings.karaoke || (settings.remote_enabled && settings.remote_party && settings.remote_karaoke_only);
    karaoke_.update(library_, karaokeWanted, settings.lyrics_online);
    // Track changes are handled before ends and before updateTransition, so the preparation below
    // sees the new current item. Gapless hand-overs never set trackChanged_.
    if (player_.takeTrackChanged()) {
        // A hand-over to the prepared track moves the queue's current index, its play mark and its
        // tags with it.
        if (prepared_) {
            queue_.setCurrent(preparedIndex_);
            library_.markPlayed(preparedPath_);
            currentTags_ = preparedTags_;
        }
        if (transition_ != 0) trackChanged_ = true;
        nowPlayingChanged_ = true;
        prepared_ = false;
        preparedPath_.clear();
        preparedTags_ = {};
        dropEdgeTask();
    }
    std::erase_if(droppedEdgeTasks_, [](const auto& task) { return task->ready(); });
    if (player_.takeEnded()) endOfTrack();
    updateTransition();
}

float MediaController::gainFor(const fs::path& path, const TrackTags& tags) const {
    TrackSnapshot tracks = library_.snapshot();
    return gainForTrack(path, tags, tracks.get(), normalize_);
}

void MediaController::updateLevels(const Settings& settings) {
    if (!eqSent_ || settings.eq_gains != eqGains_ || settings.eq_enabled != eqEnabled_) {
        eqGains_ = settings.eq_gains;
        eqEnabled_ = settings.eq_enabled;
        eqSent_ = true;
        player_.equalizer().setEq(eqGains_, eqEnabled_);
    }
    const NormalizeSettings normalize{settings.normalize, settings.normalize_preamp_db};
    if (normalize.mode != normalize_.mode || normalize.preampDb != normalize_.preampDb) {
        normalize_ = normalize;
        // Changed loudness settings are applied to the file playing now; radio keeps its gain.
        if (player_.kind() == SourceKind::File) player_.setGainDb(gainFor(player_.track().path, currentTags_));
    }
    const bool measureWanted = settings.measure_loudness && settings.normalize != 0;
    if (!measureWanted) {
        // This runs every frame while measurement is unwanted.
        library_.stopMeasuring();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The start is tried at most every 5 s and never while the library is scanning.
    if (now - lastMeasureCheck_ < std::chrono::duration<double>(kMeasureCheckSeconds)) return;
    lastMeasureCheck_ = now;
    if (!library_.scanning()) library_.startMeasuring();
}

void MediaController::endOfTrack() {
    forgetPrepared();
    if (queue_.empty()) {
        queue_.setCurrent(std::nullopt);
        return;
    }
    // With no successor, for example at the queue's end with repeat off, playback stops and the
    // current index is cleared.
    if (auto i = queue_.successorIndex()) {
        playIndex(*i);
    } else {
        queue_.setCurrent(std::nullopt);
        player_.stop();
        nowPlayingChanged_ = true;
    }
}

void MediaController::updateTransition() {
    if (player_.kind() != SourceKind::File || player_.state() != PlayerState::Playing) return;
    const std::optional<size_t> successor = queue_.successorIndex();
    auto sameAs = [&](size_t index, const fs::path& path) {
        return successor && *successor == index && queue_.items()[index].path == path;
    };
    // Whatever cancelled the player's successor (a seek, a pause) also cancelled the hand-over.
    if (prepared_ && (!player_.hasPrepared() || !sameAs(preparedIndex_, preparedPath_))) forgetPrepared();
    // A failed successor is retried only once the successor index or its path differs.
    if (failedIndex_ && !sameAs(*failedIndex_, failedPath_)) failedIndex_.reset();

    const double d = player_.duration();
    const double remaining = d - player_.position();
    const double fade = transition_ != 0 ? crossfadeSeconds_ : 0.0;
    // An unknown duration (0 or less) or a missing successor means nothing is prepared or
    // scheduled.
    if (d <= 0 || !successor) return;

    if (!prepared_) {
        // Preparation starts once the remaining time is at most the fade plus 25 s. With a 6 s
        // crossfade that is at 31 s left; gapless starts at 25 s.
        if (failedIndex_ || remaining > fade + kPrepareAheadSeconds) return;
        const QueueItem& item = queue_.items()[*successor];
        TrackTags tags = readTags(item.path);
        const std::string title = titleFor(tags, item);
        const std::string artist = tags.artist.empty() ? item.artist : tags.artist;
        if (player_.prepareNext(item.path, title, artist, tags.album, tags.duration, gainFor(item.path, tags))) {
            prepared_ = true;
            preparedIndex_ = *successor;
            preparedPath_ = item.path;
            preparedTags_ = std::move(tags);
        } else {
            // Recording the failure stops a retry on every frame.
            failedIndex_ = *successor;
            failedPath_ = item.path;
            logWarn("Nächster Titel kann nicht vorbereitet werden: {}", item.path.string());
            return;
        }
    }
    if (player_.transitionScheduled()) return;
    if (transition_ == 0) {
        player_.scheduleGapless();
        return;
    }
    // Cross-fade and Auto-DJ: planned from the edges once they are there, or with none when the
    // analysis is late.
    if (!edgeTask_ || !edgeTask_->isFor(player_.track().path, preparedPath_)) {
        dropEdgeTask();
        edgeTask_ = std::make_unique<TrackEdgeTask>(player_.track().path, d, preparedPath_);
    }
    TransitionPlan plan;
    const bool autoDj = transition_ == 2;
    // The plan waits for the edge analysis until the fade plus 3 s remains, 9 s with a 6 s fade,
    // then plans without edges. Until then each frame returns and tries again.
    if (edgeTask_->ready())
        plan = planTransition(edgeTask_->outgoing(), d, edgeTask_->incoming(), crossfadeSeconds_, autoDj);
    else if (remaining <= fade + kScheduleAheadSeconds)
        plan = planTransition({}, d, {}, crossfadeSeconds_, autoDj);
    else
        return;
    if (plan.beatAligned) {
        std::array<char, 32> bpm{};
        // The buffer's last char is never written, so at most 31 characters are formatted; the
        // string view uses only the written span.
        auto [end, error] = std::to_chars(bpm.data(), bpm.data() + bpm.size() - 1, edgeTask_->outgoing().bpm,
                                          std::chars_format::fixed, 1);
        (void)error;
        logInfo("Auto-DJ: Übergang im Takt ({} BPM)", std::string_view(bpm.data(), size_t(end - bpm.data())));
    }
    player_.scheduleNext(plan.start, plan.nextOffset, plan.fade);
}

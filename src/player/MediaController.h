// Turns user commands and the ends of tracks into Player calls: owns the Player, the PlayQueue,
// the Library, the lyrics service and the karaoke checker, prepares each successor ahead of its
// hand-over, keeps "playlist.m3u8" in step with the queue and runs the library's housekeeping.
// Main thread only; call update every frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/Library.h"
#include "library/Playlists.h"
#include "library/Tags.h"
#include "lyrics/KaraokeChecker.h"
#include "lyrics/LyricsService.h"
#include "platform/BackgroundSaver.h"
#include "player/PlayQueue.h"
#include "player/Player.h"
#include "player/RadioSongSaver.h"
#include "player/TrackEdgeTask.h"
#include "player/TrackGain.h"
#include "radio/Station.h"
#include "radio/StationCheck.h"
#include "radio/StationDirectory.h"

struct Settings;

class MediaController {
public:
    // Opens the default sound-server output; without one the player reports
    // "Keine Audioausgabe verfügbar" and everything else works. Loads "library.tsv" and, when it
    // exists, "playlist.m3u8" from dataDir. With `persist` false nothing is ever written there
    // (a run beside another instance, which owns the data folder).
    explicit MediaController(std::filesystem::path dataDir, bool persist = true);
    // The same with a given output (offline for tests; null for none).
    MediaController(std::filesystem::path dataDir, std::unique_ptr<AudioOutput> output, bool persist = true);
    // Saves the queue and the library (when persisting).
    ~MediaController();
    MediaController(const MediaController&) = delete;
    MediaController& operator=(const MediaController&) = delete;

    // Once per frame: player hand-overs and ends, library housekeeping, settings changes
    // (volume, mute, transition mode and length), successor preparation, the lyrics service's
    // results and the karaoke checker. `volumeFactor` is the sleep-timer/alarm factor (0..1).
    void update(const Settings& settings, double volumeFactor = 1.0);

    // Files and folders (expanded recursively, unsupported files skipped) appended to the queue;
    // plays the first one when the player is stopped or failed. Returns the number added.
    size_t addPaths(const std::vector<std::filesystem::path>& paths);
    size_t appendToQueue(const std::vector<std::filesystem::path>& paths);
    void playNext(const std::vector<std::filesystem::path>& paths);
    void replaceQueue(const std::vector<std::filesystem::path>& paths, size_t start);
    void removeItems(const std::vector<size_t>& indices);
    void moveItem(size_t from, size_t to);
    void clearQueue();
    void setRepeat(RepeatMode mode);
    void setShuffle(bool on);

    void playIndex(size_t index);
    void next();
    void previous();  // restarts the track after 3 s, else the one before
    void playPause();
    void seek(double seconds);
    void stop();
    // Tunes a station (stream or playlist address); playPause replays it after a stop or failure.
    // `directoryTags`: the station directory's tags (comma-separated), for the genre of captures.
    void playRadio(const std::string& url, const std::string& displayName, const std::string& directoryTags = {});

    // ---- station lists ("stations.tsv"): every change is saved at once on the save worker ----
    const StationLists& stations() const { return stations_; }
    // Tunes the station and notes the start: play counts, the recent list and, when the directory
    // counts clicks, a click for a station from the directory.
    void playStation(const Station& station);
    // Adds a new favourite, or replaces the one that had `originalUrl`; returns why it cannot be
    // saved (German), empty on success.
    std::string saveFavourite(const Station& station, const std::string& originalUrl = {});
    void removeFavourite(const std::string& url);
    void moveFavourite(size_t from, size_t to);  // the user's order, by dragging
    void clearRecentStations();
    // Merges an M3U or PLS text into the favourites; stations without a group get `group`.
    // Returns how many were added.
    size_t importStations(std::string_view text, const std::string& group);
    // The same from a file of at most 4 MiB; the error text (German) is empty on success.
    struct ImportResult {
        size_t added = 0;
        std::string error;
    };
    ImportResult importStationFile(const std::filesystem::path& path, const std::string& group);
    // Writes the favourites as M3U; returns the error text (German), empty on success.
    std::string exportStationFile(const std::filesystem::path& path) const;
    // A message about the station file for a toast (German), read and cleared; empty when none.
    std::string takeStationNotice() { return std::exchange(stationNotice_, {}); }
    StationDirectory& directory() { return directory_; }
    StationCheck& stationCheck() { return stationCheck_; }

    // ---- the radio's time machine and song capture: nothing happens (0, empty) unless a station
    // is tuned and has not failed ----
    // Seconds behind live beyond what buffering alone costs; 0 while the byte rate is unknown.
    double radioDelay();
    // Seconds that can still be rewound.
    double rewindableSeconds();
    // Moves the play point by signed seconds, within [oldest byte, live − 2 s]; shows Buffering.
    void seekRadio(double seconds);
    void jumpToLive();
    // The callers' transport steps: back by `seconds` while more than `minRewindable` can be
    // rewound; forward by `seconds` while the delay exceeds `liveBelow`, else to live.
    void radioStepBack(double seconds, double minRewindable);
    void radioStepForward(double seconds, double liveBelow);
    // The song being heard (its bytes copied).
    RadioCapture captureSong();
    // Writes the song being heard into `folder` and says how it went (blocks on the disk).
    RadioSaveResult saveRadioSong(const std::filesystem::path& folder);
    // The same on the capture worker; the result comes back through takeRadioSaveResult.
    bool saveRadioSongInBackground(const std::filesystem::path& folder);
    std::optional<RadioSaveResult> takeRadioSaveResult() { return radioSaver_.takeResult(); }
    void waitForRadioSaves() { radioSaver_.waitIdle(); }

    // A prepared track took over with a crossfade (not gapless): the frame loop may change the
    // visualisation with it. Read and cleared.
    bool takeTrackChanged() { return std::exchange(trackChanged_, false); }
    // A play started by a command (not a hand-over). Read and cleared.
    bool takePlaybackStarted() { return std::exchange(playbackStarted_, false); }
    bool takeNowPlayingChanged() { return std::exchange(nowPlayingChanged_, false); }
    bool isPlaying() const { return player_.state() == PlayerState::Playing; }
    AudioSource& playerRing() { return player_.playerRing(); }

    void addMusicFolder(const std::filesystem::path& folder) { library_.addFolder(folder); }
    // Writes the queue file and the library (when changed) after the saves that wait; shutdown.
    // Does nothing without `persist`.
    void save();
    // Returns when no background save of the queue or the library waits or runs (tests).
    void waitForSaves();

    Player& player() { return player_; }
    const PlayQueue& queue() const { return queue_; }
    Library& library() { return library_; }
    // Lyrics of what plays now: the now-playing code requests them, update polls the result.
    LyricsService& lyrics() { return lyrics_; }
    const KaraokeChecker& karaoke() const { return karaoke_; }
    KaraokeChecker& karaoke() { return karaoke_; }
    const TrackTags& currentTags() const { return currentTags_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

private:
    std::vector<QueueItem> itemsFor(const std::vector<std::filesystem::path>& paths) const;
    void queueChanged();  // saves the queue and the library on the save worker
    std::vector<QueueFileEntry> queueEntries() const;
    void forgetPrepared();
    void endOfTrack();
    void updateTransition();
    void loadQueue();
    float gainFor(const std::filesystem::path& path, const TrackTags& tags) const;
    void updateLevels(const Settings& settings);  // equaliser, loudness matching, measurement
    void dropEdgeTask();                          // cancels it; joined once its worker is done
    RadioStream* tunedStation();
    uint64_t radioPlaybackByte();
    PendingCapture pendingCapture();
    std::string radioGenre() const;
    std::string stationDisplayName() const;
    void loadStations();
    void stationsChanged();  // saves "stations.tsv" on its save worker

    const std::filesystem::path dataDir_;
    const bool persist_;  // false: the data folder belongs to another instance
    Player player_;
    PlayQueue queue_;
    Library library_;
    LyricsService lyrics_;
    KaraokeChecker karaoke_;

    TrackTags currentTags_;
    // Successor preparation.
    bool prepared_ = false;
    size_t preparedIndex_ = 0;
    std::filesystem::path preparedPath_;
    TrackTags preparedTags_;
    // A successor that failed to open is not tried again until the successor changes.
    std::optional<size_t> failedIndex_;
    std::filesystem::path failedPath_;

    // The edges of the prepared hand-over, and dropped tasks whose workers still finish.
    std::unique_ptr<TrackEdgeTask> edgeTask_;
    std::vector<std::unique_ptr<TrackEdgeTask>> droppedEdgeTasks_;

    int transition_ = 0;  // 0 gapless, 1 crossfade, 2 Auto-DJ
    double crossfadeSeconds_ = 6.0;
    bool settingsSeen_ = false;
    float lastVolume_ = -1;
    bool radioMode_ = false;
    std::string radioUrl_, radioName_;
    std::string radioTags_;  // the station directory's tags of the tuned station

    // Equaliser and loudness matching as last applied.
    EqGains eqGains_{};
    bool eqEnabled_ = false;
    bool eqSent_ = false;
    NormalizeSettings normalize_;
    std::chrono::steady_clock::time_point lastMeasureCheck_{};

    bool trackChanged_ = false;
    bool playbackStarted_ = false;
    bool nowPlayingChanged_ = false;

    // Station lists; the directory and the check own their workers and join them when they go.
    StationLists stations_;
    bool stationsWritable_ = true;     // false while an unreadable file could not be moved aside
    bool stationsUnreadable_ = false;  // the file found at start must be moved aside before a save
    std::string stationNotice_;
    StationDirectory directory_;
    StationCheck stationCheck_;
    BackgroundSaver stationSaver_;

    RadioSongSaver radioSaver_;   // holds captures by reference only: independent of the player
    BackgroundSaver queueSaver_;  // declared last: its last save runs before the rest goes
};

// Records the phone remote shares with the frame loop: its configuration from the settings, the
// snapshot of what plays, the commands phones queue and the wishes guests make.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct RemoteConfig {
    bool enabled = false;
    bool party = false;
    uint16_t port = 8765;
    std::string key;           // access key; empty or malformed: a new one is drawn
    bool karaokeOnly = false;  // guests may only wish songs with synced lyrics
    bool guestSkip = true;     // party: next, prev, seek and live allowed
    bool guestVolume = true;   // party: volume allowed
    bool guestVisuals = true;  // party: changing the visualisation allowed
    int32_t wishLimit = 3;     // open wishes per guest; 0 = unlimited
};

struct RemoteQueueItem {
    std::string title, artist;
    std::filesystem::path path;
};

// What plays now, copied in by the frame loop at most every 0.3 s.
struct RemoteSnapshot {
    std::string title, artist, album;
    std::string app;  // another application whose playback is shown
    bool playing = false;
    bool radio = false;
    double position = 0, duration = 0, radioDelay = 0;  // seconds
    double volume = 0;                                  // 0..1
    std::string mode;                                   // name of the visualisation, in the interface language
    std::string lyric;                                  // the current lyric line
    std::filesystem::path currentPath;
    std::vector<RemoteQueueItem> queue;  // upcoming items, in play order
    std::filesystem::path coverSource;   // file whose embedded picture is the cover
    std::shared_ptr<const std::string> coverBytes;
    std::string coverKey;  // changes with the cover
    bool german = true;
};

enum class RemoteCommandType : uint8_t {
    Play = 0,      // toggle play/pause
    Next = 1,      // radio: forward or live; else the next track
    Prev = 2,      // radio: back; else the previous track
    Volume = 3,    // value 0..1
    ModeNext = 4,  // next visualisation, wrapping
    ModePrev = 5,
    Seek = 6,      // value: seconds; local files only
    Live = 7,      // radio: jump to live
    Enqueue = 8,   // append `track`
    PlayNext = 9,  // insert `track` behind earlier play-next wishes
};

struct RemoteCommand {
    RemoteCommandType type = RemoteCommandType::Play;
    double value = 0;
    std::filesystem::path track;  // a library track (wishes)
    std::string guestName;
};

struct RemoteWish {
    std::filesystem::path track;
    std::string guestId;
    std::string guestName;  // may be empty
    double time = 0;        // seconds of a steady clock
};

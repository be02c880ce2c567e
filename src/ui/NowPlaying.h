// What plays now, gathered once per frame from the built-in player (a file or a station) or from
// another application, and the rules that turn a station's stream title into title and artist.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct NowPlaying {
    std::string title, artist;   // UTF-8
    std::string album;           // for a station its display name
    std::string app;             // another application's id; empty otherwise
    bool external = false;       // the data comes from another application
    bool playing = false;        // player Playing or Buffering; another application's playing flag
    bool radio = false;          // a station plays
    double position = -1;        // seconds; −1 when unknown
    double duration = 0;         // seconds; 0 when unknown
    std::filesystem::path path;  // the file; empty for radio and other applications
};

// Title + "\n" + artist: every change detection of the now-playing display uses it.
std::string nowPlayingKey(const NowPlaying& now);
// The same into `out`, reusing its storage.
void assignNowPlayingKey(const NowPlaying& now, std::string& out);

// A stream title split at the first " - ": artist before, title after; without " - " the whole
// text is the title and the artist stays empty.
void splitStreamTitle(std::string_view streamTitle, std::string& artist, std::string& title);

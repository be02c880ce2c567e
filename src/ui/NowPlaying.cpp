// The now key and the stream-title split.
#include "ui/NowPlaying.h"

void assignNowPlayingKey(const NowPlaying& now, std::string& out) {
    out.assign(now.title);
    // The newline keeps title and artist apart, so ("a", "bc") and ("ab", "c") give different
    // keys.
    out += '\n';
    out += now.artist;
}

std::string nowPlayingKey(const NowPlaying& now) {
    std::string key;
    assignNowPlayingKey(now, key);
    return key;
}

void splitStreamTitle(std::string_view streamTitle, std::string& artist, std::string& title) {
    // Only the first " - " splits: "A - B - C" gives artist "A" and title "B - C".
    const size_t at = streamTitle.find(" - ");
    if (at == std::string_view::npos) {
        artist.clear();
        title.assign(streamTitle);
        return;
    }
    artist.assign(streamTitle.substr(0, at));
    title.assign(streamTitle.substr(at + 3));
}

// NowPlayingTracker: the source, the change of title, lyrics, radio clock, cover and card timers,
// in that order each frame.
#include "ui/NowPlayingTracker.h"

#include <algorithm>

#include "library/Tags.h"
#include "lyrics/LyricsKey.h"
#include "player/MediaController.h"
#include "render/ImageTexture.h"
#include "settings/Settings.h"
#include "ui/ImageTextures.h"

namespace {

constexpr float kCoverEventWindow = 10.0f;  // seconds after a change in which a cover still starts a transition

}  // namespace

// Each path gets a fetcher that ignores the cancellation flag and reads the cover from that file.
FileCoverSource readCoverSource() {
    return [](const std::filesystem::path& path) -> CoverFetcher {
        return [path](const std::atomic<bool>&) { return readCover(path); };
    };
}

NowPlayingTracker::NowPlayingTracker(ImageTextures& textures, FileCoverSource fileCovers)
    : textures_(textures), fileCovers_(std::move(fileCovers)) {}

// Both slots' textures are deleted; destroy ignores 0, so empty slots need no check.
NowPlayingTracker::~NowPlayingTracker() {
    textures_.destroy(current_.texture);
    textures_.destroy(previous_.texture);
}

float NowPlayingTracker::coverAspect() const {
    // Without a texture the cover counts as square; a zero height is raised to 1 so the division
    // stays finite.
    if (current_.texture == 0) return 1.0f;
    return float(current_.width) / float(std::max(current_.height, 1));
}

void NowPlayingTracker::releasePreviousCover() {
    textures_.destroy(previous_.texture);
    previous_ = {};
}

void NowPlayingTracker::moveCurrentToPrevious() {
    // An empty current slot leaves the previous one alone; otherwise the old previous texture is
    // deleted before it is overwritten, so no texture is lost.
    if (current_.texture == 0) return;
    textures_.destroy(previous_.texture);
    previous_ = current_;
    current_ = {};
}

// Sets only the fields its source knows, relying on update having cleared the rest. Only a file
// with a path sets a cover key ("file:" plus the native path), so radio and an idle player leave
// it empty.
void NowPlayingTracker::gather(MediaController* media, NowPlaying& next, std::string& coverKey) const {
    if (!media) return;
    const Player& player = media->player();
    const PlayerTrack& track = player.track();
    const PlayerState state = player.state();
    if (player.kind() == SourceKind::File) {
        next.title = track.title;
        next.artist = track.artist;
        next.album = track.album;
        next.path = track.path;
        next.playing = state == PlayerState::Playing || state == PlayerState::Buffering;
        next.position = player.position();
        next.duration = player.duration();
        if (!next.path.empty()) {
            coverKey.assign("file:");
            coverKey += next.path.native();
        }
    } else if (player.kind() == SourceKind::Radio) {
        next.radio = true;
        next.album = track.artist;  // the station's display name
        next.playing = state == PlayerState::Playing || state == PlayerState::Buffering;
        splitStreamTitle(track.title, next.artist, next.title);
        // Radio covers (setting online_covers) come with the online lookup; until then a station
        // shows none.
    }
    // Other applications' titles join here when the player holds nothing.
}

bool NowPlayingTracker::update(const Settings& settings, MediaController* media, float dt, const WishLookup& wishedBy) {
    // Cleared in place instead of replaced by a fresh record, so the strings keep their storage
    // from frame to frame.
    NowPlaying& next = next_;
    next.title.clear();
    next.artist.clear();
    next.album.clear();
    next.app.clear();
    next.path.clear();
    next.external = next.playing = next.radio = false;
    next.position = -1;
    next.duration = 0;
    std::string& coverKey = coverKeyScratch_;
    coverKey.clear();
    gather(media, next, coverKey);

    // A change of title.
    assignNowPlayingKey(next, keyScratch_);
    // Only title and artist make a change; album, position or playing state alone do not.
    if (keyScratch_ != nowKey_) {
        nowKey_ = keyScratch_;
        secondsSinceChange_ = 0;
        card_.onChange(next.title.empty(), settings.title_seconds);
        if (media) {
            const bool wanted = settings.karaoke || settings.lyrics_mode != 0;
            // Lyrics are asked for only when karaoke or a lyrics mode wants them and both artist
            // and title are known; otherwise the service is reset. Radio passes no album, because
            // there album holds the station name.
            if (wanted && !next.title.empty() && !next.artist.empty())
                media->lyrics().request(lyricsKey(next.artist, next.title), next.artist, next.title,
                                        next.radio ? std::string() : next.album, next.duration, next.path);
            else
                media->lyrics().reset();
        }
        lyricsOverlay_.forgetLine();
    }

    // Runs every frame, since a lookup finishes frames after its request; noteLyricsResult picks
    // out the frame it does.
    if (media && !next.path.empty() && !next.radio) noteLyricsResult(*media, next.path);

    // The radio clock: synced lyrics of a station count from the change of its title.
    if (next.radio) next.position = secondsSinceChange_;
    secondsSinceChange_ += std::max(0.0f, dt);

    // Cover slots.
    if (coverKey.empty()) {
        cover_.request("", {});
        moveCurrentToPrevious();
    } else if (coverKey != cover_.key()) {
        moveCurrentToPrevious();
        cover_.request(coverKey, fileCovers_(next.path));
    }
    bool newCover = false;
    // A finished load always empties the current slot; if the texture cannot be made the slot
    // stays empty.
    if (std::optional<CoverArt::Result> result = cover_.poll()) {
        DecodedImage image;
        image.width = result->width;
        image.height = result->height;
        image.rgba = std::move(result->rgba);
        textures_.destroy(current_.texture);
        current_ = {};
        if (const unsigned texture = textures_.create(image)) {
            current_ = {texture, image.width, image.height, result->palette};
            // One event per now key and only within kCoverEventWindow of the change: a cover
            // arriving 12 s after a change is shown without an event, and a second load for the
            // same title raises none.
            if (!next.title.empty() && nowKey_ != coverEventKey_ && secondsSinceChange_ < kCoverEventWindow) {
                coverEventKey_ = nowKey_;
                newCover = true;
            }
        }
    }

    now_ = next;

    // Title card timers.
    const bool settled = current_.texture != 0 || !cover_.pending();
    if (card_.advance(dt, settled)) {
        CardSnapshot snapshot{now_.title, now_.artist, now_.album, now_.app, now_.external};
        std::string wish;
        // The wish lookup runs only with remote_party on, a lookup given and a file playing.
        if (settings.remote_party && wishedBy && !now_.path.empty()) wish = wishedBy(now_.path);
        // Starting a card frees the previous cover before the card takes the current one.
        releasePreviousCover();
        card_.start(std::move(snapshot), std::move(wish), current_.texture != 0, settings.title_seconds);
    }
    return newCover;
}

// A lookup for a local file that ended in found or nothing teaches the karaoke index.
void NowPlayingTracker::noteLyricsResult(MediaController& media, const std::filesystem::path& path) {
    const LyricsService& lyrics = media.lyrics();
    const LyricsService::State state = lyrics.state();
    // A result counts once: when the state is Found or Nothing and either the last call saw
    // Searching or the key differs from the last one seen. Both remembered values are updated
    // before the early return, so the next frame does not count it again.
    const bool delivered = (state == LyricsService::Found || state == LyricsService::Nothing) &&
                           (lastLyricsState_ == LyricsService::Searching || lyrics.key() != lastLyricsKey_);
    lastLyricsState_ = state;
    if (lyrics.key() != lastLyricsKey_) lastLyricsKey_ = lyrics.key();
    if (!delivered) return;
    // Found lyrics that are unsynced or have no lines are noted as not synced.
    const bool synced = state == LyricsService::Found && lyrics.lyrics().synced && !lyrics.lyrics().lines.empty();
    media.karaoke().noteLyrics(path, synced);
}

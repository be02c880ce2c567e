// The per-frame now-playing step: gathers the NowPlaying record from the active source, keeps
// the cover loaded (current and previous slot), asks the lyrics service on a change of title,
// notes lyrics results in the karaoke index, runs the radio clock, reports new covers for the
// cover transition and schedules the title card. Main thread only; no ImGui, so tests drive it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "lyrics/LyricsService.h"
#include "online/CoverArt.h"
#include "render/Palette.h"
#include "ui/LyricsOverlay.h"
#include "ui/NowPlaying.h"
#include "ui/TitleCard.h"

class ImageTextures;
class MediaController;
struct Settings;

// The name of the guest who wished the track at `path`, empty when nobody did.
using WishLookup = std::function<std::string(const std::filesystem::path& path)>;

struct CoverSlot {
    unsigned texture = 0;  // 0 = none
    int width = 0, height = 0;
    PaletteColors palette{{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
};

// The fetcher of a playing file's cover; readCover unless a test holds the picture back.
using FileCoverSource = std::function<CoverFetcher(const std::filesystem::path& path)>;
FileCoverSource readCoverSource();

class NowPlayingTracker {
public:
    // `textures` makes and deletes the cover textures and must outlive the tracker.
    explicit NowPlayingTracker(ImageTextures& textures, FileCoverSource fileCovers = readCoverSource());
    ~NowPlayingTracker();  // deletes the cover textures; running loads are cancelled
    NowPlayingTracker(const NowPlayingTracker&) = delete;
    NowPlayingTracker& operator=(const NowPlayingTracker&) = delete;

    // One frame. `media` may be null (no player). `wishedBy` may be empty (no remote control).
    // True when a new cover arrived for the current title (at most once per title, and only
    // within 10 s of its change).
    bool update(const Settings& settings, MediaController* media, float dt, const WishLookup& wishedBy);

    const NowPlaying& now() const { return now_; }
    const std::string& nowKey() const { return nowKey_; }
    float secondsSinceChange() const { return secondsSinceChange_; }
    const CoverSlot& currentCover() const { return current_; }
    const CoverSlot& previousCover() const { return previous_; }
    const std::string& coverKey() const { return cover_.key(); }
    bool coverPending() const { return cover_.pending(); }
    // The picture's cover for the renderer: aspect width / max(height, 1), 1 without a cover.
    float coverAspect() const;

    TitleCard& card() { return card_; }
    LyricsOverlay& lyricsOverlay() { return lyricsOverlay_; }
    // The previous cover is no longer needed (the card that showed it has gone).
    void releasePreviousCover();

private:
    void gather(MediaController* media, NowPlaying& next, std::string& coverKey) const;
    void moveCurrentToPrevious();
    void noteLyricsResult(MediaController& media, const std::filesystem::path& path);

    ImageTextures& textures_;
    const FileCoverSource fileCovers_;
    CoverArt cover_;
    CoverSlot current_, previous_;
    NowPlaying now_;
    NowPlaying next_;  // this frame's record while it is gathered; reused, so frames allocate little
    std::string nowKey_;
    std::string keyScratch_;  // this frame's key
    std::string coverKeyScratch_;
    std::string coverEventKey_;  // the now key of the last new-cover event
    float secondsSinceChange_ = 0;
    LyricsService::State lastLyricsState_ = LyricsService::Idle;
    std::string lastLyricsKey_;
    TitleCard card_;
    LyricsOverlay lyricsOverlay_;
};

// App and the phone remote: the settings handed over every frame, the snapshot of what plays,
// and the phones' commands, which take effect only here on the frame thread.
#include <algorithm>

#include "app/App.h"
#include "library/Tags.h"
#include "lyrics/Lyrics.h"
#include "remote/RemoteControl.h"
#include "render/Assets.h"
#include "render/ModeRegistry.h"
#include "ui/Language.h"

namespace {

// Radio commands from phones move the time machine: "prev" back 15 s, "next" forward 15 s (to
// live once less than 18 s behind), "live" to live.
void runRadioTimeShift(MediaController& media, RemoteCommandType type) {
    // Any other command type leaves the radio untouched.
    if (type == RemoteCommandType::Prev)
        media.radioStepBack(15, -1);
    else if (type == RemoteCommandType::Next)
        media.radioStepForward(15, 18);
    else if (type == RemoteCommandType::Live)
        media.jumpToLive();
}

// The cover changes with the file name and the title's length (as phones compare it).
std::string coverKeyFor(const PlayerTrack& track) {
    // Anything but a file, such as a radio station, gets an empty key.
    if (track.kind != SourceKind::File) return {};
    // A file song.mp3 whose title is 9 bytes long gives the key "song.mp39", because the length
    // counts bytes of the title string.
    return track.path.filename().string() + std::to_string(track.title.size());
}

}  // namespace

// The three lambdas hold a raw pointer to media_, so media_ must exist before this call and
// outlive remote_. The destructor resets remote_ first, which joins the server thread that calls
// them.
void App::createRemote() {
    RemoteLibraryAccess access;
    MediaController* media = media_.get();
    access.snapshot = [media] { return media->library().snapshot(); };
    access.isKaraoke = [media](const std::filesystem::path& path) { return media->karaoke().isKaraoke(path); };
    access.readCover = [](const std::filesystem::path& path) { return readCover(path); };
    remote_ = std::make_unique<RemoteControl>(std::string(assetText("remote/index.html")), std::move(access));
}

// configure runs on every frame whatever the setting. Snapshots and commands follow only while the
// remote is enabled.
void App::updateRemote() {
    RemoteConfig config;
    config.enabled = settings_.remote_enabled;
    config.party = settings_.remote_party;
    // The port is clamped before the narrowing cast, so 0 becomes 1 and 70000 becomes 65535
    // instead of wrapping.
    config.port = uint16_t(std::clamp(settings_.remote_port, 1, 65535));
    config.key = settings_.remote_token;
    // The app's own karaoke mode turns the karaoke-only restriction on even when the remote
    // setting is off.
    config.karaokeOnly = settings_.remote_karaoke_only || settings_.karaoke;
    config.guestSkip = settings_.remote_guest_skip;
    config.guestVolume = settings_.remote_guest_volume;
    config.guestVisuals = settings_.remote_guest_mode;
    config.wishLimit = settings_.remote_wish_limit;
    remote_->configure(config);
    // A drawn key (none or a malformed one in the settings) is kept for the next start.
    if (const std::string key = remote_->key(); key != settings_.remote_token) settings_.remote_token = key;
    if (!settings_.remote_enabled) return;

    // A snapshot is built only when the remote reports one due, not on every frame.
    if (remote_->snapshotDue()) {
        const Player& player = media_->player();
        const PlayerTrack& track = player.track();
        RemoteSnapshot snapshot;
        snapshot.title = track.title;
        snapshot.artist = track.artist;
        snapshot.album = track.album;
        snapshot.playing = media_->isPlaying();
        snapshot.radio = track.kind == SourceKind::Radio;
        if (snapshot.radio) snapshot.radioDelay = media_->radioDelay();
        // Position, duration, paths and lyric are filled for files only; other sources leave them
        // at their defaults.
        if (track.kind == SourceKind::File) {
            snapshot.position = player.position();
            snapshot.duration = player.duration();
            snapshot.currentPath = track.path;
            snapshot.coverSource = track.path;
            // The line the lyrics overlay shows now, when synced lyrics were found for this track.
            const LyricsService& lyrics = media_->lyrics();
            if (lyrics.state() == LyricsService::Found && lyrics.lyrics().synced) {
                // A negative index means no line applies at this position, and the lyric stays
                // empty.
                const int line = currentLine(lyrics.lyrics(), snapshot.position);
                if (line >= 0) snapshot.lyric = lyrics.lyrics().lines[size_t(line)].text;
            }
        }
        snapshot.volume = settings_.volume;
        // The mode name goes out in the interface language.
        snapshot.mode = std::string(tr(findMode(settings_.mode).name));
        snapshot.coverKey = coverKeyFor(track);
        snapshot.german = !englishInterface();
        const PlayQueue& queue = media_->queue();
        const std::vector<size_t>& order = queue.order();
        // Phones see only what follows the current item in play order. With order 3,0,2 and
        // current item 0, the list holds item 2 alone. With no current item, or one missing from
        // the order, the whole order is listed.
        auto from = order.begin();
        if (const std::optional<size_t> current = queue.current())
            if (auto at = std::find(order.begin(), order.end(), *current); at != order.end()) from = at + 1;
        for (auto it = from; it != order.end(); ++it) {
            const QueueItem& item = queue.items()[*it];
            snapshot.queue.push_back({item.title, item.artist, item.path});
        }
        remote_->updateSnapshot(std::move(snapshot));
    }
    // Commands run after the snapshot is built, so their effects show in the next due snapshot.
    for (const RemoteCommand& command : remote_->takeCommands()) runRemoteCommand(command);
}

void App::runRemoteCommand(const RemoteCommand& command) {
    // While a station plays, Next, Prev and Live move the time shift. Otherwise Next and Prev walk
    // the queue and Live does nothing.
    const bool radio = media_->player().track().kind == SourceKind::Radio;
    switch (command.type) {
        case RemoteCommandType::Play:
            media_->playPause();
            break;
        case RemoteCommandType::Next:
            if (radio)
                runRadioTimeShift(*media_, command.type);
            else
                media_->next();
            break;
        case RemoteCommandType::Prev:
            if (radio)
                runRadioTimeShift(*media_, command.type);
            else
                media_->previous();
            break;
        case RemoteCommandType::Live:
            if (radio) runRadioTimeShift(*media_, command.type);
            break;
        case RemoteCommandType::Volume:
            // A value outside 0..1 is clamped, so 1.4 becomes 1.
            settings_.volume = float(std::clamp(command.value, 0.0, 1.0));
            break;
        case RemoteCommandType::ModeNext:
            settings_.mode = nextMode(settings_.mode);
            break;
        case RemoteCommandType::ModePrev:
            settings_.mode = previousMode(settings_.mode);
            break;
        case RemoteCommandType::Seek:
            // Seeking needs a file with a positive duration. The target is clamped into
            // 0..duration, so 500 on a 200 s track seeks to 200.
            if (!radio && media_->player().track().kind == SourceKind::File && media_->player().duration() > 0)
                media_->seek(std::clamp(command.value, 0.0, media_->player().duration()));
            break;
        case RemoteCommandType::Enqueue:
        case RemoteCommandType::PlayNext: {
            // Only tracks of the library index are taken.
            const TrackSnapshot tracks = media_->library().snapshot();
            // A null snapshot, or a track not found in it, ignores the command.
            if (!tracks || !findTrack(*tracks, command.track)) break;
            if (command.type == RemoteCommandType::Enqueue)
                media_->appendToQueue({command.track});
            else
                media_->playNext({command.track});
            break;
        }
    }
}

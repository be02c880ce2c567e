// The title card: after each change of what plays, title, artist, subtitle, cover and the guest
// who wished the track rise into place at the bottom left, stand for `title_seconds` and leave
// again. The state machine and the layout are pure; Ui draws the layout with ImGui.
#pragma once

#include <string>
#include <vector>

#include "ui/OverlayGeometry.h"

// What a card shows, copied from the now-playing record when it starts.
struct CardSnapshot {
    std::string title, artist, album, app;
    bool external = false;
};

// The frame's facts the layout needs (s = UI scale; sizes in pixels).
struct CardFrame {
    float scale = 1;
    float width = 0, height = 0;                        // display size
    float mediaBarReserved = 0;                         // height the media bar keeps at the bottom, 0 without it
    float interfaceFontSize = 15;                       // pixels, already scaled
    float globalAlpha = 1;                              // the interface's global alpha
    bool coverAvailable = false;                        // the slot of the card's cover kind holds a texture
    float coverAspect = 1;                              // its width / height
    std::string_view wishPattern = "gewünscht von %s";  // translated
    TextMeasure measure;                                // the rows below the title
    TextMeasure measureTitle;                           // the title (its own font); `measure` when unset
};

struct CardText {
    enum Role { Title, Artist, Subtitle, Wish };
    Role role = Title;
    std::string text;
    float x = 0, y = 0;  // top left
    float fontSize = 0;
    OverlayColor color;
    float shadowDx = 0, shadowDy = 0;  // the shadow's offset; its colour is black
    float shadowAlpha = 0;
};

struct TitleCardLayout {
    bool visible = false;  // nothing to draw when false
    float maxAlpha = 0;    // the largest item alpha
    OverlayRect backdrop;
    float backdropAlpha = 0;  // at the left edge, fading to 0 at the right
    bool drawCover = false;
    int coverKind = 0;  // which slot: 1 current, 2 previous
    OverlayRect cover, coverShadow;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // the centred square crop
    float coverRounding = 0;
    float coverAlpha = 0, coverShadowAlpha = 0, coverOutlineAlpha = 0;
    OverlayRect accent;  // gradient (0.416, 0.659, 1) → (0.655, 0.482, 1)
    float accentAlpha = 0;
    bool drawPill = false;
    OverlayRect pill;
    OverlayColor pillFill, pillOutline, icon;
    float iconX = 0, iconY = 0, iconSize = 0;  // centre and height of the person icon
    std::vector<CardText> texts;
};

class TitleCard {
public:
    // The now-playing key changed: a showing card leaves at once (quickly when it had not stood
    // its time yet) and keeps the cover of its own track; a card for the new title is pending.
    void onChange(bool titleEmpty, int titleSeconds);
    // Advances the timers by `dt`; true when a pending card should start now: when the cover has
    // settled, or after 0.6 s without it, and no card is showing.
    bool advance(float dt, bool coverSettled);
    // Starts showing `snapshot` (cover kind 1 with a current cover, else 0).
    void start(CardSnapshot snapshot, std::string wish, bool hasCover, int titleSeconds);
    // Ends a card that has left (or every card when titles are off) and lays out this frame.
    // Sets `releasePrevious` when the previous cover is no longer needed by the card.
    TitleCardLayout layout(const CardFrame& frame, int titleSeconds, bool& releasePrevious);

    bool showing() const { return elapsed_ >= 0; }
    bool pending() const { return pending_ >= 0; }
    int coverKind() const { return coverKind_; }
    bool fastExit() const { return fastExit_; }
    float elapsed() const { return elapsed_; }
    float stay() const { return stay_; }
    const CardSnapshot& snapshot() const { return snapshot_; }
    const std::string& wish() const { return wish_; }
    std::string subtitle() const;
    int itemCount() const;  // n: cover, subtitle, wish line, artist (the title is always there)

private:
    CardSnapshot snapshot_;
    std::string wish_;
    int coverKind_ = 0;      // 0 none, 1 the current cover, 2 the previous cover
    float elapsed_ = -1;     // seconds shown; −1 = not shown
    float stay_ = 0;         // seconds the card stands before it leaves
    bool fastExit_ = false;  // leaves with 0.04 s stagger and 0.3 s fade
    float pending_ = -1;     // seconds waited for the cover; −1 = nothing pending
};

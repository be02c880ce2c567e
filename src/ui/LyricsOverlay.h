// The lyrics overlay: synced lyrics around the current line over the picture, lines gliding into
// place, the sung part of the current line filled in the theme's colours with a glow that flares
// on a drop. The state and the layout are pure; Ui draws the layout with ImGui.
#pragma once

#include <array>
#include <cstddef>

#include "render/Palette.h"
#include "ui/OverlayGeometry.h"

struct Lyrics;

// The frame's facts the layout needs (s = UI scale; sizes in pixels).
struct LyricsFrame {
    bool wanted = false;             // mode and full screen allow it, synced lyrics found, a title plays
    const Lyrics* lyrics = nullptr;  // found, synced lyrics; null without
    double position = -1;            // seconds into the track, negative when unknown
    float dt = 0;                    // seconds since the previous frame
    bool drop = false;               // the analysis reports a drop this frame
    float beatPulse = 0;             // 0..1
    float scale = 1;
    float width = 0, height = 0;  // display size
    float mediaBarReserved = 0;   // height the media bar keeps at the bottom, 0 without it
    PaletteColors theme{};        // colours A, B, C of the setting `palette`
    float globalAlpha = 1;
    TextMeasure measure;
};

struct LyricsLine {
    int index = 0;  // into the lyrics' lines
    bool current = false;
    float x = 0, y = 0;  // top left
    float size = 0;      // font size in pixels
    float width = 0;     // at that size
    float alpha = 0;     // of the plain text (white)
    float shadowDx = 0, shadowDy = 0, shadowAlpha = 0;
};

// At most the four lines drawn, kept in place so a frame allocates nothing.
struct LyricsLines {
    std::array<LyricsLine, 4> items{};
    size_t count = 0;
    void push_back(const LyricsLine& line) { items[count++] = line; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const LyricsLine& operator[](size_t i) const { return items[i]; }
    const LyricsLine& back() const { return items[count - 1]; }
    const LyricsLine* begin() const { return items.data(); }
    const LyricsLine* end() const { return items.data() + count; }
};

struct LyricsFill {
    OverlayRect clip;  // the sung part
    struct Part {
        float x0 = 0, x1 = 0;  // clip of this sixth
        OverlayColor color;
    };
    Part parts[6];
    int partCount = 0;
};

struct LyricsLayout {
    bool visible = false;
    LyricsLines lines;
    // The current line's glow: eight copies at k × 45° on a circle of `glowRadius`.
    float glowRadius = 0;
    OverlayColor glow;
    bool hasFill = false;
    LyricsFill fill;
};

class LyricsOverlay {
public:
    // Advances visibility, scroll and glow by one frame and lays the lines out.
    LyricsLayout update(const LyricsFrame& frame);
    // A new title: the current line is forgotten, so the next one does not glide in.
    void forgetLine() { current_ = -1; }

    float visibility() const { return visibility_; }
    float scroll() const { return scroll_; }
    int currentLine() const { return current_; }
    float dropGlow() const { return dropGlow_; }

private:
    float visibility_ = 0;  // 0..1
    float scroll_ = 0;      // lines still to glide
    int current_ = -1;      // index of the current line, −1 = none
    float dropGlow_ = 0;    // 0..1
};

// LyricsOverlay: fades, glide, drop glow and the placement of four lines with the karaoke fill.
#include "ui/LyricsOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lyrics/Lyrics.h"

namespace {

constexpr double kLead = 0.12;  // seconds the lyrics run ahead of the position

// Blends each channel linearly: t = 0 gives a, t = 1 gives b, 0.5 the midpoint.
Color3 mix(const Color3& a, const Color3& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace

LyricsLayout LyricsOverlay::update(const LyricsFrame& frame) {
    LyricsLayout out;
    // A negative dt counts as zero, so the fades and decays never run backwards.
    const float dt = std::max(0.0f, frame.dt);
    const bool usable = frame.lyrics && frame.lyrics->synced && !frame.lyrics->lines.empty();
    const float target = frame.wanted && usable ? 1.0f : 0.0f;
    // Fades exponentially, in at rate 4 and out at rate 8 per second; with dt = 0.1 s a fade-in
    // closes 1 − e^−0.4 ≈ 33 % of the remaining gap.
    const float rate = target > visibility_ ? 4.0f : 8.0f;
    visibility_ += (1 - std::exp(-rate * dt)) * (target - visibility_);
    dropGlow_ *= std::exp(-2.5f * dt);
    if (frame.drop) dropGlow_ = 1;
    // Below 1 % visibility nothing is laid out and the current line is forgotten, so lyrics that
    // come back later do not glide in from a stale line.
    if (visibility_ < 0.01f || !usable) {
        current_ = -1;
        return out;
    }
    const Lyrics& lyrics = *frame.lyrics;
    const double t = frame.position + kLead;

    const int line = ::currentLine(lyrics, t);
    if (line != current_) {
        if (line >= 0 && current_ >= 0 && std::abs(line - current_) <= 3) scroll_ += float(line - current_);
        current_ = line;
    }
    scroll_ *= std::exp(-7 * dt);

    const float s = frame.scale;
    const float v = visibility_;
    const float g = frame.globalAlpha;
    const float p = std::clamp(frame.beatPulse, 0.0f, 1.0f);
    // E, the base size and spacing, is 5.2 % of the height held between 24 and 72 scaled pixels;
    // height 1080 at scale 1 gives 56.16.
    const float E = std::clamp(0.052f * frame.height, 24 * s, 72 * s);
    const float centreY = 0.68f * frame.height - 0.45f * std::max(0.0f, frame.mediaBarReserved);
    const float maxWidth = 0.86f * frame.width;

    // Lays out the line before the current one and the two after it, skipping empty lines and
    // indices out of range.
    for (int j = -1; j <= 2; ++j) {
        const int index = current_ + j;
        if (index < 0 || index >= int(lyrics.lines.size()) || lyrics.lines[size_t(index)].text.empty()) continue;
        const bool current = j == 0 && current_ >= 0;
        const float I = float(j) + scroll_;
        float L = current ? (1 + 0.035f * p) * E : 0.6f * E;
        // Neighbours fade with their gliding offset I: at I = 1 alpha is 0.35 v, at I = 2 0.2 v,
        // and the previous line gets another factor 0.7.
        float a = current ? v : std::max(0.0f, 0.5f - 0.15f * std::abs(I)) * v * (j == -1 ? 0.7f : 1.0f);
        if (a < 0.01f) continue;
        const std::string& text = lyrics.lines[size_t(index)].text;
        float width = frame.measure(text, L);
        // A too wide line shrinks in proportion, but to no less than 55 % of its size, and is
        // measured again; it can still exceed maxWidth.
        if (width > maxWidth && width > 0) {
            const float factor = std::max(maxWidth / width, 0.55f);
            L *= factor;
            width = frame.measure(text, L);
        }
        LyricsLine item;
        item.index = index;
        item.current = current;
        item.size = L;
        item.width = width;
        item.x = (frame.width - width) / 2;
        item.y = I * 1.45f * E + centreY - L / 2;
        const float d = std::max(1.0f, 0.05f * L);
        item.shadowDx = d;
        item.shadowDy = 1.3f * d;
        item.shadowAlpha = 0.55f * a * g;
        item.alpha = (current ? 0.5f * v : 0.9f * a) * g;
        out.lines.push_back(item);

        if (!current) continue;
        const Color3 A = frame.theme[0], B = frame.theme[1], C = frame.theme[2];
        const Color3 M = mix(A, B, 0.5f);
        out.glowRadius = (0.08f * dropGlow_ + 0.04f * p + 0.05f) * L;
        // The glow colour is the midpoint of A and B moved a quarter of the way to white; drop
        // glow and beat pulse widen and strengthen it.
        out.glow = {M.r + 0.25f * (1 - M.r), M.g + 0.25f * (1 - M.g), M.b + 0.25f * (1 - M.b),
                    (0.2f * dropGlow_ + 0.08f * p + 0.1f) * v * g};
        const double f = lineProgress(lyrics, index, t);
        if (f <= 0) continue;
        out.hasFill = true;
        LyricsFill& fill = out.fill;
        const float sungEnd = item.x + float(f) * width;
        // The clip reaches one glow radius left of the text and a line above and below it, so the
        // sung part's glow copies are not cut off.
        fill.clip = {item.x - out.glowRadius, item.y - L, sungEnd, item.y + 2 * L};
        const float lighten = 0.35f + 0.3f * dropGlow_;
        // Splits the line into sixths, each coloured along A→B→C at its centre (sixth 0 at 1/12
        // uses mix(A, B, 1/6)); sixths past sungEnd are left out, and each colour is lightened
        // toward white by 35 %, up to 65 % on a drop.
        for (int i = 0; i < 6; ++i) {
            const float x0 = i == 0 ? fill.clip.x0 : item.x + width * float(i) / 6;
            if (x0 >= sungEnd) break;
            const float x1 = i == 5 ? sungEnd : std::min(sungEnd, item.x + width * float(i + 1) / 6);
            const float tc = (float(i) + 0.5f) / 6;
            const Color3 c = tc < 0.5f ? mix(A, B, 2 * tc) : mix(B, C, 2 * tc - 1);
            fill.parts[fill.partCount++] = {
                x0, x1, {c.r + (1 - c.r) * lighten, c.g + (1 - c.g) * lighten, c.b + (1 - c.b) * lighten, v * g}};
        }
    }
    out.visible = !out.lines.empty();
    return out;
}

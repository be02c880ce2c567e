// Plain geometry of the overlays' pure layouts (title card, lyrics) and the text helpers they
// share: a measuring callback, so the layouts run without a font, and shortening that keeps
// whole UTF-8 characters.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct OverlayColor {
    float r = 1, g = 1, b = 1, a = 1;
};

struct OverlayRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

// Width in pixels of `text` drawn at `fontSize` pixels.
using TextMeasure = std::function<float(std::string_view text, float fontSize)>;

// `text` when it fits `maxWidth`, else the longest prefix of whole UTF-8 characters followed by
// "…" that fits (just "…" when nothing does).
std::string fitText(std::string_view text, float maxWidth, float fontSize, const TextMeasure& measure);

// `pattern` with its first "%s" replaced by `argument` (taken as text, never as a format), cut to
// at most `maxBytes` bytes on a character boundary.
std::string fillPattern(std::string_view pattern, std::string_view argument, size_t maxBytes);

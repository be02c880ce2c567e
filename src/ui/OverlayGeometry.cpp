// Text fitting and pattern filling for the overlays.
#include "ui/OverlayGeometry.h"

#include "platform/Utf8.h"

namespace {

constexpr std::string_view kEllipsis = "…";

// Length of `text` without its last UTF-8 character.
size_t withoutLastCharacter(std::string_view text) {
    size_t end = text.size();
    if (end == 0) return 0;
    --end;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace

std::string fitText(std::string_view text, float maxWidth, float fontSize, const TextMeasure& measure) {
    if (measure(text, fontSize) <= maxWidth) return std::string(text);
    std::string candidate;
    // Drops one character per step, so the first candidate that fits is the longest prefix that
    // does.
    while (!text.empty()) {
        text = text.substr(0, withoutLastCharacter(text));
        candidate.assign(text);
        candidate += kEllipsis;
        if (measure(candidate, fontSize) <= maxWidth) return candidate;
    }
    // Reached when not even one character plus "…" fits; "…" is returned even if it is wider than
    // maxWidth.
    return std::string(kEllipsis);
}

std::string fillPattern(std::string_view pattern, std::string_view argument, size_t maxBytes) {
    std::string out;
    // Only the first "%s" is replaced, later ones stay literal; the argument is inserted as plain
    // bytes.
    const size_t at = pattern.find("%s");
    if (at == std::string_view::npos) {
        out.assign(pattern);
    } else {
        out.assign(pattern.substr(0, at));
        out += argument;
        out += pattern.substr(at + 2);
    }
    // Cut after filling, so a long argument can push the pattern's tail out of the result.
    return shortenUtf8(out, maxBytes);
}

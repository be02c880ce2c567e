// foldSearchText: one pass over the code points with a table for Latin-1 and Latin Extended-A.
#include "remote/SearchFold.h"

#include <algorithm>
#include <cstdint>

namespace {

// Base letters of U+0100..U+017F; '#' marks Œ œ, which become "oe".
constexpr std::string_view kExtendedA =
    "aaaaaa"
    "cccccccc"
    "dddd"
    "eeeeeeeeee"
    "gggggggg"
    "hhhh"
    "iiiiiiiiii"
    "ii"
    "jj"
    "kkk"
    "llllllllll"
    "nnnnnnnnn"
    "oooooo"
    "##"
    "rrrrrr"
    "ssssssss"
    "tttttt"
    "uuuuuuuuuuuu"
    "ww"
    "yyy"
    "zzzzzz"
    "s";
// One letter per code point of the block; a miscounted row would shift every later lookup.
static_assert(kExtendedA.size() == 128);

// Base letters of U+00C0..U+00FF; '1' '2' '3' are ä ö ü (by variant), '4' æ, '5' ß, ' ' × ÷.
constexpr std::string_view kLatin1 =
    "aaaa1a4ceeeeiiii"
    "dnoooo2 ouuu3yt5"
    "aaaa1a4ceeeeiiii"
    "dnoooo2 ouuu3yty";
static_assert(kLatin1.size() == 64);

// The next code point; a lead byte without its proper continuation stands alone for its value.
uint32_t nextCodePoint(std::string_view text, size_t& i) {
    const auto byte = [&](size_t at) { return uint8_t(text[at]); };
    const uint8_t lead = byte(i);
    // Continuation count from the lead byte: 0xC2..0xDF one, 0xE0..0xEF two, 0xF0..0xF4 three;
    // ASCII, stray continuation bytes, 0xC0, 0xC1 and bytes above 0xF4 stand alone.
    const int extra = lead > 0xF4 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
    // A sequence that would run past the end of the text also leaves its lead byte standing alone.
    if (extra == 0 || i + size_t(extra) >= text.size()) {
        ++i;
        return lead;
    }
    // Keeps the lead byte's payload bits: 5 for two-byte, 4 for three-byte and 3 for four-byte
    // sequences.
    uint32_t code = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;  // overlong forms and surrogates are not characters
        return lead;
    }
    i += size_t(extra) + 1;
    return code;
}

// Adds at most one blank and none at the start, so runs of separators collapse and the output
// never begins with a blank.
void separate(std::string& out) {
    if (!out.empty() && out.back() != ' ') out += ' ';
}

}  // namespace

// Example: "Rock & Roll!" becomes "rock and roll": the blank before '&' already separates, "and "
// follows, the next blank adds nothing, and the blank from '!' is trimmed at the end.
std::string foldSearchText(std::string_view text, int variant) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const uint32_t c = nextCodePoint(text, i);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else if (c >= 'A' && c <= 'Z') {
            out += char(c - 'A' + 'a');
        } else if (c == '\'' || c == '`' || c == 0xB4 || c == 0x2018 || c == 0x2019) {
            // apostrophes vanish: "don't" matches "dont"
        } else if (c == '&') {
            separate(out);
            out += "and ";
        } else if (c < 0xC0 || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F)) {
            separate(out);
        } else if (c <= 0xFF) {
            switch (const char base = kLatin1[c - 0xC0]) {
                case '1':
                    out += variant == 1 ? "ae" : "a";
                    break;
                case '2':
                    out += variant == 1 ? "oe" : "o";
                    break;
                case '3':
                    out += variant == 1 ? "ue" : "u";
                    break;
                case '4':
                    out += "ae";
                    break;
                case '5':
                    out += "ss";
                    break;
                default:
                    out += base;
            }
        } else if (c <= 0x17F) {
            const char base = kExtendedA[c - 0x100];
            if (base == '#')
                out += "oe";
            else
                out += base;
        } else {
            // Any other script is copied as its original bytes, unchanged and in its own case.
            out.append(text.substr(start, i - start));
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Example: "AC/DC" gives "ac dc" for plain and umlaut and "acdc" for compact.
FoldedField foldField(std::string_view utf8) {
    FoldedField field;
    field.plain = foldSearchText(utf8, 0);
    field.umlaut = foldSearchText(utf8, 1);
    field.compact = field.plain;
    std::erase(field.compact, ' ');
    return field;
}

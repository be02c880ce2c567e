// Text and value helpers shared by the tag parsers: character-set conversion to UTF-8, trimming,
// number pairs, genre normalisation and the loudness-gain keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "library/Tags.h"
#include "platform/Utf8.h"

// Collects the fields while the parsers run; remembers where the gains came from, because a
// ReplayGain value always replaces an R128 one and never the other way round.
struct TagCollector {
    TrackTags tags;
    bool trackGainFromReplayGain = false;
    bool albumGainFromReplayGain = false;
};

std::string trimTag(std::string_view text);
// ASCII letters upper-cased (tag keys), other bytes unchanged.
std::string upperAscii(std::string_view text);
// UTF-16 code units to UTF-8, stopping at the first zero unit; surrogate pairs combined, lone
// surrogates replaced by U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian);

// "3/12" → 3 and 12; each part trimmed and read as its leading digits (0 when none).
void parseNumberPair(std::string_view text, int32_t& number, int32_t* total);
int32_t leadingNumber(std::string_view text);
// The first run of four ASCII digits, else empty.
std::string firstYear(std::string_view text);
// Trims; "(17)" or "17" → "Rock"; "(17)Rock and Roll" → "Rock and Roll"; else unchanged.
std::string normaliseGenre(std::string_view text);
// Entry of the 148-name ID3v1 genre table; empty for 148 and above.
std::string_view genreName(uint32_t index);

// Field setters used by every container.
void setYear(TagCollector& c, std::string_view text);  // only while year is still empty
// Offers a key (upper case) and value to the loudness-gain parser; false when it is not a gain.
bool applyGainTag(TagCollector& c, std::string_view key, std::string_view value);
// Fills the fields `into` left empty (texts, zero numbers, absent gains) from a second tag of the
// same file; the cover flag is set when either has a picture. The duration is left alone.
void fillMissingTags(TagCollector& into, const TagCollector& from);
// Clamps a computed duration: NaN, infinite or negative values become 0.
double saneDuration(double seconds);

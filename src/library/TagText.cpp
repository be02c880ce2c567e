// Character sets, trimming, numbers, genres and gain values of tags.
#include "library/TagText.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace {

// clang-format off
constexpr std::array<std::string_view, 148> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal", "New Age",
    "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska",
    "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion",
    "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock",
    "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult",
    "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro",
    "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob",
    "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson",
    "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club",
    "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror",
    "Indie", "BritPop", "Afro-Punk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal",
    "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop",
    "Synthpop",
};
// clang-format on

bool isBlank(char c) {
    // Only these four ASCII characters count as blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Parses a decimal number made of "+-.0123456789" characters; false when none.
bool parseDecimal(std::string_view text, double& value) {
    // Signs and dots are accepted anywhere in the prefix, so "1-2" passes the scan and strtod then
    // reads only "1". Prefixes longer than 64 characters are rejected.
    size_t n = 0;
    while (n < text.size() && (isDigit(text[n]) || text[n] == '+' || text[n] == '-' || text[n] == '.')) ++n;
    if (n == 0 || n > 64) return false;
    const std::string number(text.substr(0, n));
    char* end = nullptr;
    value = std::strtod(number.c_str(), &end);
    // end equal to the start means strtod read nothing, as for "." or "+-".
    return end != number.c_str() && std::isfinite(value);
}

}  // namespace

std::string trimTag(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    return out;
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    // A trailing odd byte is ignored.
    const size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t i) -> uint32_t {
        const auto a = uint8_t(bytes[2 * i]), b = uint8_t(bytes[2 * i + 1]);
        return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = unitAt(i);
        // A zero unit ends the text, dropping terminators and anything after them.
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A lone surrogate, or a high surrogate without a matching low one, becomes U+FFFD.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

// Digits are read after trimming and stop at the first non-digit: "07/12" gives 7, "3a" gives 3,
// and "" gives 0. A value above the int32 range returns 0 rather than wrapping.
int32_t leadingNumber(std::string_view text) {
    const std::string t = trimTag(text);
    int64_t value = 0;
    size_t i = 0;
    for (; i < t.size() && isDigit(t[i]); ++i) {
        value = value * 10 + (t[i] - '0');
        if (value > 0x7FFFFFFF) return 0;
    }
    return int32_t(value);
}

void parseNumberPair(std::string_view text, int32_t& number, int32_t* total) {
    // "3/12" gives 3 and 12. Without a slash, substr(0, npos) takes the whole text and *total is
    // left untouched.
    const size_t slash = text.find('/');
    number = leadingNumber(text.substr(0, slash));
    if (total && slash != std::string_view::npos) *total = leadingNumber(text.substr(slash + 1));
}

// Returns the first run of four digits anywhere: "c. 1999" gives "1999", "12345" gives "1234", and
// "99" gives empty.
std::string firstYear(std::string_view text) {
    for (size_t i = 0; i + 4 <= text.size(); ++i)
        if (isDigit(text[i]) && isDigit(text[i + 1]) && isDigit(text[i + 2]) && isDigit(text[i + 3]))
            return std::string(text.substr(i, 4));
    return {};
}

std::string_view genreName(uint32_t index) {
    // Any index of 148 or more gives an empty name.
    return index < kGenres.size() ? kGenres[index] : std::string_view();
}

// "(17)Rock" gives "Rock", "(17)" and "17" both look up index 17 (Rock), and "Jazz" is returned as
// is.
std::string normaliseGenre(std::string_view raw) {
    const std::string text = trimTag(raw);
    auto allDigits = [](std::string_view s) {
        // At most 9 digits, so std::stoul below cannot throw and the value fits uint32_t.
        if (s.empty() || s.size() > 9) return false;
        for (char c : s)
            if (!isDigit(c)) return false;
        return true;
    };
    // At least "(", a digit and ")" are needed. An empty "()" fails allDigits and falls through.
    if (text.size() >= 3 && text[0] == '(') {
        const size_t close = text.find(')');
        if (close != std::string::npos && allDigits(std::string_view(text).substr(1, close - 1))) {
            const std::string rest = trimTag(std::string_view(text).substr(close + 1));
            if (!rest.empty()) return rest;
            return std::string(genreName(uint32_t(std::stoul(text.substr(1, close - 1)))));
        }
    }
    if (allDigits(text)) return std::string(genreName(uint32_t(std::stoul(text))));
    return text;
}

void setYear(TagCollector& c, std::string_view text) {
    // The first year found wins. Text without four digits leaves the year empty so a later frame
    // can still set it.
    if (c.tags.year.empty()) c.tags.year = firstYear(text);
}

// Returns false only for keys that are not gain keys. A gain key with a rejected value still
// returns true.
bool applyGainTag(TagCollector& c, std::string_view key, std::string_view value) {
    const bool track = key == "REPLAYGAIN_TRACK_GAIN" || key == "R128_TRACK_GAIN";
    const bool album = key == "REPLAYGAIN_ALBUM_GAIN" || key == "R128_ALBUM_GAIN";
    if (!track && !album) return false;
    const std::string text = trimTag(value);
    float* gain = track ? &c.tags.trackGain : &c.tags.albumGain;
    bool* has = track ? &c.tags.hasTrackGain : &c.tags.hasAlbumGain;
    bool* fromReplayGain = track ? &c.trackGainFromReplayGain : &c.albumGainFromReplayGain;
    if (key.substr(0, 10) == "REPLAYGAIN") {
        std::string_view v = text;
        if (!v.empty() && v.front() == '+') v.remove_prefix(1);
        double db = 0;
        // Values outside ±60 dB or without a number are ignored. "-6.5 dB" parses as -6.5 because
        // the scan stops at the space.
        if (!parseDecimal(v, db) || db < -60 || db > 60) return true;
        *gain = float(db);
        *has = true;
        *fromReplayGain = true;
    } else {
        // A ReplayGain value arriving later overwrites an R128 one, and an R128 value never
        // replaces ReplayGain.
        if (*fromReplayGain) return true;  // ReplayGain wins whatever the order
        std::string_view v = text;
        const bool negative = !v.empty() && v.front() == '-';
        if (negative) v.remove_prefix(1);
        // More than 9 digits is rejected so that units cannot overflow int32_t.
        if (v.empty() || v.size() > 9) return true;
        int32_t units = 0;
        for (char ch : v) {
            if (!isDigit(ch)) return true;
            units = units * 10 + (ch - '0');
        }
        *gain = float((negative ? -units : units) / 256.0 + 5.0);
        *has = true;
    }
    return true;
}

// Only empty strings and zero numbers are filled. The ReplayGain origin flag travels with a copied
// gain so that applyGainTag's precedence still holds afterwards.
void fillMissingTags(TagCollector& into, const TagCollector& from) {
    TrackTags& t = into.tags;
    const TrackTags& f = from.tags;
    for (auto field : {&TrackTags::title, &TrackTags::artist, &TrackTags::album, &TrackTags::albumArtist,
                       &TrackTags::year, &TrackTags::genre})
        if ((t.*field).empty()) t.*field = f.*field;
    for (auto field : {&TrackTags::trackNo, &TrackTags::trackTotal, &TrackTags::discNo, &TrackTags::discTotal})
        if (t.*field == 0) t.*field = f.*field;
    t.hasCover = t.hasCover || f.hasCover;
    if (!t.hasTrackGain && f.hasTrackGain) {
        t.trackGain = f.trackGain;
        t.hasTrackGain = true;
        into.trackGainFromReplayGain = from.trackGainFromReplayGain;
    }
    if (!t.hasAlbumGain && f.hasAlbumGain) {
        t.albumGain = f.albumGain;
        t.hasAlbumGain = true;
        into.albumGainFromReplayGain = from.albumGainFromReplayGain;
    }
}

double saneDuration(double seconds) {
    // NaN, infinity, zero and negative values all become 0.
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

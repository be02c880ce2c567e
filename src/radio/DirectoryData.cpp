// Query building and answer extraction for the station directory, and its built-in lists.
#include "radio/DirectoryData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include "net/Json.h"
#include "net/PercentEncode.h"

namespace {

// One row of the built-in table: the code with its German and English name, held as views into
// literals so the whole table stays constexpr.
struct KnownCountry {
    std::string_view code, german, english;
};

// The countries offered before the directory's list arrives, in this order after DE, AT, CH.
constexpr std::array<KnownCountry, 50> kKnownCountries = {{
    {"DE", "Deutschland", "Germany"},  {"AT", "Österreich", "Austria"},
    {"CH", "Schweiz", "Switzerland"},  {"NL", "Niederlande", "Netherlands"},
    {"BE", "Belgien", "Belgium"},      {"LU", "Luxemburg", "Luxembourg"},
    {"FR", "Frankreich", "France"},    {"GB", "Großbritannien", "United Kingdom"},
    {"IE", "Irland", "Ireland"},       {"US", "USA", "USA"},
    {"CA", "Kanada", "Canada"},        {"IT", "Italien", "Italy"},
    {"ES", "Spanien", "Spain"},        {"PT", "Portugal", "Portugal"},
    {"PL", "Polen", "Poland"},         {"CZ", "Tschechien", "Czechia"},
    {"SK", "Slowakei", "Slovakia"},    {"HU", "Ungarn", "Hungary"},
    {"DK", "Dänemark", "Denmark"},     {"SE", "Schweden", "Sweden"},
    {"NO", "Norwegen", "Norway"},      {"FI", "Finnland", "Finland"},
    {"GR", "Griechenland", "Greece"},  {"TR", "Türkei", "Turkey"},
    {"RU", "Russland", "Russia"},      {"UA", "Ukraine", "Ukraine"},
    {"RO", "Rumänien", "Romania"},     {"BG", "Bulgarien", "Bulgaria"},
    {"HR", "Kroatien", "Croatia"},     {"RS", "Serbien", "Serbia"},
    {"SI", "Slowenien", "Slovenia"},   {"BR", "Brasilien", "Brazil"},
    {"MX", "Mexiko", "Mexico"},        {"AR", "Argentinien", "Argentina"},
    {"AU", "Australien", "Australia"}, {"NZ", "Neuseeland", "New Zealand"},
    {"JP", "Japan", "Japan"},          {"CN", "China", "China"},
    {"IN", "Indien", "India"},         {"ZA", "Südafrika", "South Africa"},
    {"EG", "Ägypten", "Egypt"},        {"IL", "Israel", "Israel"},
    {"IS", "Island", "Iceland"},       {"EE", "Estland", "Estonia"},
    {"LV", "Lettland", "Latvia"},      {"LT", "Litauen", "Lithuania"},
    {"CY", "Zypern", "Cyprus"},        {"MT", "Malta", "Malta"},
    {"KR", "Südkorea", "South Korea"}, {"TH", "Thailand", "Thailand"},
}};

// Kept in key order, so builtInTags hands them out already sorted the way parseTags sorts its
// result.
constexpr std::array<std::string_view, 29> kKnownTags = {
    "80s",     "90s",    "ambient", "blues",    "chillout", "classical", "country", "dance",  "electronic", "folk",
    "hip-hop", "house",  "indie",   "jazz",     "latin",    "lounge",    "metal",   "news",   "oldies",     "pop",
    "punk",    "reggae", "rock",    "schlager", "soul",     "talk",      "techno",  "trance", "world music"};

// Words that say nothing about a station's style.
constexpr std::array<std::string_view, 14> kExcludedTags = {"radio",    "fm",       "am",    "music",  "online",
                                                            "internet", "webradio", "local", "public", "station",
                                                            "free",     "live",     "hits",  "variety"};

constexpr size_t kMaxTags = 150;
// Checked only after repeated codes are added up, so two rows of 3 and 4 stations for one code
// pass as 7.
constexpr int kMinCountryStations = 5;
constexpr int kMinTagStations = 30;

// ASCII-only case mapping: bytes of multi-byte UTF-8 sequences pass unchanged and no locale is
// consulted.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Missing, non-numeric, NaN, infinite and non-positive values give 0, values from INT_MAX up
// saturate, and the rest are truncated, so 128.7 becomes 128.
int countOf(const net::JsonValue& object, std::string_view key) {
    const double value = net::getNumber(object, key, 0);
    if (!std::isfinite(value) || value <= 0) return 0;
    if (value >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(value);
}

// Linear search over the table; the code has to be upper case already to match, and null means the
// table lacks it.
const KnownCountry* knownCountry(std::string_view code) {
    for (const KnownCountry& entry : kKnownCountries)
        if (entry.code == code) return &entry;
    return nullptr;
}

// DE, AT and CH lead; the rest follow by name.
int leadRank(std::string_view code) {
    if (code == "DE") return 0;
    if (code == "AT") return 1;
    if (code == "CH") return 2;
    return 3;
}

// A name as it sorts: ASCII letters in lower case, German umlauts as their base letter and ß as
// "ss", so "Ägypten" sorts among the A's. Other bytes keep their order.
std::string sortKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // A 0xC3 lead byte is folded only together with one of the listed second bytes; any other
        // pair, or a 0xC3 as the last byte, falls through and is lowered byte by byte.
        if (c == '\xC3' && i + 1 < name.size()) {
            const std::string_view folded = [](char next) -> std::string_view {
                switch (next) {
                    case '\x84':
                    case '\xA4':
                        return "a";  // Ä ä
                    case '\x96':
                    case '\xB6':
                        return "o";  // Ö ö
                    case '\x9C':
                    case '\xBC':
                        return "u";  // Ü ü
                    case '\x9F':
                        return "ss";  // ß
                    default:
                        return {};
                }
            }(name[i + 1]);
            if (!folded.empty()) {
                key += folded;
                // Skips the second byte, which the folded letters already stand for.
                ++i;
                continue;
            }
        }
        key += lower(c);
    }
    return key;
}

void sortCountries(std::vector<Country>& countries) {
    std::stable_sort(countries.begin(), countries.end(), [](const Country& a, const Country& b) {
        const int ra = leadRank(a.code), rb = leadRank(b.code);
        // Different ranks decide at once; within rank 3 the sort keys decide, so "Ägypten"
        // ("agypten") comes before "Argentinien". Equal lead ranks compare as equal and keep their
        // order through the stable sort.
        return ra != rb ? ra < rb : (ra == 3 && sortKey(a.name) < sortKey(b.name));
    });
}

// Only the value is percent-encoded, so the key has to carry its own "&" and "=" ready to send.
void appendParam(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += percentEncode(value);
}

// A JSON object, a scalar or unparsable text all give nullopt, and each caller then returns an
// empty list.
std::optional<net::JsonValue> parseArray(std::string_view json) {
    std::optional<net::JsonValue> doc = net::parseJson(json);
    if (!doc || doc->kind() != net::JsonKind::Array) return std::nullopt;
    return doc;
}

}  // namespace

std::string searchPath(const SearchFilter& filter) {
    // The MP3 codec, the hidebroken flag and the limit of 120 go into every query; the order and
    // filters are appended after them.
    std::string path = "/json/stations/search?codec=MP3&hidebroken=true&limit=120";
    // Any order other than 1 or 2 falls back to the click count, so out-of-range values still give
    // a valid query.
    if (filter.order == 1)
        path += "&order=name";
    else if (filter.order == 2)
        path += "&order=bitrate&reverse=true";
    else
        path += "&order=clickcount&reverse=true";
    // A name made only of blanks trims to empty and adds no name parameter.
    const std::string_view name = trimBlanks(filter.name);
    if (!name.empty()) appendParam(path, "&name=", name);
    // Country and tag are sent as given, without trimming; an empty one adds no parameter.
    if (!filter.countrycode.empty()) appendParam(path, "&countrycode=", filter.countrycode);
    if (!filter.tag.empty()) appendParam(path, "&tag=", filter.tag);
    // Zero or negative minimum bitrates are left out rather than sent.
    if (filter.bitrateMin > 0) path += "&bitrateMin=" + std::to_string(filter.bitrateMin);
    return path;
}

std::string clickPath(std::string_view stationuuid) {
    return "/json/url/" + percentEncode(stationuuid);
}

std::vector<Station> parseSearchResults(std::string_view json) {
    std::vector<Station> stations;
    const std::optional<net::JsonValue> doc = parseArray(json);
    if (!doc) return stations;
    // URLs already taken; the first station with a given URL wins.
    std::unordered_set<std::string> urls;
    for (const net::JsonValue& item : doc->items()) {
        const net::JsonValue* codec = net::find(item, "codec");
        if (!codec) continue;
        const std::string& codecText = codec->text();
        // Accepts "MP3", "mp3" or "Mp3": the first two letters ignore case, but the third byte has
        // to be '3' and the length exactly 3. Items without a codec field are skipped.
        if (codecText.size() != 3 || upper(codecText[0]) != 'M' || upper(codecText[1]) != 'P' || codecText[2] != '3')
            continue;
        Station station;
        station.name = trimBlanks(net::getString(item, "name"));
        // The resolved URL is preferred and the plain one used only when the resolved one is
        // missing or empty.
        station.url = net::getString(item, "url_resolved");
        if (station.url.empty()) station.url = net::getString(item, "url");
        // Short-circuiting means a URL is recorded only after the name and address checks pass, so
        // a rejected item never blocks a later valid one with the same URL.
        if (station.name.empty() || !isWebAddress(station.url) || !urls.insert(station.url).second) continue;
        station.countrycode = net::getString(item, "countrycode");
        station.tags = net::getString(item, "tags");
        // Goes through countOf, so a missing or negative bitrate becomes 0.
        station.bitrate = countOf(item, "bitrate");
        station.stationuuid = net::getString(item, "stationuuid");
        station.favicon = net::getString(item, "favicon");
        station.homepage = net::getString(item, "homepage");
        stations.push_back(std::move(station));
    }
    return stations;
}

std::vector<Country> parseCountries(std::string_view json, bool german) {
    std::vector<Country> countries;
    const std::optional<net::JsonValue> doc = parseArray(json);
    if (!doc) return countries;
    // Maps each code to the index of its entry in countries; it is used only during the loop,
    // before erase_if moves entries.
    std::map<std::string, size_t> byCode;
    for (const net::JsonValue& item : doc->items()) {
        std::string code = net::getString(item, "iso_3166_1");
        // Upper-cased before the check, so "de" is accepted and merged with "DE".
        for (char& c : code) c = upper(c);
        std::string name = net::getString(item, "name");
        // Rejects anything but exactly two ASCII letters, and rows without a name.
        if (code.size() != 2 || !isLetter(code[0]) || !isLetter(code[1]) || name.empty()) continue;
        const int count = countOf(item, "stationcount");
        const auto [at, added] = byCode.try_emplace(code, countries.size());
        if (!added) {
            int& total = countries[at->second].stationCount;
            // Both values are non-negative, so comparing against INT_MAX minus total detects
            // overflow without causing it and the sum saturates. A repeated row keeps the first
            // row's name.
            total = count > std::numeric_limits<int>::max() - total ? std::numeric_limits<int>::max() : total + count;
            continue;
        }
        // The German name is taken only when the table knows the code; otherwise the directory's
        // name stays.
        if (const KnownCountry* known = german ? knownCountry(code) : nullptr) name = known->german;
        countries.push_back({std::move(code), std::move(name), count});
    }
    std::erase_if(countries, [](const Country& c) { return c.stationCount < kMinCountryStations; });
    sortCountries(countries);
    return countries;
}

std::vector<Tag> parseTags(std::string_view json) {
    std::vector<Tag> tags;
    const std::optional<net::JsonValue> doc = parseArray(json);
    if (!doc) return tags;
    for (const net::JsonValue& item : doc->items()) {
        std::string key = net::getString(item, "name");
        // Lower-cased before every check, so "Radio" is caught by the exclusion list and the
        // length limits apply to the folded key.
        for (char& c : key) c = lower(c);
        const int count = countOf(item, "stationcount");
        // The length is counted in bytes: 3 to 24 inclusive.
        if (key.size() < 3 || key.size() > 24 || count < kMinTagStations) continue;
        if (std::find(kExcludedTags.begin(), kExcludedTags.end(), key) != kExcludedTags.end()) continue;
        std::string label = key;
        // Only an ASCII first letter changes: "hip-hop" becomes "Hip-hop", while a key starting
        // with a multi-byte letter keeps its first byte as is.
        label[0] = upper(label[0]);
        tags.push_back({std::move(key), std::move(label), count});
    }
    // Most stations first, ties by key, so the keep loop below sees each key first at its highest
    // count: "rock" at 900 is kept and "rock" at 500 is skipped.
    std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
        return a.stationCount != b.stationCount ? a.stationCount > b.stationCount : a.key < b.key;
    });
    // The same word in another case counts once, with its highest count.
    std::vector<Tag> unique;
    for (Tag& tag : tags) {
        // Stops once the limit of distinct keys is reached; tags with fewer stations are never
        // looked at.
        if (unique.size() == kMaxTags) break;
        if (std::none_of(unique.begin(), unique.end(), [&](const Tag& t) { return t.key == tag.key; }))
            unique.push_back(std::move(tag));
    }
    tags = std::move(unique);
    // Keys are unique at this point, so the result is strictly ordered by key.
    std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.key < b.key; });
    return tags;
}

std::vector<Country> builtInCountries(bool german) {
    std::vector<Country> countries;
    countries.reserve(kKnownCountries.size());
    for (const KnownCountry& entry : kKnownCountries)
        countries.push_back({std::string(entry.code), std::string(german ? entry.german : entry.english), 0});
    // Sorted like the downloaded list, so DE, AT and CH come first and the rest follow by the name
    // in the chosen language.
    sortCountries(countries);
    return countries;
}

std::vector<Tag> builtInTags() {
    std::vector<Tag> tags;
    tags.reserve(kKnownTags.size());
    for (const std::string_view key : kKnownTags) {
        std::string label(key);
        // Only the first letter is upper-cased: "world music" becomes "World music".
        label[0] = upper(label[0]);
        tags.push_back({std::string(key), std::move(label), 0});
    }
    return tags;
}

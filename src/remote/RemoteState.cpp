// stateJson: the members in the order phones read them, the guest tag in place of guest ids.
#include "remote/RemoteState.h"

#include <charconv>
#include <cmath>

#include "net/Json.h"
#include "remote/GuestText.h"

// Fixed notation with exactly three digits after the point, so 1.23456 becomes "1.235" and 2
// becomes "2.000"; NaN and infinity are written as "0.000" because JSON has no literal for them.
std::string formatThreeDecimals(double value) {
    if (!std::isfinite(value)) value = 0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

// Returns the first stored wish for the path by linear scan; an empty path, such as when nothing
// plays, never matches.
const RemoteWish* findWish(const std::vector<RemoteWish>& wishes, const std::filesystem::path& track) {
    if (track.empty()) return nullptr;
    for (const RemoteWish& wish : wishes)
        if (wish.track == track) return &wish;
    return nullptr;
}

namespace {

void member(std::string& out, const char* name) {
    // A comma goes in only when something follows the opening brace, so every buffer passed here
    // must start with "{".
    if (out.size() > 1) out += ',';
    out += '"';
    out += name;
    out += "\":";
}
void stringMember(std::string& out, const char* name, std::string_view value) {
    member(out, name);
    net::appendJsonString(out, value);
}
void boolMember(std::string& out, const char* name, bool value) {
    member(out, name);
    out += value ? "true" : "false";
}
void numberMember(std::string& out, const char* name, double value) {
    member(out, name);
    out += formatThreeDecimals(value);
}
void wishMembers(std::string& out, const RemoteWish& wish) {
    // The leading commas assume a member already precedes, which holds at both call sites: after
    // the numbers and after an item's artist.
    out += ",\"by\":";
    net::appendJsonString(out, wish.guestName);
    out += ",\"w\":\"" + guestTag(wish.guestId) + '"';
}

}  // namespace

std::string stateJson(const StateInputs& in) {
    const RemoteSnapshot& s = in.snapshot;
    const RemoteConfig& c = in.config;
    std::string out = "{";
    stringMember(out, "title", s.title);
    stringMember(out, "artist", s.artist);
    stringMember(out, "album", s.album);
    stringMember(out, "app", s.app);
    stringMember(out, "mode", s.mode);
    stringMember(out, "lyric", s.lyric);
    stringMember(out, "coverKey", s.coverKey);
    boolMember(out, "playing", s.playing);
    boolMember(out, "radio", s.radio);
    boolMember(out, "party", c.party);
    // Outside party mode karaoke is always false and the three guest permissions are always true,
    // since only party guests are restricted.
    boolMember(out, "karaoke", c.party && c.karaokeOnly);
    boolMember(out, "skip", !c.party || c.guestSkip);
    boolMember(out, "volCtl", !c.party || c.guestVolume);
    boolMember(out, "visCtl", !c.party || c.guestVisuals);
    boolMember(out, "german", s.german);
    numberMember(out, "position", s.position);
    numberMember(out, "duration", s.duration);
    numberMember(out, "radioDelay", s.radioDelay);
    numberMember(out, "volume", s.volume);
    // The limit and the current track's wisher are sent only in party mode.
    if (c.party) {
        member(out, "limit");
        // A negative limit is sent as 0, the value that means unlimited.
        out += std::to_string(std::max(c.wishLimit, 0));
        if (const RemoteWish* wish = findWish(in.wishes, s.currentPath)) wishMembers(out, *wish);
    }
    member(out, "queue");
    out += '[';
    bool first = true;
    for (const RemoteQueueItem& item : s.queue) {
        if (!first) out += ',';
        first = false;
        out += "{\"title\":";
        net::appendJsonString(out, item.title);
        out += ",\"artist\":";
        net::appendJsonString(out, item.artist);
        // With no coverId function, or an empty id from it, the item carries no "id" member.
        if (in.coverId) {
            if (const std::string id = in.coverId(item.path); !id.empty()) out += ",\"id\":\"" + id + '"';
        }
        if (c.party)
            if (const RemoteWish* wish = findWish(in.wishes, item.path)) wishMembers(out, *wish);
        out += '}';
    }
    out += "]}";
    return out;
}

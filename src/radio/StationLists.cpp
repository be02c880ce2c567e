// Changes to the station lists: a started station, an imported list, an edited favourite.
#include "radio/StationLists.h"

#include <algorithm>
#include <unordered_set>

// Edits StationLists in place. notePlayed updates every matching favourite and moves the station
// to the front of recent. Its recent count rises only when no favourite took the start, e.g. a
// non-favourite with count 3 in recent comes back first with 4. mergeImported and stationEditError
// compare urls with the favourites.
void notePlayed(StationLists& lists, const Station& station, double now) {
    bool favourite = false;
    for (Station& entry : lists.favourites) {
        if (entry.url != station.url) continue;
        favourite = true;
        ++entry.playCount;
        entry.lastPlayed = now;
    }
    Station heard = station;
    const size_t known = findStation(lists.recent, station.url);
    if (known < lists.recent.size()) {
        // heard keeps the started station's other fields but takes the count it had in recent. The
        // old entry is erased, so the url appears once.
        heard.playCount = lists.recent[known].playCount;
        lists.recent.erase(lists.recent.begin() + std::ptrdiff_t(known));
    }
    heard.lastPlayed = now;
    if (!favourite) ++heard.playCount;
    lists.recent.insert(lists.recent.begin(), std::move(heard));
    if (lists.recent.size() > kMaxRecentStations) lists.recent.resize(kMaxRecentStations);
}

size_t mergeImported(StationLists& lists, const std::vector<Station>& imported, std::string_view group) {
    size_t added = 0;
    std::unordered_set<std::string> taken;
    for (const Station& favourite : lists.favourites) taken.insert(favourite.url);
    for (const Station& station : imported) {
        // taken grows with each import, so a url repeated inside the import is added only once.
        if (!isWebAddress(station.url) || !taken.insert(station.url).second) continue;
        Station entry = station;
        if (entry.group.empty()) entry.group = group;
        lists.favourites.push_back(std::move(entry));
        ++added;
    }
    return added;
}

std::string stationEditError(const std::vector<Station>& favourites, const Station& edited,
                             std::string_view originalUrl) {
    if (!isWebAddress(edited.url)) return kStationSchemeError;
    // An unchanged url is not a duplicate of itself; for a new favourite originalUrl is empty.
    if (edited.url != originalUrl && findStation(favourites, edited.url) < favourites.size())
        return kStationDuplicateError;
    return {};
}

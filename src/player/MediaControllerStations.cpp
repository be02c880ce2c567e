// MediaController's station lists: loading "stations.tsv" (keeping an unreadable one aside),
// the changes the interface makes, import and export, and starting a station.
#include <chrono>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "player/MediaController.h"
#include "radio/StationFile.h"
#include "radio/StationImport.h"
#include "radio/StationLists.h"

namespace {

constexpr const char* kStationsFileName = "stations.tsv";

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void MediaController::loadStations() {
    // The station lists live under dataDir_.
    const std::filesystem::path path = dataDir_ / kStationsFileName;
    StationsLoad load = ::loadStations(path);
    // On an unreadable file stations_ is left as it was, and the flag makes the next
    // stationsChanged move the file aside before anything is written over it.
    if (load.status == StationsLoad::Status::Unreadable) {
        // Saving would replace the user's favourites by empty lists: the file is moved aside first.
        logError("„{}“ nicht lesbar ({}); sie wird vor dem nächsten Speichern als „{}.unreadable“ aufbewahrt",
                 path.string(), load.error, kStationsFileName);
        stationsUnreadable_ = true;
        stationNotice_ = "Senderliste nicht lesbar – sie wird als „stations.tsv.unreadable“ aufbewahrt";
        return;
    }
    stations_ = std::move(load.lists);
}

void MediaController::stationsChanged() {
    // Nothing is written when persistence is off, or after moving an unreadable file aside has
    // failed, which leaves stationsWritable_ false.
    if (!persist_ || !stationsWritable_) return;
    const std::filesystem::path path = dataDir_ / kStationsFileName;
    if (stationsUnreadable_) {
        // The flag is cleared before the attempt, so moving the file aside is tried once; on
        // failure saving is switched off for good.
        stationsUnreadable_ = false;
        if (const std::string error = keepUnreadableStations(path); !error.empty()) {
            logError("„{}“ nicht beiseitegelegt ({}); Senderlisten werden nicht gespeichert", path.string(), error);
            stationsWritable_ = false;
            stationNotice_ = "Senderliste nicht gespeichert – die alte Datei ließ sich nicht beiseitelegen";
            return;
        }
        logInfo("„{}“ als „{}.unreadable“ aufbewahrt", path.string(), kStationsFileName);
    }
    // The lambda takes its own copy of the lists, so later edits here cannot change what the saver
    // thread writes.
    stationSaver_.post([path, lists = stations_] {
        if (const std::string error = saveStations(lists, path); !error.empty())
            logWarn("Senderliste konnte nicht gespeichert werden: {}", error);
    });
}

void MediaController::playStation(const Station& station) {
    // A station without a name is played under its URL.
    playRadio(station.url, station.name.empty() ? station.url : station.name, station.tags);
    // The play is recorded before stationsChanged, so the saved lists already include it.
    notePlayed(stations_, station, nowSeconds());
    // A click is only counted when the directory counts clicks.
    if (directory_.countsClicks()) directory_.countClick(station.stationuuid);
    stationsChanged();
}

std::string MediaController::saveFavourite(const Station& station, const std::string& originalUrl) {
    // A validation error is returned as it is, and the lists stay unchanged and unsaved.
    if (std::string error = stationEditError(stations_.favourites, station, originalUrl); !error.empty()) return error;
    // An empty originalUrl means a new station; any index at or past the end, the not-found case
    // included, appends instead of replacing.
    const size_t at =
        originalUrl.empty() ? stations_.favourites.size() : findStation(stations_.favourites, originalUrl);
    if (at < stations_.favourites.size())
        stations_.favourites[at] = station;
    else
        stations_.favourites.push_back(station);
    stationsChanged();
    return {};
}

void MediaController::removeFavourite(const std::string& url) {
    const size_t at = findStation(stations_.favourites, url);
    if (at == stations_.favourites.size()) return;
    stations_.favourites.erase(stations_.favourites.begin() + std::ptrdiff_t(at));
    stationsChanged();
}

void MediaController::moveFavourite(size_t from, size_t to) {
    auto& list = stations_.favourites;
    // Out-of-range or equal indices are ignored. Example: moving 0 to 2 in [A,B,C] erases A to
    // give [B,C], then inserts it at 2 to give [B,C,A].
    if (from >= list.size() || to >= list.size() || from == to) return;
    Station moved = std::move(list[from]);
    list.erase(list.begin() + std::ptrdiff_t(from));
    list.insert(list.begin() + std::ptrdiff_t(to), std::move(moved));
    stationsChanged();
}

void MediaController::clearRecentStations() {
    if (stations_.recent.empty()) return;
    stations_.recent.clear();
    stationsChanged();
}

size_t MediaController::importStations(std::string_view text, const std::string& group) {
    // Returns how many stations were added; the lists are saved only when at least one was.
    const size_t added = mergeImported(stations_, importStationList(text), group);
    if (added > 0) stationsChanged();
    return added;
}

MediaController::ImportResult MediaController::importStationFile(const std::filesystem::path& path,
                                                                 const std::string& group) {
    std::error_code ec;
    // The size is checked only when it could be read; if reading it failed, ec makes the next step
    // report the file as unreadable.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kStationImportLimitBytes) {
        logWarn("Senderliste „{}“ nicht importiert: größer als 4 MiB", path.string());
        return {0, "Die Senderliste ist zu groß (höchstens 4 MiB)."};
    }
    std::string text;
    // The same limit bounds the read itself.
    if (ec || !readFileBounded(path, kStationImportLimitBytes, text)) {
        logWarn("Senderliste „{}“ nicht lesbar", path.string());
        return {0, "Die Senderliste ist nicht lesbar."};
    }
    const size_t added = importStations(text, group);
    logInfo("{} Sender aus „{}“ importiert", added, path.string());
    return {added, {}};
}

std::string MediaController::exportStationFile(const std::filesystem::path& path) const {
    // Only the favourites are exported; the returned text is empty on success.
    const std::string error = writeFileAtomically(path, exportStationList(stations_.favourites));
    if (!error.empty()) logWarn("Senderliste „{}“ nicht gespeichert: {}", path.string(), error);
    return error;
}

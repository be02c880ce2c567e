// stations: a station list as the program reads it ("stations.tsv" or an M3U/PLS list), one JSON
// line per station, optionally written back as "stations.tsv".
#include <cstdio>
#include <string>

#include "Commands.h"
#include "JsonOutput.h"
#include "platform/AtomicFile.h"
#include "radio/StationFile.h"
#include "radio/StationImport.h"

namespace {

// Prints one station as a single JSON line on stdout. The kind tag comes from the caller: "S" for
// a favourite and "R" for a recent station. bitrate and playCount are cast to int before they are
// added.
void printStation(std::string_view kind, const Station& s) {
    JsonLine line;
    line.add("kind", kind)
        .add("name", s.name)
        .add("url", s.url)
        .add("countrycode", s.countrycode)
        .add("tags", s.tags)
        .add("bitrate", int(s.bitrate))
        .add("stationuuid", s.stationuuid)
        .add("favicon", s.favicon)
        .add("homepage", s.homepage)
        .add("group", s.group)
        .add("playCount", int(s.playCount))
        .add("lastPlayed", s.lastPlayed);
    const std::string text = line.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

// Only two argument shapes are accepted: FILE alone, or FILE --save OUT. Anything else returns 2,
// which main turns into the usage text.
int runStations(const Args& args) {
    std::string save;
    if (args.size() == 3 && args[1] == "--save")
        save = args[2];
    else if (args.size() != 1)
        return 2;
    std::string text;
    if (!readFileBounded(args[0], kStationsFileLimitBytes, text))
        return fail("Datei nicht lesbar oder größer als 16 MiB: " + args[0]);
    StationLists lists;
    // A file that starts with the "#Pulsoria-Stations" header is read as the program's own station
    // file, with both favourites and recent entries. Anything else is treated as an M3U/PLS
    // import, and every entry it yields goes into favourites while recent stays empty.
    if (text.starts_with("#Pulsoria-Stations")) {
        lists = parseStations(text);
    } else {
        // Imports have a tighter size limit than the general read limit, so it is checked again
        // here, after the bounded read has already succeeded.
        if (text.size() > kStationImportLimitBytes) return fail("Senderliste größer als 4 MiB: " + args[0]);
        lists.favourites = importStationList(text);
    }
    for (const Station& s : lists.favourites) printStation("S", s);
    for (const Station& s : lists.recent) printStation("R", s);
    // The file is saved only after every station has been printed. If the save fails, the listing
    // still appears but the command exits with 1.
    if (!save.empty()) {
        if (const std::string error = saveStations(lists, save); !error.empty()) return fail(error);
    }
    return 0;
}

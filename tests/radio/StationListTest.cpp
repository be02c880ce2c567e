// The station lists without the network: "stations.tsv" written and read back, the M3U/PLS
// import and the M3U export, the list rules on play, import and edit, and a damaged
// "stations.tsv" kept aside instead of being replaced by empty lists.
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "player/MediaController.h"
#include "radio/StationFile.h"
#include "radio/StationImport.h"
#include "radio/StationLists.h"

namespace {

// Only name and url are set; every other field keeps the default Station gives it, which is why
// the expected file lines below show empty fields and zeros for everything else.
Station station(std::string name, std::string url) {
    Station s;
    s.name = std::move(name);
    s.url = std::move(url);
    return s;
}

// Reduces a list to its names in list order, so one vector comparison checks both which stations
// are present and their order.
std::vector<std::string> names(const std::vector<Station>& list) {
    std::vector<std::string> out;
    for (const Station& s : list) out.push_back(s.name);
    return out;
}

// Opens in binary mode so line endings reach the test as written, with no translation, and reads
// the whole file into one string.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- "stations.tsv" ----

TEST(StationsFile, RoundTripKeepsEveryFieldAndEscapesTabsAndBackslashes) {
    StationLists lists;
    // The name holds a real TAB and a single backslash; in the expected text they appear as a
    // backslash followed by t, and as a doubled backslash.
    Station full = station("Jazz\tRadio \\ Köln", "https://jazz.example/live.mp3");
    full.countrycode = "DE";
    full.tags = "jazz,smooth jazz";
    full.bitrate = 128;
    full.stationuuid = "9a8b-7c6d";
    full.favicon = "https://jazz.example/logo.png";
    full.homepage = "https://jazz.example/";
    full.group = "Abends\\tspät";  // a backslash before a 't' must not turn into a TAB
    full.playCount = 7;
    full.lastPlayed = 1700000000;
    lists.favourites.push_back(full);
    Station heard = station("Nachrichten", "http://news.example/s");
    heard.playCount = 2;
    heard.lastPlayed = 1700000123;
    lists.recent.push_back(heard);

    // Expected layout: a header line, then favourites as "S" lines before recent stations as "R"
    // lines, each with 12 tab-separated fields: kind, name, url, country code, tags, bitrate,
    // uuid, favicon, homepage, group, play count and last played. Empty fields are still written,
    // and a bitrate of zero is written as 0.
    const std::string text = formatStations(lists);
    EXPECT_EQ(text,
              "#Pulsoria-Stations 2\n"
              "S\tJazz\\tRadio \\\\ Köln\thttps://jazz.example/live.mp3\tDE\tjazz,smooth jazz\t128\t9a8b-7c6d\t"
              "https://jazz.example/logo.png\thttps://jazz.example/\tAbends\\\\tspät\t7\t1700000000\n"
              "R\tNachrichten\thttp://news.example/s\t\t\t0\t\t\t\t\t2\t1700000123\n");
    // Parsing the formatted text must give lists equal to the originals, so every escape written
    // above has to be undone exactly.
    EXPECT_EQ(parseStations(text), lists);
}

// Hand-edited names: only \t and \\ are escapes; any other backslash stays as written.
TEST(StationsFile, StrayBackslashesInHandEditedNamesStay) {
    // Each pair is the name as it stands in the file and the name parsing must produce. For
    // example, two backslashes followed by t decode to one backslash and a plain t, because the
    // escaped backslash is consumed first. A trailing backslash, or one before q, stays as
    // written.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\x", "C:\\x"}, {"Ende\\", "Ende\\"}, {"\\\\t", "\\t"}, {"a\\tb\\\\c", "a\tb\\c"}, {"\\q\\t", "\\q\t"}};
    for (const auto& [written, name] : cases) {
        // Wraps each written name in an otherwise complete 12-field favourite line, so the name is
        // the only thing that varies between cases.
        const std::string text = std::string("S\t") + written + "\thttp://a.example/\t\t\t0\t\t\t\t\t0\t0\n";
        const StationLists back = parseStations(text);
        // ASSERT stops the loop body before favourites[0] is read when nothing was parsed; the
        // written form labels any failure.
        ASSERT_EQ(back.favourites.size(), 1u) << written;
        EXPECT_EQ(back.favourites[0].name, name) << written;
    }
}

TEST(StationsFile, LineBreaksBecomeSpacesAndTimesAreWholeSeconds) {
    StationLists lists;
    // CR and LF each become one space, which gives the two spaces expected below.
    Station s = station("Zwei\r\nZeilen", "http://a.example/");
    // 1700000000.6 must come back as 1700000001, so the time is rounded to the nearest second and
    // not cut off.
    s.lastPlayed = 1700000000.6;
    lists.favourites.push_back(s);
    const StationLists back = parseStations(formatStations(lists));
    ASSERT_EQ(back.favourites.size(), 1u);
    EXPECT_EQ(back.favourites[0].name, "Zwei  Zeilen");
    EXPECT_EQ(back.favourites[0].lastPlayed, 1700000001);
}

TEST(StationsFile, ReadingSkipsWhatItCannotUse) {
    // The CR of a CRLF line ending is dropped, so the header is still recognised.
    std::string text = "#Pulsoria-Stations 2\r\n";
    // A line without a kind letter and with only name and url is read as a favourite, with the
    // spaces around both fields trimmed.
    text += "  Altsender \thttp://old.example/stream \r\n";                        // older two-field line
    text += "S\tFTP\tftp://files.example/x\t\t\t0\t\t\t\t\t0\t0\n";                // other scheme
    text += "S\tKurz\thttp://short.example/\t\t\t0\t\t\t\t\t0\n";                  // 11 fields
    text += "X\tFremd\thttp://kind.example/\t\t\t0\t\t\t\t\t0\t0\n";               // unknown kind
    text += "S\tErster\thttp://dup.example/\t\t\t64\t\t\t\t\t1\t5\textra\n";       // 13 fields: kept
    text += "S\tZweiter\thttp://dup.example/\t\t\t0\t\t\t\t\t0\t0\n";              // same url again
    // "viel" is no number, so the bitrate becomes 0. 99999999999 does not fit an int and is
    // clamped to 2147483647, and "nan" as the time becomes 0. The line itself is kept.
    text += "S\tZahlen\thttp://n.example/\t\t\tviel\t\t\t\t\t99999999999\tnan\n";  // bad numbers
    text += "\n# Kommentar\n";
    // 21 recent lines are written, but only the first 20 in file order are kept, so "Sender 20" is
    // dropped.
    for (int i = 0; i < 21; ++i)
        text +=
            "R\tSender " + std::to_string(i) + "\thttp://r" + std::to_string(i) + ".example/\t\t\t0\t\t\t\t\t1\t0\n";

    const StationLists lists = parseStations(text);
    // Of the lines above, the FTP line, the 11-field line, the unknown kind and the second line
    // with an already seen url are dropped. The 13-field line is kept, and its extra field is
    // ignored.
    EXPECT_EQ(names(lists.favourites), (std::vector<std::string>{"Altsender", "Erster", "Zahlen"}));
    EXPECT_EQ(lists.favourites[0].url, "http://old.example/stream");
    EXPECT_EQ(lists.favourites[1].bitrate, 64);
    EXPECT_EQ(lists.favourites[2].bitrate, 0);
    EXPECT_EQ(lists.favourites[2].playCount, 2147483647);
    EXPECT_EQ(lists.favourites[2].lastPlayed, 0);
    ASSERT_EQ(lists.recent.size(), 20u);
    EXPECT_EQ(lists.recent.front().name, "Sender 0");
    EXPECT_EQ(lists.recent.back().name, "Sender 19");
}

// ---- import and export ----

struct ImportCase {
    // Labels the case in failure messages.
    const char* what;
    std::string text;
    std::vector<std::pair<std::string, std::string>> stations;  // name, url
};

TEST(StationImport, M3uAndPlsGiveTheirStations) {
    // The cases show these import rules. An EXTINF title is trimmed and names only the next url. A
    // url without a title uses the url as its name. PLS entries need not start at File1, keys
    // match in any case, and entries are ordered by number, not as text, so 9 comes before 10.
    // Keys whose number is missing, not numeric or beyond 64 bits are ignored. A url already
    // taken, a scheme other than http or https, and a relative path give no station.
    const std::vector<ImportCase> cases = {
        {"EXTINF title",
         "#EXTM3U\n#EXTINF:-1,  Radio X \nhttp://x.example/live\n",
         {{"Radio X", "http://x.example/live"}}},
        {"title only for the next url",
         "#EXTINF:-1,Eins\r\nhttp://1.example/\r\nhttps://2.example/\r\n",
         {{"Eins", "http://1.example/"}, {"https://2.example/", "https://2.example/"}}},
        {"PLS without File1",
         "[playlist]\nNumberOfEntries=2\nFile2=http://two.example/\nTitle2=Zwei\n",
         {{"Zwei", "http://two.example/"}}},
        {"PLS in number order, any case",
         "[playlist]\nfile10=http://ten.example/\nFILE9=http://nine.example/\n"
         "title10=Zehn\nFile999999999=http://big.example/\nTitle999999999=Groß\n",
         {{"http://nine.example/", "http://nine.example/"},
          {"Zehn", "http://ten.example/"},
          {"Groß", "http://big.example/"}}},
        {"numbers beyond 64 bits and non-numbers are no entries",
         "File99999999999999999999999=http://huge.example/\nFileX=http://x.example/\nFile=http://none.example/\n",
         {}},
        {"duplicates and other schemes",
         "http://d.example/\nhttp://d.example/\nFile1=http://d.example/\nrtsp://r/\n"
         "File2=mms://m.example/\nrelative.mp3\n",
         {{"http://d.example/", "http://d.example/"}}},
        {"empty", "", {}},
    };
    for (const ImportCase& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        // Comparing (name, url) pairs checks the order of the stations together with both fields
        // of each.
        for (const Station& s : importStationList(c.text)) got.emplace_back(s.name, s.url);
        EXPECT_EQ(got, c.stations) << c.what;
    }
}

TEST(StationExport, WritesExtendedM3uThatImportsBack) {
    const std::vector<Station> favourites = {station("Eins", "http://1.example/"),
                                             station("Zwei\nZeilen", "https://2.example/s")};
    // Export writes the EXTM3U header, then an EXTINF line with duration -1 and the name, followed
    // by the url. Here the newline inside a name becomes one space.
    const std::string text = exportStationList(favourites);
    EXPECT_EQ(text, "#EXTM3U\n#EXTINF:-1,Eins\nhttp://1.example/\n#EXTINF:-1,Zwei Zeilen\nhttps://2.example/s\n");
    // Importing the exported text gives the same names back, so export and import agree.
    EXPECT_EQ(names(importStationList(text)), (std::vector<std::string>{"Eins", "Zwei Zeilen"}));
}

// ---- list rules ----

TEST(StationLists, PlayingCountsStartsAndKeepsTwentyRecentStations) {
    StationLists lists;
    Station fav = station("Favorit", "http://fav.example/");
    fav.playCount = 3;
    lists.favourites.push_back(fav);
    // Fills the recent list to exactly 20 entries, with play counts 10 + i; R5 therefore has 15.
    for (int i = 0; i < 20; ++i) {
        Station r = station("R" + std::to_string(i), "http://r" + std::to_string(i) + ".example/");
        r.playCount = 10 + i;
        lists.recent.push_back(r);
    }

    // A station already heard moves to the front with one more start; the list keeps 20.
    notePlayed(lists, station("R5 neu", "http://r5.example/"), 1000);
    ASSERT_EQ(lists.recent.size(), 20u);
    EXPECT_EQ(lists.recent[0].name, "R5 neu");
    // The entry is found by its url, takes the new name and adds one start to its own count: 15 +
    // 1 = 16.
    EXPECT_EQ(lists.recent[0].playCount, 16);
    EXPECT_EQ(lists.recent[0].lastPlayed, 1000);
    // The other entries move down one place, so R0 is now second.
    EXPECT_EQ(lists.recent[1].name, "R0");

    // A favourite counts on the favourite; its recent entry keeps the count it had.
    notePlayed(lists, fav, 2000);
    EXPECT_EQ(lists.favourites[0].playCount, 4);
    EXPECT_EQ(lists.favourites[0].lastPlayed, 2000);
    // The favourite's url was not yet in the recent list, so it is put at the front as a new entry
    // carrying 3, the count on the Station passed in, and not the favourite's new 4.
    EXPECT_EQ(lists.recent[0].url, "http://fav.example/");
    EXPECT_EQ(lists.recent[0].playCount, 3);
    ASSERT_EQ(lists.recent.size(), 20u);
    // With the new entry the list would hold 21, so the oldest entry at the back is dropped.
    EXPECT_EQ(lists.recent.back().name, "R18");  // R19 fell off

    // Played again, the entry found by url moves to the front once more. Its count stays 3 because
    // the start is counted on the favourite.
    notePlayed(lists, fav, 3000);
    EXPECT_EQ(lists.recent[0].playCount, 3);
    EXPECT_EQ(lists.recent[1].name, "R5 neu");
}

TEST(StationLists, ImportMergesNewUrlsWithTheCallersGroup) {
    StationLists lists;
    lists.favourites.push_back(station("Da", "http://here.example/"));
    Station grouped = station("Gruppe", "http://g.example/");
    grouped.group = "Eigene";
    // The first station's url is already a favourite, so it is skipped and not counted. That
    // leaves 2 added, appended in input order. A station without a group is given "Import"; one
    // with its own group keeps it.
    const size_t added = mergeImported(
        lists, {station("Doppelt", "http://here.example/"), station("Neu", "http://new.example/"), grouped}, "Import");
    EXPECT_EQ(added, 2u);
    ASSERT_EQ(lists.favourites.size(), 3u);
    EXPECT_EQ(lists.favourites[0].name, "Da");
    EXPECT_EQ(lists.favourites[1].group, "Import");
    EXPECT_EQ(lists.favourites[2].group, "Eigene");
}

TEST(StationLists, EditorRefusesOtherSchemesAndTakenUrls) {
    const std::vector<Station> favourites = {station("A", "http://a.example/"), station("B", "http://b.example/")};
    // Only the lower-case schemes http and https are accepted; an upper-case "HTTP" is refused
    // too.
    EXPECT_EQ(stationEditError(favourites, station("Neu", "ftp://x/"), ""), kStationSchemeError);
    EXPECT_EQ(stationEditError(favourites, station("Neu", "HTTP://x/"), ""), kStationSchemeError);
    // An empty third argument means a new station, so any url already among the favourites is
    // taken.
    EXPECT_EQ(stationEditError(favourites, station("Neu", "http://b.example/"), ""), kStationDuplicateError);
    // Editing A to use B's url is refused, because only the edited station's own original url is
    // excluded from the check.
    EXPECT_EQ(stationEditError(favourites, station("A2", "http://b.example/"), "http://a.example/"),
              kStationDuplicateError);
    // An empty string means no error: keeping its own url while renaming is allowed.
    EXPECT_EQ(stationEditError(favourites, station("A umbenannt", "http://a.example/"), "http://a.example/"), "");
    EXPECT_EQ(stationEditError(favourites, station("Neu", "https://c.example/"), ""), "");
}

// ---- the media controller's lists on disk ----

class StationsOnDisk : public ::testing::Test {
protected:
    // Each call builds a new controller on the temporary directory, so a second call reads back
    // whatever the first one saved.
    std::unique_ptr<MediaController> open() { return std::make_unique<MediaController>(dir_.path(), nullptr); }
    fs::path file() const { return dir_.path() / "stations.tsv"; }
    // Where a stations.tsv that could not be read is moved before the next save.
    fs::path aside() const { return dir_.path() / "stations.tsv.unreadable"; }
    TempDir dir_;
};

TEST_F(StationsOnDisk, ChangesAreSavedAndLoadedAgain) {
    {
        // With no file at all the lists start empty and there is no notice: a missing file is not
        // treated as damage.
        auto media = open();
        EXPECT_TRUE(media->stations().favourites.empty());
        EXPECT_EQ(media->takeStationNotice(), "");
        EXPECT_EQ(media->saveFavourite(station("Eins", "http://1.example/")), "");
        EXPECT_EQ(media->saveFavourite(station("Zwei", "http://2.example/")), "");
        EXPECT_EQ(media->saveFavourite(station("Doppelt", "http://1.example/")), kStationDuplicateError);
        // Moves Zwei from index 1 to index 0, giving the order Zwei, Eins.
        media->moveFavourite(1, 0);
        // Drei is new, while the bare url 1.example is already a favourite, so exactly one station
        // is added.
        EXPECT_EQ(media->importStations("#EXTINF:-1,Drei\nhttp://3.example/\nhttp://1.example/\n", "Import"), 1u);
        // Waits for pending saves, so the file on disk is complete before it is read.
        media->waitForSaves();
        EXPECT_EQ(parseStations(readText(file())), media->stations());
    }
    auto media = open();
    EXPECT_EQ(names(media->stations().favourites), (std::vector<std::string>{"Zwei", "Eins", "Drei"}));
    EXPECT_EQ(media->stations().favourites[2].group, "Import");
    // The file was readable throughout, so nothing was moved aside.
    EXPECT_FALSE(fs::exists(aside()));
}

TEST_F(StationsOnDisk, AnUnreadableFileIsKeptAsideBeforeTheNextSave) {
    // A directory, with a file inside, sits where stations.tsv should be, so it cannot be read as
    // the stations file.
    const auto makeFolder = [this] {
        fs::create_directory(file());
        std::ofstream(file() / "inside") << "kept";
    };
    const auto makeOversized = [this] {
        std::ofstream(file()) << "#Pulsoria-Stations 2\nS\tAlt\thttp://old.example/\t\t\t0\t\t\t\t\t0\t0\n";
        fs::resize_file(file(), kStationsFileLimitBytes + 1);  // root reads any file, so size it out
    };
    // Both kinds of damage go through the same steps; std::function gives the two different lambda
    // types one element type for the list.
    for (const auto& make : {std::function<void()>(makeFolder), std::function<void()>(makeOversized)}) {
        // Clears both paths so that each round starts without leftovers from the previous one.
        fs::remove_all(file());
        fs::remove_all(aside());
        make();
        // Records what kind of entry the damaged path is, so the aside path can later be checked
        // to hold the same kind.
        const auto before = fs::status(file()).type();
        auto media = open();
        EXPECT_TRUE(media->stations().favourites.empty());
        // The damage is reported through a notice while the lists start empty.
        EXPECT_NE(media->takeStationNotice(), "");
        EXPECT_EQ(fs::status(file()).type(), before) << "nothing moves before a change";

        // The first change moves the damaged entry to the aside path and then writes a new
        // stations.tsv.
        EXPECT_EQ(media->saveFavourite(station("Neu", "http://new.example/")), "");
        media->waitForSaves();
        EXPECT_EQ(fs::status(aside()).type(), before);
        EXPECT_EQ(names(parseStations(readText(file())).favourites), std::vector<std::string>{"Neu"});
        // The moved entry keeps its contents: the folder still holds its file, and the oversized
        // file keeps its full size.
        if (before == fs::file_type::directory) {
            EXPECT_EQ(readText(aside() / "inside"), "kept");
        } else {
            EXPECT_EQ(fs::file_size(aside()), kStationsFileLimitBytes + 1);
        }
    }
}

TEST_F(StationsOnDisk, AnExistingAsideFileIsNeverOverwritten) {
    // An earlier aside file exists already, and stations.tsv is a directory.
    std::ofstream(aside()) << "first damaged file";
    fs::create_directory(file());
    auto media = open();
    EXPECT_EQ(media->saveFavourite(station("Neu", "http://new.example/")), "");
    media->waitForSaves();
    // The earlier aside file is left as it was.
    EXPECT_EQ(readText(aside()), "first damaged file");
    // With the aside path taken, the damaged directory is not moved and stays in place.
    EXPECT_TRUE(fs::is_directory(file()));
    // A notice is set, so the failed save is reported.
    EXPECT_NE(media->takeStationNotice(), "");
    EXPECT_EQ(media->stations().favourites.size(), 1u) << "the change stays in memory";
}

TEST_F(StationsOnDisk, ImportAndExportFiles) {
    auto media = open();
    const fs::path list = dir_.path() / "liste.pls";
    // The second PLS entry has no title, so its url becomes its name, as the export below shows.
    std::ofstream(list) << "[playlist]\nFile1=http://1.example/\nTitle1=Eins\nFile2=http://2.example/\n";
    const auto result = media->importStationFile(list, "");
    EXPECT_EQ(result.added, 2u);
    EXPECT_EQ(result.error, "");

    const fs::path big = dir_.path() / "gross.m3u";
    {
        std::ofstream out(big);
        // Writes lines until the counter passes kStationImportLimitBytes, building a file that is
        // expected to exceed the import limit.
        for (size_t written = 0; written <= kStationImportLimitBytes; written += 30)
            out << "http://s" << written << ".example/abcdef\n";
    }
    // An import that is too large is refused as a whole: it reports an error, adds nothing and
    // leaves the two favourites alone.
    const auto tooBig = media->importStationFile(big, "");
    EXPECT_EQ(tooBig.added, 0u);
    EXPECT_NE(tooBig.error, "");
    EXPECT_EQ(media->stations().favourites.size(), 2u);
    // A missing file gives an error text, not an exception.
    EXPECT_NE(media->importStationFile(dir_.path() / "fehlt.m3u", "").error, "");

    const fs::path out = dir_.path() / kStationExportFileName;
    EXPECT_EQ(media->exportStationFile(out), "");
    EXPECT_EQ(readText(out),
              "#EXTM3U\n#EXTINF:-1,Eins\nhttp://1.example/\n#EXTINF:-1,http://2.example/\n"
              "http://2.example/\n");
    // Export into a directory that does not exist returns a non-empty error text.
    EXPECT_NE(media->exportStationFile(dir_.path() / "fehlt" / "x.m3u"), "");
}

}  // namespace

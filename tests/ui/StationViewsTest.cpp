// What the radio tab and the station manager show: filter chooser entries, matching and sizes,
// and the favourites filtered and ordered.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/StationViews.h"

namespace {

// The URL is derived from the name so each station gets its own; plays and last feed the
// MostPlayed and LastPlayed orders.
Station station(std::string name, std::string group, std::string country, std::string tags, int plays, double last) {
    Station s;
    s.name = std::move(name);
    s.url = "http://" + s.name + ".example/";
    s.group = std::move(group);
    s.countrycode = std::move(country);
    s.tags = std::move(tags);
    s.playCount = plays;
    s.lastPlayed = last;
    return s;
}

// Maps row indices back to names in the order of rows, so the order orderedStations returns is
// what gets compared.
std::vector<std::string> namesOf(const std::vector<Station>& list, const std::vector<size_t>& rows) {
    std::vector<std::string> out;
    for (size_t i : rows) out.push_back(list[i].name);
    return out;
}

TEST(FilterChooser, PreviewMatchingAndPopupSize) {
    // "de" repeats the key of "DE" in another case; "AT" has count 0.
    const std::vector<FilterEntry> entries = {
        {"DE", "Deutschland", 1000}, {"AT", "Österreich", 0}, {"de", "Zweites de", 3}, {"CH", "Schweiz", 2}};
    // An empty key shows the all-label, a known key the label of the first entry with it, and an
    // unknown key itself.
    EXPECT_EQ(filterPreview(entries, "", "Alle Länder"), "Alle Länder");
    EXPECT_EQ(filterPreview(entries, "DE", "Alle Länder"), "Deutschland");  // the first with the key
    EXPECT_EQ(filterPreview(entries, "XX", "Alle Länder"), "XX");
    // An empty query matches every entry; otherwise a case-insensitive substring of key or label
    // matches, so "de" finds "DE", "de" and "Deutschland" but not "Schweiz".
    EXPECT_EQ(matchingEntries(entries, ""), (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(matchingEntries(entries, "DEUT"), (std::vector<size_t>{0}));
    EXPECT_EQ(matchingEntries(entries, "de"), (std::vector<size_t>{0, 2}));  // key or label, any case
    EXPECT_EQ(matchingEntries(entries, "at"), (std::vector<size_t>{1}));     // by the key "AT" alone
    EXPECT_TRUE(matchingEntries(entries, "zz").empty());

    // Width 120 at scale 1 gives limits 260 wide and 420 high; scale 2 doubles both to 520 and
    // 840, and a wider minimum (600) raises the maximum width to itself.
    const PopupSize narrow = filterPopupSize(120, 1);
    EXPECT_EQ(narrow.minWidth, 120);
    EXPECT_EQ(narrow.maxWidth, 260);
    EXPECT_EQ(narrow.maxHeight, 420);
    const PopupSize wide = filterPopupSize(400, 2);
    EXPECT_EQ(wide.maxWidth, 520);
    EXPECT_EQ(wide.maxHeight, 840);
    EXPECT_EQ(filterPopupSize(600, 2).maxWidth, 600);
}

TEST(FilterChooser, GroupsCountTheirStationsInOrderOfFirstUse) {
    const std::vector<Station> favourites = {station("a", "Abends", "", "", 0, 0), station("b", "", "", "", 0, 0),
                                             station("c", "Morgens", "", "", 0, 0),
                                             station("d", "Abends", "", "", 0, 0)};
    // Stations without a group are skipped, repeats are counted, and groups keep the order in
    // which they first appear.
    const std::vector<FilterEntry> groups = groupEntries(favourites);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].key, "Abends");
    EXPECT_EQ(groups[0].count, 2);
    EXPECT_EQ(groups[1].key, "Morgens");
    EXPECT_EQ(groups[1].count, 1);
}

TEST(StationManager, FiltersAndFourOrders) {
    // Country codes and tags differ in case and spacing on purpose; charlie and delta share 5
    // plays to test ties.
    const std::vector<Station> list = {
        station("delta", "Abends", "DE", "Jazz, blues", 5, 100), station("Alpha", "", "AT", "pop", 9, 300),
        station("charlie", "Abends", "de", "rock,jazz", 5, 200), station("bravo", "Morgens", "DE", "jazzrock", 1, 0)};
    EXPECT_EQ(namesOf(list, orderedStations(list, StationOrder::Own, {})),
              (std::vector<std::string>{"delta", "Alpha", "charlie", "bravo"}));
    EXPECT_EQ(namesOf(list, orderedStations(list, StationOrder::Name, {})),
              (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}));
    // LastPlayed sorts by lastPlayed descending (300, 200, 100, 0), MostPlayed by playCount
    // descending with ties in stored order.
    EXPECT_EQ(namesOf(list, orderedStations(list, StationOrder::LastPlayed, {})),
              (std::vector<std::string>{"Alpha", "charlie", "delta", "bravo"}));
    EXPECT_EQ(namesOf(list, orderedStations(list, StationOrder::MostPlayed, {})),
              (std::vector<std::string>{"Alpha", "delta", "charlie", "bravo"}));  // ties keep the stored order
    EXPECT_EQ(namesOf(list, orderedStations(list, StationOrder::Own, {.group = "Abends"})),
              (std::vector<std::string>{"delta", "charlie"}));
    // The country filter matches "de" for "DE", so it ignores case.
    EXPECT_EQ(namesOf(list, orderedStations(list, StationOrder::Own, {.countrycode = "DE"})),
              (std::vector<std::string>{"delta", "charlie", "bravo"}));
    // Tags are matched as whole comma-separated words ignoring case and spaces: "Jazz, blues" and
    // "rock,jazz" match, "jazzrock" does not.
    EXPECT_EQ(namesOf(list, orderedStations(list, StationOrder::Name, {.tag = "jazz"})),
              (std::vector<std::string>{"charlie", "delta"}));  // "jazzrock" is another word
    EXPECT_TRUE(orderedStations(list, StationOrder::Own, {.group = "Nachts"}).empty());
}

}  // namespace

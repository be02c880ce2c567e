// The phone's library search: the text normaliser's table, scoring and order of the free-text
// search, an artist's and an album's tracks, the browse lists with their caps, and the
// karaoke-only filter on every query.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "remote/LibrarySearch.h"

namespace {

LibraryTrack track(std::string title, std::string artist, std::string album, std::string albumArtist = {}, int disc = 0,
                   int number = 0, std::string year = {}, bool cover = false) {
    LibraryTrack t;
    t.path = "/music/" + artist + "/" + album + "/" + title + ".mp3";
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.albumArtist = std::move(albumArtist);
    t.discNo = disc;
    t.trackNo = number;
    t.year = std::move(year);
    t.hasCover = cover;
    return t;
}

std::vector<std::string> titles(const LibrarySearch& search, const std::vector<size_t>& indices) {
    std::vector<std::string> out;
    for (size_t i : indices) out.push_back(search.tracks()[i].title);
    return out;
}

LibrarySearch makeSearch(TrackList tracks) {
    return LibrarySearch(std::make_shared<const TrackList>(std::move(tracks)));
}

}  // namespace

TEST(FoldSearchText, Table) {
    struct Case {
        const char* in;
        const char* variant0;
        const char* variant1;
    };
    const Case cases[] = {
        {"Grönemeyer", "gronemeyer", "groenemeyer"},
        {"ÄÖÜ äöü", "aou aou", "aeoeue aeoeue"},
        {"AC/DC", "ac dc", "ac dc"},
        {"Rock & Roll", "rock and roll", "rock and roll"},
        {"&Co", "and co", "and co"},
        {"Don't Stop `Me´ ‘Now’", "dont stop me now", "dont stop me now"},
        {"  Hello,  World!!  ", "hello world", "hello world"},
        {"Œuvre Æther Straße", "oeuvre aether strasse", "oeuvre aether strasse"},
        {"Łódź Ħ ı Ĳ ĸ Ŋ ŉ ſ Þ ð Đ Ÿ ý", "lodz h i i k n n s t d d y y", "lodz h i i k n n s t d d y y"},
        {"Çà Ñø Éè", "ca no ee", "ca no ee"},
        {"x×y÷z", "x y z", "x y z"},
        {"a\xc2\xa0"
         "b\xc2\xbf",
         "a b", "a b"},                                            // no-break space, inverted question mark
        {"one\xe2\x80\x94two\xe2\x80\xa6", "one two", "one two"},  // em dash, ellipsis
        {"日本 €5", "日本 €5", "日本 €5"},                         // other scripts and symbols stay
        {"a\xc3", "aa", "aa"},                                     // a lead byte alone counts as its value
        {"\xc3(", "a", "a"},                                       // Ã then "(" as separator, trimmed
        {"\xe0\x80\xaf", "a", "a"},  // overlong: the lead byte alone (à), then separators
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(foldSearchText(c.in, 0), c.variant0) << c.in;
        EXPECT_EQ(foldSearchText(c.in, 1), c.variant1) << c.in;
    }
    const FoldedField field = foldField("AC/DC Grö");
    EXPECT_EQ(field.compact, "acdcgro");
    EXPECT_EQ(field.umlaut, "ac dc groe");
}

TEST(LibrarySearchText, UmlautsCompactFormAndWordOrder) {
    const LibrarySearch search = makeSearch({
        track("Mensch", "Herbert Grönemeyer", "Mensch"),
        track("Highway to Hell", "AC/DC", "Highway to Hell"),
        track("Help!", "The Beatles", "Help!"),
        track("Yesterday", "The Beatles", "Help!"),
        track("Rock and Roll", "Led Zeppelin", "IV"),
    });
    EXPECT_EQ(titles(search, search.searchTracks("groenemeyer", {})), std::vector<std::string>{"Mensch"});
    EXPECT_EQ(titles(search, search.searchTracks("grönemeyer", {})), std::vector<std::string>{"Mensch"});

    const auto acdc = search.scoredSearch("acdc", {});
    ASSERT_EQ(acdc.size(), 1u);
    EXPECT_EQ(search.tracks()[acdc[0].index].title, "Highway to Hell");
    EXPECT_EQ(acdc[0].score, 8);  // a third of the artist weight

    const auto forward = search.scoredSearch("beatles help", {});
    const auto backward = search.scoredSearch("help beatles", {});
    ASSERT_EQ(forward.size(), 2u);
    ASSERT_EQ(backward.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(forward[i].index, backward[i].index);
        EXPECT_EQ(forward[i].score, backward[i].score);
    }
    // "Help!" scores title 30 + artist 24 for the two words; "Yesterday" album 12 + artist 24.
    EXPECT_EQ(search.tracks()[forward[0].index].title, "Help!");
    EXPECT_EQ(forward[0].score, 54);
    EXPECT_EQ(forward[1].score, 36);

    EXPECT_EQ(titles(search, search.searchTracks("rock & roll", {})), std::vector<std::string>{"Rock and Roll"});
    EXPECT_TRUE(search.searchTracks("beatles help zeppelin", {}).empty());  // two of three words
    EXPECT_TRUE(search.searchTracks("nowhere", {}).empty());
    EXPECT_TRUE(search.searchTracks(" ,, ", {}).empty());
    // A word inside another word counts half: "elp" in "help".
    const auto inner = search.scoredSearch("ighwa", {});
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].score, 15);
}

TEST(LibrarySearchText, BonusesTiesAndCaps) {
    TrackList tracks = {
        track("Help Yourself", "Tom Jones", "Help Yourself"), track("Help", "Zed", "Z"),
        track("Song", "Same", "B Album", "", 1, 2),           track("Song", "Same", "B Album", "", 1, 1),
        track("Song", "Same", "A Album", "", 2, 1),           track("Song", "Ärzte", "A Album", "Aaa", 1, 1),
    };
    for (int i = 0; i < 70; ++i) tracks.push_back(track("Filler " + std::to_string(i), "Many", "Lots"));
    const LibrarySearch search = makeSearch(tracks);
    // The title equal to the query ranks above a longer title that starts with it.
    const auto help = search.scoredSearch("help", {});
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(search.tracks()[help[0].index].artist, "Zed");
    EXPECT_EQ(help[0].score, 30 + 60);
    EXPECT_EQ(help[1].score, 30 + 25);
    // Equal scores: by "by", then album, disc, track.
    const auto songs = search.searchTracks("song", {});
    ASSERT_EQ(songs.size(), 4u);
    EXPECT_EQ(search.tracks()[songs[0]].albumArtist, "Aaa");
    EXPECT_EQ(search.tracks()[songs[1]].album, "A Album");
    EXPECT_EQ(search.tracks()[songs[2]].trackNo, 1);
    EXPECT_EQ(search.tracks()[songs[3]].trackNo, 2);
    // An artist equal to the query gets its bonus.
    const auto same = search.scoredSearch("same", {});
    EXPECT_EQ(same.front().score, 24 + 30);
    EXPECT_EQ(search.searchTracks("filler", {}).size(), 60u);
    // Eleven words: only the first ten count, so the eleventh's absence does not matter.
    EXPECT_EQ(search.searchTracks("song song song song song song song song song song nowhere", {}).size(), 4u);
}

TEST(LibrarySearchLists, ArtistAndAlbumTracksAndLists) {
    TrackList tracks = {
        track("Two", "Band", "Second", "", 1, 2, "2001", true),
        track("One", "Band", "Second", "", 1, 1, "", false),
        track("Intro", "Band", "First", "", 1, 1, "1999"),
        track("Guest Song", "Singer", "Second", "Band", 2, 1),
        track("Bonus", "Band", "Undated"),
        track("Other", "bänd", "Other"),
    };
    for (int i = 0; i < 70; ++i)
        for (int k = 0; k <= i % 3; ++k)
            tracks.push_back(
                track("T" + std::to_string(k), "Artist " + std::to_string(100 + i), "Album " + std::to_string(i)));
    const LibrarySearch search = makeSearch(tracks);

    EXPECT_EQ(titles(search, search.artistTracks("BAND", {})),
              (std::vector<std::string>{"Intro", "Other", "One", "Two", "Guest Song", "Bonus"}));
    EXPECT_EQ(titles(search, search.albumTracks("second", "band", {})),
              (std::vector<std::string>{"One", "Two", "Guest Song"}));
    EXPECT_EQ(titles(search, search.albumTracks("second", "", {})).size(), 3u);

    const std::vector<AlbumEntry> albums = search.albumList("Band", {});
    ASSERT_EQ(albums.size(), 4u);  // "Other" by bänd folds to band as well
    EXPECT_EQ(albums[0].name, "First");
    EXPECT_EQ(albums[0].year, "1999");
    EXPECT_EQ(albums[1].name, "Second");
    EXPECT_EQ(albums[1].year, "2001");  // the first non-empty year met
    EXPECT_EQ(albums[1].count, 3);
    ASSERT_TRUE(albums[1].coverTrack);
    EXPECT_EQ(search.tracks()[*albums[1].coverTrack].title, "Two");
    EXPECT_TRUE(albums[2].year.empty() && albums[3].year.empty());

    const std::vector<AlbumEntry> all = search.albumList("", {});
    EXPECT_EQ(all.size(), 40u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.count > b.count; }));

    const std::vector<ArtistEntry> artists = search.artistList({});
    ASSERT_EQ(artists.size(), 60u);
    // "Band" and "bänd" are one artist; the display name comes from the first track met.
    EXPECT_TRUE(std::any_of(artists.begin(), artists.end(), [](auto& a) { return a.name == "Band" && a.count == 5; }));
    EXPECT_TRUE(std::is_sorted(artists.begin(), artists.end(),
                               [](auto& a, auto& b) { return foldSearchText(a.name, 0) < foldSearchText(b.name, 0); }));
    // Every artist with three tracks made it; some with one track did not.
    const std::set<std::string> names = [&] {
        std::set<std::string> out;
        for (const ArtistEntry& a : artists) out.insert(a.name);
        return out;
    }();
    for (int i = 1; i < 70; i += 3) EXPECT_TRUE(names.count("Artist " + std::to_string(100 + i))) << i;
    for (int i = 2; i < 70; i += 3) EXPECT_TRUE(names.count("Artist " + std::to_string(100 + i))) << i;
    // Among the one-track artists, equal counts keep name order: the first ones by name stay.
    EXPECT_TRUE(names.count("Artist 100"));
    EXPECT_FALSE(names.count("Artist 169"));
    EXPECT_FALSE(names.count("Singer"));
}

TEST(LibrarySearchLists, KaraokeOnlyFilterOnEveryQuery) {
    const LibrarySearch search = makeSearch({
        track("Sing Along", "Choir", "Voices"),
        track("Silent", "Choir", "Voices"),
        track("Quiet", "Mute", "Nothing"),
    });
    const TrackFilter karaoke = [](const LibraryTrack& t) { return t.title == "Sing Along"; };
    EXPECT_EQ(titles(search, search.searchTracks("choir", karaoke)), std::vector<std::string>{"Sing Along"});
    EXPECT_EQ(titles(search, search.artistTracks("choir", karaoke)), std::vector<std::string>{"Sing Along"});
    EXPECT_EQ(titles(search, search.albumTracks("voices", "", karaoke)), std::vector<std::string>{"Sing Along"});
    const auto artists = search.artistList(karaoke);
    ASSERT_EQ(artists.size(), 1u);
    EXPECT_EQ(artists[0].count, 1);
    const auto albums = search.albumList("", karaoke);
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].name, "Voices");
    EXPECT_EQ(search.artistList({}).size(), 2u);
}

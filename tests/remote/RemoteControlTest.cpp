// The remote's request handler without sockets: the access check, every route and its headers,
// the state JSON, guest permissions, wishes with their limits and names, and the failure rows.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "net/Json.h"
#include "remote/AccessKey.h"
#include "remote/GuestText.h"
#include "remote/RemoteControl.h"
#include "remote/RemoteState.h"

namespace {

using net::HttpRequest;
using net::HttpResponse;

// Every wrong key in AccessKeyIsChecked differs from this 16-character key by one changed, missing
// or extra final character.
constexpr const char* kKey = "abcdefghjkmnpqrs";

// All paths lie under /home/user/Music, which lets the state test prove that no path reaches a
// phone. The 61.6 s duration comes back from search rounded to 62.
LibraryTrack libraryTrack(const std::string& name, bool cover) {
    LibraryTrack t;
    t.path = "/home/user/Music/" + name + ".mp3";
    t.title = name;
    t.artist = "Artist " + name;
    t.album = "Album";
    t.hasCover = cover;
    t.duration = 61.6;
    return t;
}

// Six tracks, all but bravo flagged with a cover; only "karaoke" counts as karaoke and only
// alpha's cover reads back as bytes. The handler gets its time from the `clock` member, so tests
// move time by changing it.
class RemoteHandler : public ::testing::Test {
protected:
    RemoteHandler() {
        TrackList list;
        for (const char* name : {"alpha", "bravo", "charlie", "delta", "echo", "karaoke"})
            list.push_back(libraryTrack(name, std::string(name) != "bravo"));
        tracks = std::make_shared<const TrackList>(std::move(list));
        RemoteLibraryAccess access;
        // The lambda captures `this`, so the handler sees whatever `tracks` holds when it asks;
        // WishFailuresAndPruning relies on this when it swaps in 501 new tracks.
        access.snapshot = [this] { return tracks; };
        access.isKaraoke = [](const std::filesystem::path& p) { return p.stem() == "karaoke"; };
        access.readCover = [](const std::filesystem::path& p) {
            // Twelve bytes: the 8-byte PNG signature plus "-png", enough for the cover route to
            // answer image/png.
            return p.stem() == "alpha" ? std::string("\x89PNG\r\n\x1a\n-png", 12) : std::string();
        };
        // The page string is exactly what "/" and "/index.html" must serve.
        remote = std::make_unique<RemoteControl>("<html>page</html>", access, [this] { return clock; });
        configure();
    }
    // Changing `config` alone does nothing; each test must call this afterwards for a setting to
    // reach the handler.
    void configure() { remote->configure(config); }

    HttpResponse get(const std::string& path, std::map<std::string, std::string> query = {},
                     const std::string& method = "GET", const std::string& from = "192.168.1.50") {
        HttpRequest request;
        request.method = method;
        request.path = path;
        request.query = std::move(query);
        // A test's own "k", even an empty one, is kept, so denied cases can be built.
        if (!request.query.count("k")) request.query["k"] = kKey;
        request.remoteAddr = from;
        return remote->handle(request);
    }
    // Commands only work as POST to /api/cmd; a GET on the same route is 404.
    HttpResponse command(std::map<std::string, std::string> query, const std::string& from = "192.168.1.50") {
        return get("/api/cmd", std::move(query), "POST", from);
    }
    // The phone's id of a library track, as the search hands it out.
    std::string idOf(const std::string& name) {
        // The caller's settings are restored and pushed again afterwards, so fetching an id never
        // changes the mode under test.
        const RemoteConfig kept = config;  // the search is open in party mode, with every track
        config.party = true;
        config.karaokeOnly = false;
        configure();
        const HttpResponse found = get("/api/search", {{"q", name}});
        config = kept;
        configure();
        const auto json = net::parseJson(found.body);
        EXPECT_TRUE(json && !json->items().empty()) << found.body;
        // Takes the first hit's id and yields an empty string, with a recorded failure, when the
        // search finds nothing.
        return json && !json->items().empty() ? net::getString(json->items()[0], "id") : std::string();
    }
    RemoteSnapshot snapshotPlaying(const std::string& current, std::initializer_list<const char*> upcoming) {
        RemoteSnapshot s;
        // An empty name means nothing is playing.
        s.currentPath = current.empty() ? std::filesystem::path() : (*tracks)[index(current)].path;
        // Queue entries carry the title and the library path, with "x" as artist; the state JSON
        // echoes that "x".
        for (const char* name : upcoming) s.queue.push_back({name, "x", (*tracks)[index(name)].path});
        return s;
    }
    // An unknown name falls back to index 0, alpha.
    size_t index(const std::string& name) {
        for (size_t i = 0; i < tracks->size(); ++i)
            if ((*tracks)[i].title == name) return i;
        return 0;
    }

    TrackSnapshot tracks;
    double clock = 100;
    // Party mode is on by default, so wishes and the library routes are open unless a test turns
    // it off.
    RemoteConfig config = [] {
        RemoteConfig c;
        c.key = kKey;
        c.party = true;
        return c;
    }();
    std::unique_ptr<RemoteControl> remote;
};

}  // namespace

TEST_F(RemoteHandler, AccessKeyIsChecked) {
    // Covers an empty key, a changed last character, one character missing and one too many.
    for (const char* wrong : {"", "abcdefghjkmnpqrt", "abcdefghjkmnpqr", "abcdefghjkmnpqrss"}) {
        const HttpResponse denied = get("/api/state", {{"k", wrong}});
        EXPECT_EQ(denied.status, 403);
        EXPECT_EQ(denied.contentType, "text/plain; charset=utf-8");
        EXPECT_EQ(denied.body,
                  "Pulsoria: Bitte den QR-Code in Pulsoria scannen. / Please scan the QR code in Pulsoria.");
    }
    // A request with neither a key nor a remote address is refused too.
    HttpRequest none;
    none.method = "GET";
    none.path = "/api/state";
    EXPECT_EQ(remote->handle(none).status, 403);
    const HttpResponse ok = get("/api/state");
    EXPECT_EQ(ok.status, 200);
    EXPECT_TRUE(net::parseJson(ok.body)) << ok.body;
    EXPECT_EQ(remote->connectedCount(), 1);  // denied requests are not recorded
}

TEST_F(RemoteHandler, KeysAreDrawnFromTheAlphabetAndMalformedOnesReplaced) {
    std::set<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        const std::string key = generateAccessKey();
        EXPECT_TRUE(isValidAccessKey(key)) << key;
        keys.insert(key);
    }
    // Fifty distinct draws show the key is not fixed.
    EXPECT_EQ(keys.size(), 50u);
    config.key = "too-short";
    configure();
    EXPECT_EQ(remote->key(), kKey);  // a malformed setting keeps the valid key in use
    // Built with an empty page and default library access, so only its key handling is exercised;
    // the rejected upper-case key is replaced with a freshly generated valid one.
    RemoteControl fresh("", {});
    RemoteConfig bad;
    bad.key = "ABCDEFGHJKMNPQRS";  // upper case is not in the alphabet
    fresh.configure(bad);
    EXPECT_TRUE(isValidAccessKey(fresh.key()));
    EXPECT_NE(fresh.key(), bad.key);
}

TEST_F(RemoteHandler, RoutesAndHeaders) {
    const HttpResponse page = get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(page.body, "<html>page</html>");
    // Exactly two headers: the page gets a content security policy and a no-referrer policy and
    // nothing else.
    ASSERT_EQ(page.headers.size(), 2u);
    EXPECT_EQ(page.headers[0].first, "Content-Security-Policy");
    EXPECT_EQ(page.headers[0].second,
              "default-src 'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src 'self'");
    EXPECT_EQ(page.headers[1], (std::pair<std::string, std::string>{"Referrer-Policy", "no-referrer"}));
    EXPECT_EQ(get("/index.html").body, page.body);

    // No snapshot has been given yet, so there is nothing to serve.
    EXPECT_EQ(get("/api/cover").status, 404);  // no cover at all
    RemoteSnapshot s = snapshotPlaying("alpha", {});
    // Only a source path is set here; the fixture's readCover turns alpha's path into PNG bytes.
    s.coverSource = (*tracks)[index("alpha")].path;
    remote->updateSnapshot(s);
    const HttpResponse cover = get("/api/cover");
    EXPECT_EQ(cover.status, 200);
    EXPECT_EQ(cover.contentType, "image/png");
    EXPECT_EQ(cover.headers, (std::vector<std::pair<std::string, std::string>>{{"Cache-Control", "max-age=3600"}}));
    // With explicit bytes starting FF D8 FF, the content type switches to image/jpeg, so the type
    // follows the bytes served.
    s.coverBytes = std::make_shared<const std::string>("\xff\xd8\xff jpeg");
    remote->updateSnapshot(s);
    EXPECT_EQ(get("/api/cover").contentType, "image/jpeg");

    // Library art is reached by the opaque id from search, and it is cached for a day against the
    // hour for the current cover.
    const HttpResponse art = get("/api/art", {{"f", idOf("alpha")}});
    EXPECT_EQ(art.status, 200);
    EXPECT_EQ(art.headers[0].second, "max-age=86400");
    // A path, a made-up id or a track without a picture: 404.
    EXPECT_EQ(get("/api/art", {{"f", (*tracks)[0].path.string()}}).status, 404);
    EXPECT_EQ(get("/api/art", {{"f", "0123456789abcdef"}}).status, 404);
    // Charlie is flagged as having a cover, but readCover yields nothing for it, so a flag alone
    // is not enough.
    EXPECT_EQ(get("/api/art", {{"f", idOf("charlie")}}).status, 404);

    EXPECT_EQ(get("/api/cmd", {{"a", "play"}}).status, 404);  // GET on the command route
    const HttpResponse unknown = get("/nowhere");
    EXPECT_EQ(unknown.status, 404);
    // Unknown routes answer with an empty JSON object rather than HTML.
    EXPECT_EQ(unknown.body, "{}");

    // Outside party mode the library is closed, but queue thumbnails still load.
    config.party = false;
    configure();
    for (const char* route : {"/api/search", "/api/artists", "/api/albums"}) {
        const HttpResponse closed = get(route, {{"q", "alpha"}});
        EXPECT_EQ(closed.status, 403);
        // Closed library routes answer 403 with an empty JSON array, which the page can still
        // parse as a list.
        EXPECT_EQ(closed.body, "[]");
    }
    // The id is fetched while party mode is open, then art is requested with it closed, and it
    // still loads.
    remote->updateSnapshot(s);
    config.party = true;
    configure();
    const std::string alphaId = idOf("alpha");
    config.party = false;
    configure();
    EXPECT_EQ(get("/api/art", {{"f", alphaId}}).status, 200);
}

TEST_F(RemoteHandler, StateJsonOrderAndNumbersUnderAGermanLocale) {
    RemoteSnapshot s = snapshotPlaying("alpha", {"bravo", "charlie"});
    // The quote must come back escaped, while the markup in the artist passes through unchanged in
    // the expected body.
    s.title = "T\"1";
    s.artist = "<img src=x onerror=alert(1)>";
    s.position = 12.3456;
    s.duration = 200;
    s.volume = 0.5;
    s.coverKey = "alpha.mp312";
    s.german = true;
    remote->updateSnapshot(s);
    // Charlie is wished by guest "Guest1234" under the name Ann, so its queue entry later carries
    // "by" and "w".
    ASSERT_EQ(command({{"a", "enqueue"}, {"f", idOf("charlie")}, {"g", "Guest1234"}, {"n", "Ann"}}).status, 204);

    // A German number locale (decimal comma; only LC_NUMERIC is defined) must not turn the
    // decimal point into a comma.
    TempDir locales;
    {
        // Writes a locale source that defines only LC_NUMERIC, with a comma as decimal point and a
        // dot as thousands separator.
        std::FILE* source = std::fopen((locales.path() / "comma").c_str(), "w");
        ASSERT_TRUE(source);
        std::fputs("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n",
                   source);
        std::fclose(source);
    }
    // Compiles the locale into the temp dir with the ASCII charmap; the exit status is ignored on
    // purpose, as the existing note explains.
    const std::string build = "localedef -c -i " + (locales.path() / "comma").string() + " -f ANSI_X3.4-1968 " +
                              (locales.path() / "de_DE").string() + " >/dev/null 2>&1";
    (void)std::system(build.c_str());  // -c: exits 1 for the categories left out, and writes the rest
    // LOCPATH makes setlocale look up "de_DE" in the temp dir.
    setenv("LOCPATH", locales.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.3f", 1.5);
    // The state is rendered while the comma locale is in force.
    const std::string body = get("/api/state").body;
    // The locale and LOCPATH are restored before any assertion below can end the test early and
    // leave them set for later tests.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    ASSERT_STREQ(probe, "1,500");  // the locale really was in force

    const std::string tag = guestTag("Guest1234");
    const std::string charlieId = idOf("charlie");
    // The expected body fixes the key order and shows every number with three decimals despite the
    // locale: 12.3456 becomes 12.346 and 200 becomes 200.000. Limit 3 is the default wish limit.
    // Only charlie, with its cover, gets an id.
    EXPECT_EQ(body, std::string("{\"title\":\"T\\\"1\",\"artist\":\"<img src=x onerror=alert(1)>\",\"album\":\"\",") +
                        "\"app\":\"\",\"mode\":\"\",\"lyric\":\"\",\"coverKey\":\"alpha.mp312\",\"playing\":false," +
                        "\"radio\":false,\"party\":true,\"karaoke\":false,\"skip\":true,\"volCtl\":true," +
                        "\"visCtl\":true,\"german\":true,\"position\":12.346,\"duration\":200.000," +
                        "\"radioDelay\":0.000,\"volume\":0.500,\"limit\":3,\"queue\":[" +
                        "{\"title\":\"bravo\",\"artist\":\"x\"}," +  // no cover art: no id
                        "{\"title\":\"charlie\",\"artist\":\"x\",\"id\":\"" + charlieId + "\",\"by\":\"Ann\",\"w\":\"" +
                        tag + "\"}]}");
    // Tags are eight lowercase hex digits, and even an empty guest id has a fixed tag.
    EXPECT_EQ(guestTag(""), "811c9dc5");
    EXPECT_EQ(guestTag("a"), "e40c292c");
    // No path reaches a phone.
    EXPECT_EQ(body.find("/home/user"), std::string::npos);

    // The current track's wish shows as "by" and "w" before the queue.
    remote->updateSnapshot(snapshotPlaying("charlie", {}));
    const std::string playing = get("/api/state").body;
    // With the wished track now playing, its "by" and "w" sit between "limit" and an empty queue.
    EXPECT_NE(playing.find("\"limit\":3,\"by\":\"Ann\",\"w\":\"" + tag + "\",\"queue\":[]"), std::string::npos)
        << playing;
}

TEST_F(RemoteHandler, GuestPermissionsAndCommandValues) {
    config.guestSkip = false;
    config.guestVolume = false;
    config.guestVisuals = false;
    configure();
    // With all three guest flags off, party mode refuses skipping, seeking, volume and mode
    // changes, while play stays allowed.
    for (const char* refused : {"next", "prev", "seek", "live", "vol", "modenext", "modeprev"}) {
        const HttpResponse r = command({{"a", refused}});
        EXPECT_EQ(r.status, 403) << refused;
        EXPECT_EQ(r.body, "{}");
    }
    EXPECT_EQ(command({{"a", "play"}}).status, 204);
    config.party = false;  // outside party mode everything is allowed
    configure();
    EXPECT_EQ(command({{"a", "next"}}).status, 204);
    // Out-of-range volumes are accepted but clamped: 1.7 becomes 1.0 and -3 becomes 0.0, as
    // commands[2] and commands[3] show.
    EXPECT_EQ(command({{"a", "vol"}, {"v", "1.7"}}).status, 204);
    EXPECT_EQ(command({{"a", "vol"}, {"v", "-3"}}).status, 204);
    EXPECT_EQ(command({{"a", "seek"}, {"v", "42.5"}}).status, 204);
    // Non-finite values, overflow, a decimal comma and text are all rejected with 400 and never
    // queued.
    for (const char* bad : {"nan", "inf", "-inf", "1e999", "1,5", "abc"})
        EXPECT_EQ(command({{"a", "vol"}, {"v", bad}}).status, 400) << bad;
    EXPECT_EQ(command({{"a", "dance"}}).status, 400);
    EXPECT_EQ(command({{"a", "enqueue"}, {"f", idOf("alpha")}}).status, 400);  // a wish outside party mode

    const std::vector<RemoteCommand> commands = remote->takeCommands();
    // Five commands were queued: play, next, two volumes and a seek; refused and rejected requests
    // left nothing behind.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0].type, RemoteCommandType::Play);
    EXPECT_EQ(commands[1].type, RemoteCommandType::Next);
    EXPECT_EQ(commands[2].value, 1.0);
    EXPECT_EQ(commands[3].value, 0.0);
    EXPECT_EQ(commands[4].type, RemoteCommandType::Seek);
    EXPECT_EQ(commands[4].value, 42.5);
    // takeCommands drains the queue, so a second call is empty.
    EXPECT_TRUE(remote->takeCommands().empty());

    for (size_t i = 0; i < RemoteControl::kMaxCommands; ++i) ASSERT_EQ(command({{"a", "play"}}).status, 204);
    const HttpResponse full = command({{"a", "play"}});
    // Once kMaxCommands are waiting, further commands get 503 until the queue is taken.
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(full.body, "{}");
}

TEST_F(RemoteHandler, WishLimitGuestIdsAndNames) {
    const std::string guest = "PhoneOfAnn1";
    for (const char* name : {"alpha", "bravo", "charlie"})
        ASSERT_EQ(command({{"a", "enqueue"}, {"f", idOf(name)}, {"g", guest}}).status, 204) << name;
    // playnext counts against the same limit as enqueue; 429 reports the limit so the page can
    // show it.
    const HttpResponse limited = command({{"a", "playnext"}, {"f", idOf("delta")}, {"g", guest}});
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body, "{\"error\":\"limit\",\"max\":3}");
    // Wishing a track someone already wished is accepted without counting.
    EXPECT_EQ(command({{"a", "enqueue"}, {"f", idOf("alpha")}, {"g", guest}}).status, 204);
    // Another guest's wishes do not count against this one.
    EXPECT_EQ(command({{"a", "enqueue"}, {"f", idOf("delta")}, {"g", "OtherGuest"}}).status, 204);
    // Once one of Ann's wishes plays there is room again.
    remote->updateSnapshot(snapshotPlaying("alpha", {"bravo", "charlie"}));
    // Alpha is now playing and no longer counts, leaving Ann with two open wishes.
    EXPECT_EQ(command({{"a", "enqueue"}, {"f", idOf("echo")}, {"g", guest}}).status, 204);

    // Guest ids that are too short or hold a hyphen fall back to the client address.
    EXPECT_EQ(guestIdFor("abc1234", "10.0.0.9"), "10.0.0.9");
    EXPECT_EQ(guestIdFor("abcd-1234", "10.0.0.9"), "10.0.0.9");
    // Seven characters is too short, eight is enough, and 33 is too long.
    EXPECT_EQ(guestIdFor("abcd1234", "10.0.0.9"), "abcd1234");
    EXPECT_EQ(guestIdFor(std::string(33, 'a'), "10.0.0.9"), "10.0.0.9");
    // From here one wish per guest is allowed.
    config.wishLimit = 1;
    configure();
    EXPECT_EQ(command({{"a", "enqueue"}, {"f", idOf("karaoke")}, {"g", "short-1"}}, "10.0.0.9").status, 204);
    // The same phone with another malformed id is still the same guest (its address).
    EXPECT_EQ(command({{"a", "enqueue"}, {"f", idOf("bravo")}, {"g", "abc1234"}}, "10.0.0.9").status,
              204);  // wished already
    remote->updateSnapshot(snapshotPlaying("alpha", {"karaoke"}));
    EXPECT_EQ(command({{"a", "enqueue"}, {"f", idOf("charlie")}, {"g", "x"}}, "10.0.0.9").status,
              204);  // wished already
    // Delta was wished by OtherGuest, so it is accepted without counting against 10.0.0.9.
    const HttpResponse one = command({{"a", "enqueue"}, {"f", idOf("delta")}, {"g", "abc1234"}}, "10.0.0.9");
    EXPECT_EQ(one.status, 204);  // delta is Other's wish
    config.wishLimit = 1;
    configure();

    // Runs of spaces collapse, ends are trimmed and the result is cut to 24 bytes.
    EXPECT_EQ(cleanGuestName("  Anna  Maria   von  der   Vogelweide  XY"), "Anna Maria von der Vogel");
    EXPECT_EQ(cleanGuestName("  Anna  Maria   von  der   Vogelweide  XY").size(), 24u);
    // The control bytes and the invalid bytes 0xFF and a lone 0xC3 vanish, the trailing tab is
    // trimmed, and the valid é survives.
    EXPECT_EQ(cleanGuestName("Jo\x01\x7f\xff\xc3 Ann\xc3\xa9\t"), "Jo Anné");
    // U+2028 is neither trimmed nor removed; only the trailing spaces go.
    EXPECT_EQ(cleanGuestName("\xe2\x80\xa8"
                             "Zoë  "),
              "\xe2\x80\xa8Zoë");
    EXPECT_EQ(cleanGuestName("\xc2\x85"
                             "A"),
              "A");  // a C1 control

    // The wish's name arrives cleaned in the command and in the lookup for the title card.
    remote->takeCommands();
    // With limit 0 no per-guest count applies; the 500 wishes from one address below depend on
    // that.
    config.wishLimit = 0;
    configure();
    ASSERT_EQ(command({{"a", "enqueue"}, {"f", idOf("echo")}, {"g", "Someone99"}, {"n", " Max   Power "}}).status, 204);
    const auto commands = remote->takeCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].guestName, "Max Power");
    EXPECT_EQ(commands[0].track, (*tracks)[index("echo")].path);
    // Ann's wishes carried no name, so the lookup is empty even though alpha counts as wished.
    EXPECT_EQ(remote->wishedBy((*tracks)[index("alpha")].path), "");  // Ann gave no name
    EXPECT_TRUE(remote->isWished((*tracks)[index("alpha")].path));
    EXPECT_FALSE(remote->isWished("/elsewhere.mp3"));
}

TEST_F(RemoteHandler, WishFailuresAndPruning) {
    // A wish without "f" is malformed (400), and a raw path is not a known id (404).
    EXPECT_EQ(command({{"a", "enqueue"}}).status, 400);
    EXPECT_EQ(command({{"a", "enqueue"}, {"f", "/home/user/Music/alpha.mp3"}}).status, 404);
    config.karaokeOnly = true;
    configure();
    const HttpResponse noLyrics = command({{"a", "enqueue"}, {"f", idOf("alpha")}});
    // In karaoke-only mode a non-karaoke wish is refused with an empty body.
    EXPECT_EQ(noLyrics.status, 403);
    EXPECT_EQ(noLyrics.body, "");
    EXPECT_EQ(command({{"a", "enqueue"}, {"f", idOf("karaoke")}, {"g", "Karaoke123"}, {"n", "Kim"}}).status, 204);
    EXPECT_NE(get("/api/state").body.find("\"karaoke\":true"), std::string::npos);
    EXPECT_EQ(remote->wishedBy((*tracks)[index("karaoke")].path), "Kim");

    // A wish stays while its track is queued or playing, and 8 s at least; then it goes.
    remote->updateSnapshot(snapshotPlaying("", {"karaoke"}));
    clock += 20;
    remote->updateSnapshot(snapshotPlaying("karaoke", {}));
    EXPECT_EQ(remote->wishedBy((*tracks)[index("karaoke")].path), "Kim");
    remote->updateSnapshot(snapshotPlaying("", {}));
    EXPECT_EQ(remote->wishedBy((*tracks)[index("karaoke")].path), "");

    // The wish store holds 500; the next new wish is refused, not dropped silently.
    config.karaokeOnly = false;
    config.wishLimit = 0;
    configure();
    TrackList many;
    for (int i = 0; i < 501; ++i) many.push_back(libraryTrack("song" + std::to_string(1000 + i), false));
    // The fixture's snapshot lambda picks up this new list, so 501 distinct tracks can be wished.
    tracks = std::make_shared<const TrackList>(std::move(many));
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(command({{"a", "enqueue"}, {"f", idOf("song" + std::to_string(1000 + i))}}).status, 204) << i;
        // Taking commands every 60 wishes keeps the command queue from filling and turning a wish
        // into a 503 for the wrong reason.
        if (i % 60 == 59) remote->takeCommands();
    }
    remote->takeCommands();
    // The 501st wish is refused with 503 while the store is full.
    EXPECT_EQ(command({{"a", "enqueue"}, {"f", idOf("song1500")}}).status, 503);
}

TEST_F(RemoteHandler, LibraryAnswers) {
    const auto artists = net::parseJson(get("/api/artists").body);
    ASSERT_TRUE(artists);
    ASSERT_EQ(artists->items().size(), 6u);
    EXPECT_EQ(net::getString(artists->items()[0], "name"), "Artist alpha");
    EXPECT_EQ(net::getNumber(artists->items()[0], "count"), 1);
    // An artist's cover is a 16-character id usable with /api/art.
    EXPECT_EQ(net::getString(artists->items()[0], "cover").size(), 16u);
    EXPECT_EQ(net::find(artists->items()[1], "cover"), nullptr);  // bravo has no picture

    const auto albums = net::parseJson(get("/api/albums").body);
    ASSERT_TRUE(albums && albums->items().size() == 6u) << get("/api/albums").body;
    // The artist filter matches regardless of case, yet the answer keeps the track's own spelling.
    const auto ofArtist = net::parseJson(get("/api/albums", {{"artist", "artist bravo"}}).body);
    ASSERT_TRUE(ofArtist && ofArtist->items().size() == 1u);
    EXPECT_EQ(net::getString(ofArtist->items()[0], "artist"), "Artist bravo");

    remote->updateSnapshot(snapshotPlaying("", {"alpha"}));
    const auto found = net::parseJson(get("/api/search", {{"q", "alpha"}}).body);
    ASSERT_TRUE(found && found->items().size() == 1u);
    const net::JsonValue& hit = found->items()[0];
    EXPECT_EQ(net::getString(hit, "title"), "alpha");
    EXPECT_EQ(net::getString(hit, "by"), "Artist alpha");
    // 61.6 s is reported as 62.
    EXPECT_EQ(net::getNumber(hit, "dur"), 62);
    EXPECT_TRUE(net::find(hit, "cover")->boolean());
    EXPECT_TRUE(net::find(hit, "queued")->boolean());
    // With "artist" given, the results are that artist's tracks; the "q" text is not applied, so
    // bravo comes back for "alpha".
    const auto byArtist = net::parseJson(get("/api/search", {{"artist", "Artist bravo"}, {"q", "alpha"}}).body);
    ASSERT_TRUE(byArtist && byArtist->items().size() == 1u);
    EXPECT_EQ(net::getString(byArtist->items()[0], "title"), "bravo");
    EXPECT_FALSE(net::find(byArtist->items()[0], "queued")->boolean());
    // The lower-case album name matches all six tracks.
    const auto album = net::parseJson(get("/api/search", {{"album", "album"}}).body);
    ASSERT_TRUE(album);
    EXPECT_EQ(album->items().size(), 6u);

    config.karaokeOnly = true;
    configure();
    for (const char* route : {"/api/artists", "/api/albums"}) {
        const auto only = net::parseJson(get(route).body);
        ASSERT_TRUE(only);
        // Karaoke-only narrows both lists to the one karaoke track's artist and album.
        EXPECT_EQ(only->items().size(), 1u) << route;
    }
    const auto onlySearch = net::parseJson(get("/api/search", {{"album", "album"}}).body);
    ASSERT_TRUE(onlySearch && onlySearch->items().size() == 1u);
    EXPECT_EQ(net::getString(onlySearch->items()[0], "title"), "karaoke");
}

TEST_F(RemoteHandler, ClientsAreCountedAndCapped) {
    // Forty LAN addresses plus one relay client go beyond what is kept.
    for (int i = 0; i < 40; ++i) get("/api/state", {}, "GET", "10.0.0." + std::to_string(i));
    get("/api/state", {}, "GET", "relay:phone1");
    EXPECT_EQ(remote->connectedCount(), 31);  // 32 kept, one of them the relay's
    // 16 s later the earlier clients have expired, so only the one that asks again is counted.
    clock += 16;
    get("/api/state", {}, "GET", "10.0.0.39");
    EXPECT_EQ(remote->connectedCount(), 1);
}

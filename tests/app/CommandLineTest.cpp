// The command-line table: values, clamps, failures, and the usage text's exact layout.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/LaunchOptions.h"

namespace {

struct Parsed {
    bool ok;
    LaunchOptions options;
};

// Prepends a program name as argv[0], as a real launch would. The const char pointers point into
// args, which outlives the parseCommandLine call.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "pulsoria");
    std::vector<const char*> argv;
    // No element is added to args after this loop, so the c_str pointers stay valid.
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed p;
    p.ok = parseCommandLine(int(argv.size()), argv.data(), p.options);
    return p;
}

}  // namespace

TEST(CommandLine, FailuresPrintUsage) {
    // Failing cases cover help flags, unknown or wrongly cased options, an empty argument, a bare
    // argument starting with "-", options missing their required value, values outside their word
    // lists, and a malformed size or view.
    const std::vector<std::vector<std::string>> failing = {
        {"--help"},
        {"-h"},
        {"--demo", "-h"},
        {"-song.mp3"},
        {""},
        {"--demo", "--version", "--frobnicate"},
        {"--Demo"},
        {"--mode"},
        {"--frames"},
        {"--screenshot"},
        {"--size", "1280"},
        {"--size"},
        {"--lang", "fr"},
        {"--lang"},
        {"--play"},
        {"--radio"},
        {"--library"},
        {"--library", "foo"},
        {"--density"},
        {"--view", "1,2"},
        {"--view"},
        {"--music-folder"},
        {"--edit-tags"},
        {"--export-fps"},
        {"--cover"},
        {"--album-lookup"},
        {"--settings", "colours"},
        {"--settings"},
        {"--export-video"},
        {"--export-format"},
    };
    // The message names the first one or two arguments, so a failing case can be identified.
    for (const auto& args : failing) EXPECT_FALSE(parse(args).ok) << args[0] << (args.size() > 1 ? " " + args[1] : "");
}

TEST(CommandLine, OptionalValuesMayBeMissing) {
    // These four options accept a missing value at the end of the line. Parsing succeeds and the
    // earlier --demo is still set.
    for (const char* option : {"--budget", "--wled", "--wled-mode", "--wled-effect"}) {
        Parsed p = parse({"--demo", option});
        EXPECT_TRUE(p.ok) << option;
        EXPECT_TRUE(p.options.demo);
    }
    // No arguments at all is a valid launch.
    EXPECT_TRUE(parse({}).ok);
}

TEST(CommandLine, NumbersAreClampedOrIgnored) {
    // Mode is clamped to -1..51. Text reads as 0 through atol, which is itself a valid mode, so it
    // is not rejected.
    EXPECT_EQ(parse({"--mode", "99"}).options.mode, 51);
    EXPECT_EQ(parse({"--mode", "-3"}).options.mode, -1);
    EXPECT_EQ(parse({"--mode", "7"}).options.mode, 7);
    EXPECT_EQ(parse({"--mode", "abc"}).options.mode, 0);  // atol of text is 0, a valid mode

    // The size is not checked for a positive width: "0x720" is taken as given.
    auto size = parse({"--size", "0x720"}).options;
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 720);

    // Export fps snaps to 30 or 60, with 44 going down and 45 going up.
    EXPECT_EQ(parse({"--export-fps", "44"}).options.exportFps, 30);
    EXPECT_EQ(parse({"--export-fps", "45"}).options.exportFps, 60);
    // An unknown export format falls back to square, 0.
    EXPECT_EQ(parse({"--export-format", "square"}).options.exportFormat, 0);
    EXPECT_EQ(parse({"--export-format", "foo"}).options.exportFormat, 0);
    EXPECT_EQ(parse({"--export-format", "portrait"}).options.exportFormat, 1);
    EXPECT_EQ(parse({"--export-format", "landscape"}).options.exportFormat, 2);

    // Density is clamped above at 1. A negative value gives -1, the same value left when the
    // option is ignored.
    EXPECT_FLOAT_EQ(parse({"--density", "3"}).options.density, 1.0f);
    EXPECT_FLOAT_EQ(parse({"--density", "-2"}).options.density, -1.0f);
    EXPECT_FLOAT_EQ(parse({"--density", "0.25"}).options.density, 0.25f);
    // The WLED mode is clamped to 2 and the effect to 8, while -1 for the effect is kept.
    EXPECT_EQ(parse({"--wled-mode", "7"}).options.wledMode, 2);
    EXPECT_EQ(parse({"--wled-effect", "12"}).options.wledEffect, 8);
    EXPECT_EQ(parse({"--wled-effect", "-1"}).options.wledEffect, -1);
    EXPECT_FLOAT_EQ(parse({"--budget", "12.5"}).options.budgetMs, 12.5f);
}

TEST(CommandLine, NonFiniteNumbersAreIgnored) {
    // "1e999" overflows a float to infinity, so all three are non-finite. Density keeps -1 and the
    // budget 0. The view is dropped whole, yet parsing still succeeds.
    for (const char* bad : {"inf", "nan", "1e999"}) {
        EXPECT_FLOAT_EQ(parse({"--density", bad}).options.density, -1.0f) << bad;
        EXPECT_FLOAT_EQ(parse({"--budget", bad}).options.budgetMs, 0.0f) << bad;
        Parsed view = parse({"--view", std::string(bad) + ",0,1"});
        EXPECT_TRUE(view.ok);
        EXPECT_FALSE(view.options.viewGiven) << bad;
    }
    // The view is read as yaw, pitch and zoom, separated by commas. Negative and fractional values
    // are kept.
    Parsed view = parse({"--view", "0.5,-0.25,2"});
    EXPECT_TRUE(view.options.viewGiven);
    EXPECT_FLOAT_EQ(view.options.viewYaw, 0.5f);
    EXPECT_FLOAT_EQ(view.options.viewPitch, -0.25f);
    EXPECT_FLOAT_EQ(view.options.viewZoom, 2.0f);
}

TEST(CommandLine, ValuesAndRepeats) {
    // Repeated --play and --music-folder accumulate in order. For --lang and --frames the last one
    // wins, and the final "de" gives language 1.
    Parsed p = parse({"--play",         "a.mp3",     "--play",    "dir",   "--music-folder", "/m1",
                      "--music-folder", "/m2",       "--lang",    "en",    "--lang",         "de",
                      "--frames",       "5",         "--frames",  "9",     "--screenshot",   "x.png",
                      "--settings",     "behaviour", "--library", "radio", "--radio",        "http://s/1"});
    ASSERT_TRUE(p.ok);
    const LaunchOptions& o = p.options;
    EXPECT_EQ(o.playPaths, (std::vector<std::string>{"a.mp3", "dir"}));
    EXPECT_EQ(o.musicFolders, (std::vector<std::string>{"/m1", "/m2"}));
    EXPECT_EQ(o.language, 1);
    EXPECT_TRUE(o.languageForced);
    EXPECT_EQ(o.frames, 9);
    EXPECT_EQ(o.screenshotPath, "x.png");
    // "behaviour" selects tab 7, the same index as "system" in the list below.
    EXPECT_EQ(o.settingsTab, 7);
    EXPECT_TRUE(o.openSettings);
    EXPECT_TRUE(o.openLibrary);
    EXPECT_TRUE(o.libraryRadioTab);
    EXPECT_EQ(o.radioUrl, "http://s/1");
    // Frames with a screenshot make an automation run that also bypasses the single-instance rule.
    EXPECT_TRUE(o.isAutomationRun());
    EXPECT_TRUE(o.skipsSingleInstance());

    // Review runs open the station manager, or its editor showing a refusal.
    EXPECT_EQ(parse({"--library", "stations"}).options.libraryStationView, 1);
    // "stations" gives 1, "station-editor" gives 2, and other library tabs leave 0.
    EXPECT_EQ(parse({"--library", "station-editor"}).options.libraryStationView, 2);
    EXPECT_EQ(parse({"--library", "radio"}).options.libraryStationView, 0);

    // "albums" is stored as a view name but does not set openLibrary, unlike "radio" above.
    Parsed view = parse({"--library", "albums"});
    EXPECT_EQ(view.options.libraryView, "albums");
    EXPECT_FALSE(view.options.openLibrary);

    const char* tabs[] = {"look",  "overlays", "playback", "audio", "extras",
                          "light", "remote",   "system",   "info",  "coffee"};
    // Each tab name maps to its position in the list.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(parse({"--settings", tabs[i]}).options.settingsTab, i == 9 ? 9 : i) << tabs[i];

    // A screenshot alone makes an automation run but keeps the single-instance rule.
    Parsed shot = parse({"--screenshot", "x.png"});
    // A screenshot without frames still counts as automation, but only the fuller mix above skips
    // the single-instance check.
    EXPECT_TRUE(shot.options.isAutomationRun());
    EXPECT_FALSE(shot.options.skipsSingleInstance());
}

TEST(CommandLine, BarePathsAreOpenedInOrder) {
    // As a file manager passes them: any mix with options, in the order given; an option's value
    // is never taken for a path.
    Parsed p = parse({"/music/a b.flac", "--play", "b.mp3", "--screenshot", "x.png", "folder", "--demo", "ä.ogg"});
    ASSERT_TRUE(p.ok);
    // Bare arguments keep their order and their spaces and non-ASCII characters. The values after
    // --play and --screenshot go to their own fields, not here.
    EXPECT_EQ(p.options.openedPaths, (std::vector<std::string>{"/music/a b.flac", "folder", "ä.ogg"}));
    EXPECT_EQ(p.options.playPaths, std::vector<std::string>{"b.mp3"});
    EXPECT_EQ(p.options.screenshotPath, "x.png");
    EXPECT_TRUE(p.options.demo);

    // --version parses successfully and sets its flag; without it the flag stays false.
    Parsed version = parse({"--version"});
    ASSERT_TRUE(version.ok);
    EXPECT_TRUE(version.options.version);
    EXPECT_FALSE(parse({"--demo"}).options.version);
    // The usage text stays as it was: --version is not listed.
    EXPECT_EQ(usageText().find("--version"), std::string::npos);
}

TEST(CommandLine, FlagsSetTheirFields) {
    Parsed p = parse({"--demo", "--fresh", "--menu", "--hud", "--splash", "--gl41", "--mono", "--voice-demo",
                      "--director", "--karaoke", "--clean", "--benchmark", "--minimized", "--after-update"});
    ASSERT_TRUE(p.ok);
    const LaunchOptions& o = p.options;
    // All fourteen flags are set from one command line, so no flag shadows another.
    EXPECT_TRUE(o.demo && o.fresh && o.menu && o.hud && o.splash && o.gl41 && o.mono && o.voiceDemo && o.director &&
                o.karaoke && o.clean && o.benchmark && o.minimized && o.afterUpdate);
}

TEST(CommandLine, UsageTextLayout) {
    // Two spaces, the option in a 21-character column, the description; continuations at 23.
    struct Entry {
        const char* option;
        const char* text;
        const char* continuation;
    } entries[] = {
        {"--demo", "Demo-Signal statt System-Sound", nullptr},
        {"--mode N", "Modus 0-11: Neon-Spektrum, Lumo, Welle, Horizont, Tunnel, Galaxie, Nebel,",
         "Strömung, Feuerwerk, Attraktor, Pulsar, Voxel-Flug"},
        {"--settings TAB", "Einstellungen öffnen (look|overlays|playback|audio|extras|light|remote|system|info|coffee)",
         nullptr},
        {"--lang de|en", "Sprache erzwingen", nullptr},
        {"--size BxH", "Fenstergröße, z. B. 1280x720", nullptr},
        {"--fresh", "Standard-Einstellungen, nichts speichern", nullptr},
        {"--frames N", "Nach N Frames beenden", nullptr},
        {"--screenshot DATEI", "Mit --frames: letztes Bild als PNG speichern", nullptr},
        {"--clean", "Screenshot nur der Visualisierung, ohne Oberfläche", nullptr},
        {"--play PFAD", "Datei oder Ordner abspielen (mehrfach möglich)", nullptr},
        {"--radio URL", "Internetradio abspielen", nullptr},
        {"--library TAB", "Musik öffnen (playlist|radio|full = große Bibliothek)", nullptr},
        {"--music-folder DIR", "Musikordner zur Bibliothek hinzufügen", nullptr},
        {"--edit-tags DATEI", "Tag-Editor für eine Datei öffnen", nullptr},
        {"--album-lookup DIR", "Album-Modus für die Dateien eines Ordners öffnen", nullptr},
        {"--menu", "Visualisierungs-Menü öffnen", nullptr},
        {"--hud", "Messwerte-Panel zeigen", nullptr},
        {"--cover BILD", "Cover-Übergang mit einem Bild testen (JPEG/PNG)", nullptr},
        {"--export-video DATEI", "Titel als Video exportieren (Videos/Pulsoria) und beenden;",
         "mit --export-format square|portrait|landscape, --export-fps 30|60"},
        {"--density D", "Partikel-Dichte 0..1", nullptr},
        {"--view Y,P,Z", "Ansicht vorgeben: Drehung, Neigung (Bogenmaß), Zoom", nullptr},
        {"--splash", "Startbildschirm auch mit --frames/--screenshot zeigen", nullptr},
        {"--gl41", "Wie mit OpenGL 4.1 laufen (ohne Compute, wie auf dem Mac)", nullptr},
        {"--voice-demo", "Simulierte Stimme: zeigt die Stimm-Ebene ohne Mikrofon", nullptr},
        {"--mono", "Stereo aus (beide Seiten zeigen das Mono-Signal)", nullptr},
        {"--karaoke", "Karaoke-Modus einschalten", nullptr},
        {"--director", "Automatischen Wechsel mit Regie einschalten", nullptr},
        {"--benchmark", "GPU-Zeit jedes Modus messen (mit --size), Tabelle ausgeben und beenden", nullptr},
        {"--budget MS", "Frame-Budget der automatischen Auflösung vorgeben (langsame GPU nachstellen)", nullptr},
        {"--wled HOST", "Raumlicht mit diesem WLED, auch mit --fresh (--wled-mode N, --wled-effect N)", nullptr},
        {"--minimized", "Minimiert starten (für den Autostart)", nullptr},
        {"--after-update", "Neustart nach einem Update (wartet auf die alte Instanz)", nullptr},
    };
    // The header joins the name with the PULSORIA_VERSION string literal at compile time.
    std::string expected = "Pulsoria " PULSORIA_VERSION "\n";
    for (const Entry& e : entries) {
        std::string option = e.option;
        // Pads the option to 21 characters but always leaves at least one space. "--demo" gets 15
        // spaces, and the 20-character "--export-video DATEI" gets one.
        option.resize(std::max<size_t>(option.size() + 1, 21), ' ');  // the 20-wide export entry keeps one space
        expected += "  " + option + e.text + "\n";
        // 23 spaces equal the two leading spaces plus the 21-character option column.
        if (e.continuation) expected += std::string(23, ' ') + e.continuation + "\n";
    }
    // The comparison is exact, so any change in wording, order or spacing fails this test.
    EXPECT_EQ(std::string(usageText()), expected);
}

// pulsoria-inspect: runs Pulsoria's own tag reader, decoders, analysis, JSON reader, settings
// store, LRC reader, radio parsers and updater on files, so a user can see why a file looks wrong
// and a developer can compare results.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "Commands.h"

namespace {

constexpr std::string_view kUsage =
    "Aufruf: pulsoria-inspect BEFEHL ...\n"
    "  tags DATEI...                     Tags jeder Datei als JSON-Zeile\n"
    "  cover DATEI AUSGABE               Cover-Bild der Datei speichern\n"
    "  decode DATEI AUSGABE.wav [--start S] [--max S]\n"
    "                                    dekodieren, als 32-Bit-Float-WAV schreiben\n"
    "  analyze DATEI [--fps N] [--bands N] [--summary]\n"
    "                                    Analyse Bild für Bild (oder nur Schläge, Drops, Tempo)\n"
    "  demo AUSGABE.wav SEKUNDEN         das Demo-Signal als WAV schreiben\n"
    "  json DATEI                        JSON prüfen und kompakt ausgeben\n"
    "  settings DATEI                    Einstellungen lesen und so ausgeben, wie sie gespeichert würden\n"
    "  lrc DATEI                         Songtext lesen: Zeilen und Wörter mit ihren Zeiten als JSON\n"
    "  lyrics-key KÜNSTLER TITEL         Schlüssel des Songtext-Caches\n"
    "  playlist DATEI                    Stream-Adresse, die das Radio aus der M3U- oder PLS-Playlist nähme\n"
    "  icy DATEI METAINT                 Titel eines mitgeschnittenen ICY-Streams mit ihrer Audio-Byte-Position\n"
    "  update ORDNER [--install] [--key HEX]\n"
    "                                    Update-Prüfung (und Installation) für ORDNER/pulsoria gegen "
    "PULSORIA_UPDATE_URL\n"
    "  loudness DATEI...                 Lautheit (LUFS) und Ausgleich (dB) jeder Datei als JSON-Zeile\n"
    "  edge DATEI [--from S] [--length S]\n"
    "                                    Tempo, Schlag und Klanggrenzen eines Abschnitts\n"
    "  write-tags DATEI [--title T] [--artist A] [--album A] [--album-artist A] [--year J] [--genre G]\n"
    "             [--track N[/M]] [--disc N[/M]] [--cover BILD | --remove-cover]\n"
    "                                    nur die genannten Felder in MP3 oder FLAC schreiben (mit Sicherung)\n"
    "  restore-tags DATEI                die neueste Sicherung der Tags zurückschreiben\n"
    "  stations DATEI [--save AUSGABE]   Senderliste (stations.tsv, M3U oder PLS) als JSON-Zeilen, "
    "wahlweise als stations.tsv speichern\n";

// Pairs a command word with its handler. A handler returns 0 on success, 1 on failure via fail(),
// or 2 for bad arguments.
struct Command {
    std::string_view name;
    int (*run)(const Args& args);
};

// main scans this table linearly and compares each name exactly, so command words must be written
// in full, with case mattering.
constexpr Command kCommands[] = {
    {"tags", runTags},
    {"cover", runCover},
    {"decode", runDecode},
    {"analyze", runAnalyze},
    {"demo", runDemo},
    {"json", runJson},
    {"settings", runSettings},
    {"lrc", runLrc},
    {"lyrics-key", runLyricsKey},
    {"playlist", runPlaylist},
    {"icy", runIcy},
    {"update", runUpdate},
    {"loudness", runLoudness},
    {"edge", runEdge},
    {"write-tags", runWriteTags},
    {"restore-tags", runRestoreTags},
    {"stations", runStations},
};

// The usage text goes to stderr and the exit code 2 marks a wrong invocation.
int usage() {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return 2;
}

}  // namespace

// Handlers return this call's result directly, so every reported error ends with exit code 1 and a
// message prefixed with the tool's name.
int fail(const std::string& message) {
    std::fprintf(stderr, "pulsoria-inspect: %s\n", message.c_str());
    return 1;
}

bool parseSeconds(const std::string& text, double& out) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The test !(value >= 0) rejects NaN as well as negative values, and the 1e9 bound also
    // rejects infinity. strtod skips leading whitespace, so " 5" is accepted, but "5s" fails the
    // end check.
    if (text.empty() || *end != '\0' || !(value >= 0) || value > 1e9) return false;
    out = value;
    return true;
}

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    const Args args(argv + 2, argv + argc);
    // -1 stays in place when no command matches. That case and a handler's return of 2 both print
    // the usage text and exit with 2.
    int result = -1;
    for (const Command& entry : kCommands)
        if (entry.name == command) result = entry.run(args);
    if (result == 2 || result < 0) return usage();
    std::fflush(stdout);
    return result;
}

// German–English text pairs, kept sorted by the German text (checked by a test).
#include "ui/TranslationTable.h"

namespace {
// Each pair maps the German text, exactly as the code passes it to tr(), onto its English text.
// Both sides keep the same format markers and edges, such as the %s in the update notice and the
// trailing ': ' after 'Screenshot gespeichert', so text built around the German form also fits the
// English one.
constexpr TextPair kPairs[] = {
    {"Abgebrochen", "Cancelled"},
    {"Die Shader konnten nicht erstellt werden. Details stehen in pulsoria.log.",
     "The shaders could not be created. Details are in pulsoria.log."},
    {"Die Visualisierung folgt jetzt dem System-Sound.", "The visualisation now follows the system sound."},
    {"Keine unterstützten Audiodateien gefunden (MP3, FLAC, WAV)", "No supported audio files found (MP3, FLAC, WAV)"},
    {"Musikordner wird eingelesen …", "Reading music folder …"},
    {"Neustart fehlgeschlagen – bitte Pulsoria selbst neu starten.", "Restart failed – please restart Pulsoria yourself."},
    {"Pulsoria braucht eine Grafikkarte mit OpenGL 4.1. Bitte den Grafiktreiber aktualisieren.",
     "Pulsoria needs a graphics card with OpenGL 4.1. Please update your graphics driver."},
    {"Pulsoria wurde auf Version %s aktualisiert.", "Pulsoria has been updated to version %s."},
    {"Screenshot gespeichert: ", "Screenshot saved: "},
    {"Sender importiert", "stations imported"},
    {"Senderliste gespeichert", "Station list saved"},
    {"Speichern fehlgeschlagen", "Saving failed"},
    {"Titel hinzugefügt", "tracks added"},
    {"Video gespeichert: ", "Video saved: "},
    {"Video-Export abgebrochen", "Video export cancelled"},
    {"Video-Export: ", "Video export: "},
};
}  // namespace

// The span views the static array, so it and the string_views inside it stay valid for the whole
// run and need no copying.
std::span<const TextPair> translationTable() { return kPairs; }

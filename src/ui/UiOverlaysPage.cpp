// Settings page 1 "Einblendungen": lyrics (mode, online lookup, the service's state, karaoke)
// and the title card with the cover options.
#include <imgui.h>

#include "lyrics/KaraokeChecker.h"
#include "lyrics/LyricsLookup.h"
#include "player/MediaController.h"
#include "settings/Settings.h"
#include "ui/Language.h"
#include "ui/ServiceHost.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"

namespace {

// Draws the overlays settings page, binding each widget straight to a field of the Settings in the
// context, so an edit takes effect on that object as soon as ImGui reports it. The page has three
// sections in order: lyrics, karaoke, and the title card with its cover options. The status lines
// ask the media controller and appear only when context.media is non-null and the feature they
// describe is on. The lyrics line comes from lyricsStateLine, which maps the service state to
// translated text. Every label passes through tr via the local text helper, and each returned
// temporary keeps its c_str() valid until the end of the full statement that uses it.
std::string text(std::string_view german) {
    return std::string(tr(german));
}

// The lyrics service's state as one line; empty while idle.
std::string lyricsStateLine(const LyricsService& service) {
    // Found splits three ways, and the order decides the outcome. Instrumental is checked before
    // synced, so a result flagged as both reads as instrumental. Unsynced text is reported but not
    // shown. Any state not listed, idle included, falls to the default and returns an empty
    // string, which the caller uses to skip the line.
    switch (service.state()) {
        case LyricsService::Searching:
            return text("Songtext wird gesucht …");
        case LyricsService::Found:
            if (service.lyrics().instrumental) return text("Instrumental – kein Text");
            if (service.lyrics().synced) return text("Songtext zum laufenden Titel gefunden");
            return text("Nur ungetakteter Text gefunden – er wird nicht eingeblendet");
        case LyricsService::Nothing:
            return text("Kein Songtext zum laufenden Titel");
        default:
            return {};
    }
}

}  // namespace

void Ui::drawOverlaysPage(const UiContext& context) {
    Settings& settings = *context.settings;
    // The host name is computed once per frame and reused in the online-search label and in the
    // karaoke hint.
    const std::string host = serviceHostName(lyricsApiBase());

    sectionHeading(headingFont_, text("Songtexte").c_str());
    // The three buttons store 0, 1 or 2 in lyrics_mode. The status line below treats any non-zero
    // value as lyrics being wanted.
    ImGui::RadioButton(text("Aus").c_str(), &settings.lyrics_mode, 0);
    ImGui::SameLine();
    ImGui::RadioButton(text("Immer").c_str(), &settings.lyrics_mode, 1);
    ImGui::SameLine();
    ImGui::RadioButton(text("Nur im Vollbild").c_str(), &settings.lyrics_mode, 2);
    // Karaoke also makes the lyrics status line appear when lyrics_mode is 0, so this note is
    // shown only while karaoke is on.
    if (settings.karaoke)
        hintText(text("Der Karaoke-Modus ist an – solange zeigt Pulsoria die Songtexte immer.").c_str());
    hintText(text("Zeitgenaue Songtexte leuchten über der Visualisierung, gesungene Wörter füllen sich in den Farben "
                  "des Covers – auch bei Spotify & Co. Taste Y schaltet sie ein und aus.")
                 .c_str());
    // Only the part before ## is displayed. The host name and the translated text can therefore
    // appear in the label, while the hidden suffix keeps the checkbox apart from other widgets.
    const std::string online = text("Online suchen (") + host + ")##lyricsonline";
    ImGui::Checkbox(online.c_str(), &settings.lyrics_online);
    hintText(text("Gesendet werden nur Interpret, Titel, Album und Länge. Eine .lrc-Datei neben der Musikdatei hat "
                  "Vorrang.")
                 .c_str());
    // Lyrics count as wanted when the mode is not 0 or karaoke is on. Without a media controller
    // there is no service to ask, so the line is skipped.
    if ((settings.lyrics_mode != 0 || settings.karaoke) && context.media) {
        const std::string state = lyricsStateLine(context.media->lyrics());
        if (!state.empty()) ImGui::TextUnformatted(state.c_str());
    }

    sectionHeading(headingFont_, text("Karaoke").c_str());
    ImGui::Checkbox(text("Karaoke-Modus").c_str(), &settings.karaoke);
    hintText((text("In der Bibliothek sind nur Titel mit mitlaufendem Songtext auswählbar, der Text ist immer zu "
                   "sehen. Welche Titel einen haben, prüft Pulsoria im Hintergrund (.lrc-Datei, sonst ") +
              host + text(") – einmal, danach geht es sofort."))
                 .c_str());
    // Karaoke-only wishes need the remote, party mode and the karaoke-only option all switched on.
    // In that case the check progress shows even while karaoke mode itself is off.
    const bool karaokeOnlyWishes = settings.remote_enabled && settings.remote_party && settings.remote_karaoke_only;
    if ((settings.karaoke || karaokeOnlyWishes) && context.media) {
        // The translated template, with its three %d placeholders, is handed to formatKaraokeStats
        // together with the karaoke checker's current stats.
        const std::string line = formatKaraokeStats(
            text("Songtexte werden geprüft: %d von %d Titeln – %d mit Karaoke-Text"), context.media->karaoke().stats());
        ImGui::TextUnformatted(line.c_str());
    }

    sectionHeading(headingFont_, text("Titel und Cover").c_str());
    ImGui::TextUnformatted(text("Titel einblenden").c_str());
    ImGui::SameLine();
    // A width of -1 stretches the slider over the rest of the row after the label.
    ImGui::SetNextItemWidth(-1);
    // The slider's display text switches on the value. At 0 (or below) it shows the translated
    // word for off; otherwise ImGui fills the %d with the value. AlwaysClamp keeps typed input
    // within 0–30, so typing 45 stores 30.
    const std::string shown = settings.title_seconds <= 0 ? text("Aus") : text("%d Sekunden");
    ImGui::SliderInt("##titleseconds", &settings.title_seconds, 0, 30, shown.c_str(), ImGuiSliderFlags_AlwaysClamp);
    hintText(
        text("So lange stehen Titel, Interpret und Cover bei jedem neuen Titel – vom eingebauten Player, vom Radio "
             "und auch von Spotify & Co. 0 = keine Einblendung.")
            .c_str());
    // Each of the three cover toggles writes its Settings flag directly; nothing else on this page
    // reads them.
    ImGui::Checkbox(text("Cover zerfällt in Partikel").c_str(), &settings.cover_transition);
    hintText(text("Bei jedem neuen Titel setzt sich das Cover aus Lichtpunkten zusammen und zerfällt in die "
                  "Visualisierung. In Metamorphose und Rauschkugel formen die Partikel selbst das Bild.")
                 .c_str());
    ImGui::Checkbox(text("Cover im Bild").c_str(), &settings.cover_backdrop);
    hintText(text("Das Cover liegt unscharf und abgedunkelt hinter der Visualisierung.").c_str());
    ImGui::Checkbox(text("Radio-Cover online suchen").c_str(), &settings.online_covers);
    hintText(text("Sucht zum Radiotitel das Cover über die iTunes-Suche (dabei gehen Interpret und Titel an Apple).")
                 .c_str());
}

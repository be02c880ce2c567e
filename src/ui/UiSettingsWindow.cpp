// The settings window: the page sidebar and the pages whose features exist in this build.
#include <algorithm>
#include <cstdio>
#include <string>

#include <imgui.h>

#include "analysis/AnalysisFrame.h"
#include "audio/AudioSource.h"
#include "platform/UserLanguage.h"
#include "render/Director.h"
#include "settings/Settings.h"
#include "ui/Language.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"

namespace {

// Draws the settings window: a sidebar with the ten names in kPageNames and, next to it, the page
// chosen by windows_.settingsPage. The array order matches the indices in drawSettingsWindow's
// switch. Indices 2 and 4 have no case, so only their heading appears. The page methods write
// straight into the Settings from the context; only the system page also gets UiRequests, to ask
// the frame loop for full screen or updates. The local helpers translate each German label through
// tr before handing it to ImGui or snprintf.
constexpr const char* kPageNames[10] = {"Darstellung", "Einblendungen", "Klang",  "Analyse", "Wecker & Co.",
                                        "Raumlicht",   "Fernsteuerung", "System", "Info",    "Kaffee"};

// The translated text is used as the printf format, so each translation has to keep the
// placeholders that values fills, in the same order. Output is cut at 511 characters.
std::string format(std::string_view german, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, std::string(tr(german)).c_str(), values...);
    return text;
}

// Returns true on the frame the button is clicked, and ImGui then stores choice in value.
bool radio(std::string_view german, int& value, int choice) {
    return ImGui::RadioButton(std::string(tr(german)).c_str(), &value, choice);
}

// Returns true on the frame the box is toggled.
bool checkbox(std::string_view german, bool& value) {
    return ImGui::Checkbox(std::string(tr(german)).c_str(), &value);
}

}  // namespace

void Ui::drawSettingsWindow(const UiContext& context, UiRequests& requests) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // At scale 1 the window starts at 760×560, shrunk to fit the work area minus 20 px in width
    // and 70 px in height.
    const ImVec2 size(std::min(760.0f * scale_, viewport->WorkSize.x - 20 * scale_),
                      std::min(560.0f * scale_, viewport->WorkSize.y - 70 * scale_));
    ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
    // Pivot (0.5, 0) centres the window horizontally on the work area, with its top edge 54 px
    // below the work area's top at scale 1.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + 54 * scale_),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0));
    // With ###, the window's ID is only "settings", so switching language keeps the same window
    // along with its open state, position and size.
    const std::string title = std::string(tr("Einstellungen")) + "###settings";
    if (!ImGui::Begin(title.c_str(), &windows_.settings,
                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::End();
        return;
    }
    // The sidebar is 150 px wide at scale 1, with a border; a height of 0 fills the window.
    ImGui::BeginChild("##pages", ImVec2(150 * scale_, 0), true);
    for (int page = 0; page < 10; ++page) {
        // The ##page suffix with the index keeps every sidebar entry's ID distinct, even if two
        // translated names were the same.
        const std::string label = std::string(tr(kPageNames[page])) + "##page" + std::to_string(page);
        if (ImGui::Selectable(label.c_str(), windows_.settingsPage == page)) windows_.settingsPage = page;
    }
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##page", ImVec2(0, 0), false);
    ImGui::PushFont(headingFont_);
    // settingsPage indexes kPageNames directly, so it has to stay within 0–9. The sidebar above
    // sets only values in that range.
    ImGui::TextUnformatted(std::string(tr(kPageNames[windows_.settingsPage])).c_str());
    ImGui::PopFont();
    ImGui::Spacing();
    switch (windows_.settingsPage) {
        case 0:
            drawLookPage(context);
            break;
        case 1:
            drawOverlaysPage(context);
            break;
        case 3:
            drawAnalysisPage(context);
            break;
        case 5:
            drawLightPage(context);
            break;
        case 6:
            drawRemotePage(context);
            break;
        case 7:
            drawSystemPage(context, requests);
            break;
        case 8:
            drawAboutPage();
            break;
        case 9:
            drawCoffeePage();
            break;
        default:
            break;  // the features of these pages join with their own windows
    }
    ImGui::EndChild();
    ImGui::End();
}

// The whole auto-cycle section below the switch is hidden while the switch is off.
void Ui::drawLookPage(const UiContext& context) {
    Settings& settings = *context.settings;
    sectionHeading(headingFont_, std::string(tr("Automatischer Wechsel")).c_str());
    checkbox("Modi automatisch wechseln", settings.auto_cycle);
    if (!settings.auto_cycle) return;
    // Settings keeps director as a bool. It is mapped to 1 or 0 for the radio buttons and written
    // back right after them, so button 1 means director on.
    int director = settings.director ? 1 : 0;
    radio("Regie", director, 1);
    ImGui::SameLine();
    radio("Der Reihe nach", director, 0);
    settings.director = director == 1;
    if (settings.director) {
        hintText(
            std::string(tr("Pulsoria hört zu: ruhige Stücke bekommen Polarlicht, Quallen oder Nebel, kraftvolle "
                           "Tunnel, Feuerwerk oder Metamorphose. Gewechselt wird, wenn ein neuer Teil des Lieds "
                           "beginnt, beim Drop oder spätestens nach der eingestellten Zeit – immer auf dem Schlag."))
                .c_str());
        // The live status panel appears only in director mode, between the explanation and the
        // slider.
        drawDirectorStatus(context);
        ImGui::TextUnformatted(std::string(tr("Spätestens nach")).c_str());
    } else {
        ImGui::TextUnformatted(std::string(tr("Alle")).c_str());
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    // In director mode the slider acts as the longest wait before a change; otherwise it is the
    // fixed interval. It is clamped to 10–300 s.
    ImGui::SliderInt("##cycle", &settings.cycle_seconds, 10, 300, std::string(tr("%d Sekunden")).c_str(),
                     ImGuiSliderFlags_AlwaysClamp);
    // The beat option appears only for the fixed sequence.
    if (!settings.director) checkbox("Auf dem Beat wechseln", settings.cycle_on_beat);
}

void Ui::drawDirectorStatus(const UiContext& context) {
    // The arrays hold German keys, translated at draw time. Their order follows the section enum
    // and the director's mood values, which are used as indices.
    static constexpr const char* kSections[6] = {"Ruhe", "Im Fluss", "Aufbau", "Drop", "Höhepunkt", "Ausklang"};
    static constexpr const char* kMoods[3] = {"ruhig", "mittel", "kraftvoll"};
    const AnalysisFrame* frame = context.analysis;
    // A missing analysis frame counts as silence. The branches below that dereference frame
    // therefore run only when a frame exists.
    const bool silent = !frame || frame->silent;
    ImGui::BeginChild("##directorstatus", ImVec2(0, 4.6f * ImGui::GetTextLineHeightWithSpacing() + 16 * scale_), true);
    ImGui::TextUnformatted(std::string(tr("Musik gerade")).c_str());
    ImGui::SameLine(170 * scale_);
    // The section value is clamped to 0–5, so it cannot index past kSections.
    const int section = frame ? std::clamp(int(frame->section.section), 0, 5) : 0;
    ImGui::TextUnformatted(std::string(tr(silent ? "Stille" : kSections[section])).c_str());
    ImGui::TextUnformatted(std::string(tr("Spannung")).c_str());
    ImGui::SameLine(170 * scale_);
    // buildUp is clamped to 0–1 for the bar; without a frame the bar stays empty.
    ImGui::ProgressBar(frame ? std::clamp(frame->section.buildUp, 0.0f, 1.0f) : 0.0f, ImVec2(-1, 0), "");
    std::string line;
    if (silent) {
        line = tr("Stille – die Regie wartet, bis wieder Musik läuft.");
    } else if (frame->section.section == SectionState::BuildUp) {
        line = tr("Ein Aufbau läuft – die Regie hält den Modus und schneidet auf dem Drop.");
    } else {
        const float since = context.director ? context.director->secondsSinceChange() : 0.0f;
        // The remaining time is measured against at least 15 s. With cycle_seconds 60 and 42.7 s
        // since the last change, 60 − 42.7 = 17.3 truncates to 17. Once the time has passed, the
        // max keeps the value at 0.
        const int left = std::max(0, int(float(std::max(15, context.settings->cycle_seconds)) - since));
        // Without a director, mood 1 is used, which shows the middle entry of kMoods.
        const int mood = context.director ? int(context.director->mood()) : 1;
        line = format("Stimmung %s · nächster Wechsel bei einem neuen Teil, beim Drop oder spätestens in %d s",
                      std::string(tr(kMoods[mood])).c_str(), left);
    }
    hintText(line.c_str());
    ImGui::EndChild();
}

void Ui::drawMicrophoneChoice(const UiContext& context) {
    Settings& settings = *context.settings;
    checkbox("Mikrofon mithören", settings.listen_mic);
    hintText(std::string(tr("Für Videokonferenzen: Zu dem, was du hörst, kommt deine eigene Stimme (das "
                            "Eingabegerät) dazu."))
                 .c_str());
    if (!settings.listen_mic) return;
    radio("Eigene Darstellung", settings.mic_style, 0);
    ImGui::SameLine();
    radio("In die Musik mischen", settings.mic_style, 1);
    // The explanation follows the selected style: 0 is its own element, 1 is mixed into the music
    // analysis.
    hintText(std::string(tr(settings.mic_style == 0 ? "Die Stimme bekommt in jedem Modus ein eigenes Element in ihrer "
                                                      "eigenen Farbe – die Musik-Darstellung bleibt unverändert."
                                                    : "Stimme und Musik werden gemeinsam analysiert und bewegen "
                                                      "dieselbe Darstellung."))
                 .c_str());
    // The microphone only opens beside system sound; the demo signal leaves it closed.
    if (settings.audio_source != 0) return;
    std::string status;
    // Anything other than starting or running, including failure, shows the not-found text.
    if (context.microphoneState == kSourceStarting)
        status = tr("Verbinde …");
    else if (context.microphoneState == kSourceRunning)
        status = std::string(tr("Mikrofon: ")) + context.microphoneName;
    else
        status = tr("Kein Mikrofon gefunden – oder der Zugriff ist in den Datenschutz-Einstellungen gesperrt.");
    hintText(status.c_str());
}

void Ui::drawAnalysisPage(const UiContext& context) {
    Settings& settings = *context.settings;
    sectionHeading(headingFont_, std::string(tr("Quelle")).c_str());
    radio("System-Sound", settings.audio_source, 0);
    ImGui::SameLine();
    radio("Demo-Signal", settings.audio_source, 1);
    // Source 1 is the demo loop and shows only a hint. Otherwise the system-sound state picks the
    // status line, and the default covers every state except starting, running and failed.
    if (settings.audio_source == 1) {
        hintText(std::string(tr("Ein kleiner Loop zum Ausprobieren – ganz ohne laufende Musik.")).c_str());
    } else {
        std::string status;
        switch (context.sourceState) {
            case kSourceStarting:
                status = tr("Verbinde …");
                break;
            case kSourceRunning:
                status = std::string(tr("Hört mit: ")) + context.sourceName;
                break;
            case kSourceFailed:
                status = tr("Kein Ausgabegerät gefunden.");
                break;
            default:
                status = tr("Auf diesem System nicht verfügbar – bitte das Demo-Signal nutzen.");
                break;
        }
        hintText(status.c_str());
    }
    ImGui::Spacing();
    checkbox("Stereo: links und rechts getrennt", settings.stereo);
    hintText(
        std::string(tr("In den gespiegelten Modi (Neon-Spektrum, Lumo, Tunnel, Horizont, Voxel-Flug, Jarvis, Welle, "
                       "Mäusekino) zeigt die linke Seite den linken Kanal und die rechte den rechten."))
            .c_str());
    // The mono warning appears only when stereo is requested but the current source delivers a
    // single channel.
    if (settings.stereo && !context.sourceStereo)
        hintText(std::string(tr("Die Quelle liefert nur einen Kanal – beide Seiten zeigen dasselbe.")).c_str());
    ImGui::Spacing();
    drawMicrophoneChoice(context);

    sectionHeading(headingFont_, std::string(tr("Analyse")).c_str());
    const float labelWidth = 190 * scale_;
    ImGui::TextUnformatted(std::string(tr("Empfindlichkeit")).c_str());
    ImGui::SameLine(labelWidth);
    ImGui::SetNextItemWidth(-1);
    // The %+ format always shows a sign, for example +3 dB or −6 dB.
    ImGui::SliderFloat("##sensitivity", &settings.sensitivity_db, -12, 12, "%+.0f dB", ImGuiSliderFlags_AlwaysClamp);
    ImGui::TextUnformatted(std::string(tr("Glättung")).c_str());
    ImGui::SameLine(labelWidth);
    ImGui::SetNextItemWidth(-1);
    // Smoothing is stored as 0–1 but shown as a percentage. It is written back only when the
    // slider changed, so 0.35 displays as 35 % and is not re-divided on frames without an edit.
    float smoothing = settings.smoothing * 100;
    if (ImGui::SliderFloat("##smoothing", &smoothing, 0, 100, "%.0f %%", ImGuiSliderFlags_AlwaysClamp))
        settings.smoothing = smoothing / 100;
    hintText(std::string(tr("Hoch: weiche, ruhige Bewegungen. Niedrig: jede Note zuckt sofort.")).c_str());
    ImGui::TextUnformatted(std::string(tr("Frequenzbänder")).c_str());
    ImGui::SameLine(labelWidth);
    ImGui::SetNextItemWidth(-1);
    // The band count is clamped to 16–256; typed values outside that range are pulled to the
    // nearest limit.
    ImGui::SliderInt("##bands", &settings.band_count, 16, 256, "%d", ImGuiSliderFlags_AlwaysClamp);
    checkbox("Automatische Verstärkung", settings.auto_gain);
    hintText(std::string(tr("Leise und laute Musik füllen gleichermaßen den Bildschirm – egal, wie laut du hörst."))
                 .c_str());
}

void Ui::drawSystemPage(const UiContext& context, UiRequests& requests) {
    Settings& settings = *context.settings;
    sectionHeading(headingFont_, std::string(tr("Leistung")).c_str());
    // Only the first entry is translated; the FPS figures read the same in both languages.
    const std::string fpsChoices[4] = {std::string(tr("VSync (wie der Monitor)")), "30 FPS", "60 FPS", "120 FPS"};
    ImGui::TextUnformatted(std::string(tr("Bildrate")).c_str());
    ImGui::SameLine(190 * scale_);
    ImGui::SetNextItemWidth(-1);
    // fps_mode is clamped only for choosing the label, so an out-of-range stored value still shows
    // a valid entry. Picking an entry writes 0–3.
    if (ImGui::BeginCombo("##fps", fpsChoices[std::clamp(settings.fps_mode, 0, 3)].c_str())) {
        for (int i = 0; i < 4; ++i)
            if (ImGui::Selectable(fpsChoices[i].c_str(), settings.fps_mode == i)) settings.fps_mode = i;
        ImGui::EndCombo();
    }
    ImGui::TextUnformatted(std::string(tr("Render-Auflösung")).c_str());
    ImGui::SameLine(190 * scale_);
    ImGui::SetNextItemWidth(-1);
    // render_scale runs from 0.5 to 1 and is shown as 50–100 %. It is written back only on a
    // change.
    float percent = settings.render_scale * 100;
    if (ImGui::SliderFloat("##renderscale", &percent, 50, 100, "%.0f %%", ImGuiSliderFlags_AlwaysClamp))
        settings.render_scale = percent / 100;
    hintText(std::string(tr("Weniger Pixel = weniger GPU-Last. Die Leuchteffekte sehen auch bei 75 % fast gleich aus."))
                 .c_str());
    checkbox("Auflösung automatisch anpassen", settings.auto_resolution);
    // The live line appears only while automatic resolution is on and gpuMs is zero or more. The
    // scale is rounded to a whole percent, so 0.754 shows as 75 %.
    if (settings.auto_resolution && context.gpuMs >= 0)
        hintText(format("Laufender Modus: %.1f ms pro Bild auf der Grafikkarte, %d %% Auflösung", double(context.gpuMs),
                        int(std::lround(context.renderScale * 100)))
                     .c_str());
    checkbox("Sparmodus im Hintergrund", settings.background_saver);
    hintText(std::string(tr("Ohne Fokus – etwa während du spielst – läuft Pulsoria mit 30 FPS, bei Stille mit 15 FPS."))
                 .c_str());

    sectionHeading(headingFont_, std::string(tr("Fenster")).c_str());
    checkbox("Immer im Vordergrund", settings.always_on_top);
    checkbox("Rahmenlos", settings.borderless);
    checkbox("FPS/BPM anzeigen", settings.show_hud);
    checkbox("Startbildschirm zeigen", settings.show_splash);
    if (ImGui::Button(std::string(tr(context.fullscreen ? "Vollbild beenden" : "Vollbild")).c_str()))
        requests.toggleFullscreen = true;

    sectionHeading(headingFont_, std::string(tr("Sprache")).c_str());
    // A local copy lets the code detect a change. Only then is the interface switched: 2 selects
    // English, 1 German, and 0 follows userPrefersGerman.
    int language = settings.language;
    radio("Automatisch", language, 0);
    ImGui::SameLine();
    // The language names are not passed through tr, so each stays in its own language.
    ImGui::RadioButton("Deutsch", &language, 1);
    ImGui::SameLine();
    ImGui::RadioButton("English", &language, 2);
    if (language != settings.language) {
        settings.language = language;
        setEnglishInterface(language == 2 || (language == 0 && !userPrefersGerman()));
    }

    sectionHeading(headingFont_, std::string(tr("Tastenkürzel")).c_str());
    // Both columns go through tr, since key names such as the space bar's label also differ
    // between languages.
    const std::pair<const char*, const char*> shortcuts[] = {{"S / F1", "Einstellungen"},
                                                             {"V", "Visualisierungen"},
                                                             {"Leertaste", "Nächster Modus"},
                                                             {"Pfeiltasten", "Modus / Kategorie"},
                                                             {"1 – 9", "Modus der Kategorie"},
                                                             {"R", "Ansicht zurücksetzen"},
                                                             {"Umschalt+Pfeile", "Spulen ±10 s (auch im Radio)"},
                                                             {"H", "Messwerte"},
                                                             {"L", "Musik-Bibliothek"},
                                                             {"K", "Abspielen / Pause"},
                                                             {", / .", "Titel zurück / weiter"},
                                                             {"+ / −", "Lautstärke"},
                                                             {"P", "Nächste Palette"},
                                                             {"F12", "Screenshot"},
                                                             {"Y", "Songtexte"},
                                                             {"Z", "Schlaf-Timer"}};
    if (ImGui::BeginTable("##shortcuts", 2)) {
        for (const auto& [key, action] : shortcuts) {
            ImGui::TableNextColumn();
            ImGui::PushFont(monoFont_);
            ImGui::TextUnformatted(std::string(tr(key)).c_str());
            ImGui::PopFont();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(std::string(tr(action)).c_str());
        }
        ImGui::EndTable();
    }
    // A portable build also lists the folder where its data is kept.
    if (context.portable) {
        hintText(std::string(tr("Portable Version – alle Daten liegen in:")).c_str());
        hintText(context.dataFolder.string().c_str());
    }
    drawUpdateSection(context, requests);
}

void Ui::drawAboutPage() {
    ImGui::PushFont(titleFont_);
    // The title font is scaled to 0.6 and reset to 1 straight after, so the text that follows is
    // unaffected.
    ImGui::SetWindowFontScale(0.6f);
    ImGui::TextUnformatted("Pulsoria");
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
    // PULSORIA_VERSION fills the %s of the translated template.
    ImGui::TextUnformatted(format("Version %s", PULSORIA_VERSION).c_str());
    hintText(std::string(tr("Freeware · läuft komplett lokal")).c_str());
    sectionHeading(headingFont_, std::string(tr("Änderungsprotokoll")).c_str());
    hintText(std::string(tr("Kein Änderungsprotokoll vorhanden.")).c_str());
}

void Ui::drawCoffeePage() {
    // The translated text is passed as an argument to "%s", so any % it contains is printed and
    // not read as a format.
    ImGui::TextWrapped("%s",
                       std::string(tr("Gebaut an langen Abenden. Ich freue mich immer über einen Kaffee.")).c_str());
    hintText(std::string(tr("Die Knöpfe öffnen PayPal.")).c_str());
}

// Settings page 5 "Raumlicht", WLED part: switch, host with detection, LED count, the three modes
// with their effect, ambilight and device-effect controls, colours and brightness. Texts that come
// from the device (its name, its effect names) are drawn as plain text, never as format strings.
#include <algorithm>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "light/RoomLight.h"
#include "settings/Settings.h"
#include "ui/Language.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"

namespace {

// Copies the translated view into an owned string so that c_str() yields a null-terminated pointer
// for ImGui; a string_view need not end in a null.
std::string text(std::string_view translated) {
    return std::string(translated);
}

// A label in the left column; the control follows in the right one.
void rowLabel(std::string_view translated, float column) {
    // AlignTextToFramePadding lowers the label's baseline to match the framed control that
    // follows. SameLine(column) starts that control at the same x on every row, and width -1
    // stretches it to the right edge.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text(translated).c_str());
    ImGui::SameLine(column);
    ImGui::SetNextItemWidth(-1);
}

// A combo over translated choice texts.
void choice(const char* id, int& value, std::initializer_list<std::string_view> choices) {
    // The choices must not be empty, because the clamp range 0..count-1 needs at least one entry.
    // The clamp only picks what is shown: a stored 7 with three choices displays the third, and
    // value itself changes only when an entry is clicked.
    const int count = int(choices.size());
    const int current = std::clamp(value, 0, count - 1);
    if (ImGui::BeginCombo(id, text(choices.begin()[current]).c_str())) {
        for (int i = 0; i < count; ++i)
            if (ImGui::Selectable(text(choices.begin()[i]).c_str(), current == i)) value = i;
        ImGui::EndCombo();
    }
}

// Radio buttons side by side, wrapping to the next line when the page is too narrow.
void radioRow(int& value, std::initializer_list<std::string_view> choices) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The screen x of the content region's right edge; the wrap test below compares against it.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    int i = 0;
    for (const std::string_view label : choices) {
        // The "##" suffix with the index keeps every button's ID unique, even if two translations
        // come out the same.
        const std::string id = text(label) + "##" + std::to_string(i);
        // Estimates the button's width: the radio circle (one frame height), the inner spacing,
        // and the label width with the "##" part hidden (the true argument).
        const float width =
            ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(id.c_str(), nullptr, true).x;
        // From the second button on, each one first tries the same line and drops to a new line if
        // it would cross the right edge. For example, with the edge at 600, the cursor at 520 and
        // a width of 100, 620 > 600 wraps.
        if (i > 0) {
            ImGui::SameLine();
            if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
        }
        // RadioButton writes i into value when clicked, so value is the index of the chosen label.
        ImGui::RadioButton(id.c_str(), &value, i);
        ++i;
    }
}

// The cases follow the order of the effect combo in drawLightEffects. The ninth entry ("Auto",
// index 8) and any out-of-range value both fall to the default text.
std::string_view effectDescription(int effect) {
    switch (effect) {
        case 0:
            return tr("Bass am Ursprung, Höhen am anderen Ende – jede LED ein Frequenzbereich.");
        case 1:
            return tr("Der ganze Streifen in den Farben, Helligkeit im Takt.");
        case 2:
            return tr("Jeder Schlag schickt eine Welle über den Streifen.");
        case 3:
            return tr("Aussteuerungsanzeige mit fallendem Spitzenpunkt.");
        case 4:
            return tr("Hi-Hats und Becken lassen einzelne LEDs aufblitzen.");
        case 5:
            return tr("Jeder Schlag schickt einen Kometen mit Schweif los.");
        case 6:
            return tr("Glut und Flammen, der Bass facht an – immer in Feuerfarben.");
        case 7:
            return tr("Langsames Auf und Ab, im Tempo des Lieds.");
        default:
            return tr(
                "Folgt der Musik: ruhige Stellen atmen, beim Aufbau füllt sich der Streifen und glitzert immer mehr, "
                "der Drop schickt Wellen.");
    }
}

// Maps the room light's set-up status to a hint. Any other status returns an empty view, and
// drawDeviceEffects then shows no hint at all.
std::string_view setupStatusText(std::string_view status) {
    if (status == light::kSetupRunning) return tr("Richte WLED ein …");
    if (status == light::kSetupReady)
        return tr(
            "WLED hört jetzt Pulsoria zu statt seinem Mikrofon – sauber, ohne Raumgeräusche. Schweigt Pulsoria, "
            "nimmt WLED wieder sein Mikrofon.");
    if (status == light::kSetupNoAudio)
        return tr("Dieses WLED hat kein Audio-Modul (AudioReactive). Mit einer WLED-Firmware mit Audio geht es.");
    if (status == light::kSetupUnreachable) return tr("WLED antwortet nicht.");
    return {};
}

}  // namespace

void Ui::drawLightPage(const UiContext& context) {
    Settings& settings = *context.settings;
    light::RoomLight* light = context.light;
    // The left label column is 190 px at scale 1. Every row label and the colour picker align to
    // it.
    const float column = 190 * scale_;

    sectionHeading(headingFont_, "WLED");
    ImGui::Checkbox(text(tr("WLED-Streifen ansteuern")).c_str(), &settings.light_wled);
    hintText(text(tr("Ein LED-Streifen mit WLED im eigenen Netz leuchtet mit der Musik.")).c_str());

    // The host is taken over when editing ends, so a half-typed address is never contacted.
    rowLabel(tr("Adresse"), column);
    // The edit buffer is refreshed from the settings only while the field is not being typed in.
    // Changes made elsewhere still appear, but they never overwrite text the user is typing.
    if (!wledHostEditing_ && wledHostEdit_ != settings.wled_host) wledHostEdit_ = settings.wled_host;
    // A negative width leaves 90 scaled pixels on the right for the search button.
    ImGui::SetNextItemWidth(-90 * scale_);
    ImGui::InputText("##wledhost", &wledHostEdit_, ImGuiInputTextFlags_CharsNoBlank);
    // Stored after the InputText, so the next frame's resync at the top knows whether the field
    // still has focus.
    wledHostEditing_ = ImGui::IsItemActive();
    // The host is committed only when the field loses focus or Enter ends an edit. CharsNoBlank
    // above already keeps spaces out.
    if (ImGui::IsItemDeactivatedAfterEdit()) settings.wled_host = wledHostEdit_;
    ImGui::SameLine();
    // The state is read once into a local so that BeginDisabled and EndDisabled stay paired, even
    // if detection ends during this frame.
    const bool searching = light && light->detecting();
    if (searching) ImGui::BeginDisabled();
    // The search uses the committed host, not the edit buffer. Nothing starts without a room light
    // or with an empty host.
    if (ImGui::Button(text(tr("Suchen")).c_str(), ImVec2(-1, 0)) && light && !settings.wled_host.empty()) {
        light->startDetection(settings.wled_host);
        // Clears the previous result so no old outcome is shown for the new search.
        wledDetection_ = WledDetection{};
    }
    if (searching) ImGui::EndDisabled();
    if (light) {
        // Polled every frame; when a result arrives it is copied into wledDetection_, which keeps
        // the hint on screen in later frames.
        if (std::optional<light::WledInfo> info = light->takeDetection()) {
            wledDetection_.done = true;
            wledDetection_.found = info->found;
            wledDetection_.name = std::move(info->name);
            wledDetection_.ledCount = info->ledCount;
            if (info->found) settings.wled_leds = info->ledCount;  // the found strip's length
        }
    }
    // Priority of the hint: searching, then found, then not found. Before any search has finished,
    // no hint shows.
    if (searching) {
        hintText(text(tr("Sucht …")).c_str());
    } else if (wledDetection_.done && wledDetection_.found) {
        char line[600];
        // The device's name goes in only as the %s argument, never as the format. A name longer
        // than the 600-byte buffer is cut off by snprintf.
        std::snprintf(line, sizeof line, text(tr("WLED „%s“ gefunden: %d LEDs")).c_str(), wledDetection_.name.c_str(),
                      wledDetection_.ledCount);
        hintText(line);
    } else if (wledDetection_.done) {
        hintText(text(tr("Unter dieser Adresse antwortet kein WLED.")).c_str());
    }

    rowLabel(tr("Anzahl LEDs"), column);
    // Step 1 with the buttons, 10 with Ctrl held. The 0..4096 clamp applies only when this widget
    // changes the value.
    if (ImGui::InputInt("##wledleds", &settings.wled_leds, 1, 10))
        settings.wled_leds = std::clamp(settings.wled_leds, 0, 4096);

    ImGui::Spacing();
    radioRow(settings.wled_mode, {tr("Effekte von Pulsoria"), tr("Ambilight (Bildrand)"), tr("WLEDs eigene Effekte")});
    ImGui::Spacing();
    // radioRow does not limit the stored mode, so an out-of-range value shows the device-effects
    // page here. The ambilight test below still compares the raw value.
    switch (std::clamp(settings.wled_mode, 0, 2)) {
        case 0:
            drawLightEffects(settings, column);
            break;
        case 1:
            drawAmbilightLayout(settings, column);
            break;
        default:
            drawDeviceEffects(context, column);
            break;
    }

    if (settings.wled_mode != 1) {  // the ambilight takes its colours from the picture
        rowLabel(tr("Farben"), column);
        choice("##lightcolors", settings.light_colors,
               {tr("wie die Visualisierung"), tr("aus dem Cover"), tr("feste Farbe")});
        if (settings.light_colors == 2) {
            // An empty item as wide as the label column, so the colour button lands in the right
            // column like the other controls.
            ImGui::Dummy(ImVec2(column - ImGui::GetStyle().ItemSpacing.x, 0));
            ImGui::SameLine(column);
            ImGui::ColorEdit3("##lightcolor", settings.light_color.data(), ImGuiColorEditFlags_NoInputs);
        }
    }
    rowLabel(tr("Helligkeit"), column);
    // The setting is a fraction that the slider shows as a percentage (0.4 shows as 40 %). It is
    // written back only when the slider moves.
    float brightness = settings.light_brightness * 100;
    if (ImGui::SliderFloat("##lightbrightness", &brightness, 5, 100, "%.0f %%", ImGuiSliderFlags_AlwaysClamp))
        settings.light_brightness = brightness / 100;
}

void Ui::drawLightEffects(Settings& settings, float column) {
    rowLabel(tr("Effekt"), column);
    // The order of these entries is the index that effectDescription switches on.
    choice("##wledeffect", settings.wled_effect,
           {tr("Spektrum"), tr("Puls"), tr("Welle"), tr("Pegel"), tr("Glitzer"), tr("Komet"), tr("Feuer"), tr("Atmen"),
            tr("Auto")});
    hintText(text(effectDescription(settings.wled_effect)).c_str());
    rowLabel(tr("Richtung"), column);
    choice("##wleddirection", settings.wled_direction,
           {tr("vom Anfang"), tr("vom Ende"), tr("aus der Mitte"), tr("von beiden Enden")});
    rowLabel(tr("Tempo"), column);
    ImGui::SliderFloat("##wledspeed", &settings.wled_speed, 0.25f, 3.0f, "%.2f×", ImGuiSliderFlags_AlwaysClamp);
    rowLabel(tr("Nachleuchten"), column);
    // wled_trail is the same field that the ambilight page shows as "Ruhe", so the two modes share
    // one value.
    float trail = settings.wled_trail * 100;
    if (ImGui::SliderFloat("##wledtrail", &trail, 0, 100, "%.0f %%", ImGuiSliderFlags_AlwaysClamp))
        settings.wled_trail = trail / 100;
    ImGui::Checkbox(text(tr("Weißer Blitz beim Drop")).c_str(), &settings.wled_drop_flash);
}

void Ui::drawAmbilightLayout(Settings& settings, float column) {
    rowLabel(tr("Form"), column);
    choice("##wledshape", settings.wled_shape, {tr("Linie oben"), tr("Linie unten"), tr("Rahmen")});
    // The per-side LED counts, first LED and direction apply only to the frame shape (index 2).
    // Both line shapes offer only the reverse switch.
    if (settings.wled_shape == 2) {
        // Pairs each label with a pointer into the settings, so one loop edits all four side
        // counts.
        const std::pair<std::string_view, int*> sides[] = {{tr("LEDs links"), &settings.wled_side_left},
                                                           {tr("LEDs oben"), &settings.wled_side_top},
                                                           {tr("LEDs rechts"), &settings.wled_side_right},
                                                           {tr("LEDs unten"), &settings.wled_side_bottom}};
        for (const auto& [label, count] : sides) {
            rowLabel(label, column);
            // The ID is built from the label text, which keeps the four inputs apart. Each count
            // is limited to 0..2000 when changed.
            if (ImGui::InputInt(("##side" + std::string(label)).c_str(), count, 1, 10))
                *count = std::clamp(*count, 0, 2000);
        }
        rowLabel(tr("Erste LED"), column);
        choice("##wledstart", settings.wled_start,
               {tr("unten links"), tr("oben links"), tr("oben rechts"), tr("unten rechts")});
        ImGui::Checkbox(text(tr("im Uhrzeigersinn")).c_str(), &settings.wled_clockwise);
    } else {
        ImGui::Checkbox(text(tr("Beginnt rechts")).c_str(), &settings.wled_reverse);
    }
    rowLabel(tr("Ruhe"), column);
    float calm = settings.wled_trail * 100;
    if (ImGui::SliderFloat("##wledcalm", &calm, 0, 100, "%.0f %%", ImGuiSliderFlags_AlwaysClamp))
        settings.wled_trail = calm / 100;
    hintText(text(tr("Mehr Ruhe: das Licht gleitet langsam mit, statt jedem Schnitt sofort zu folgen.")).c_str());
    ImGui::Checkbox(text(tr("Im Takt heller")).c_str(), &settings.wled_ambient_beat);
}

void Ui::drawDeviceEffects(const UiContext& context, float column) {
    Settings& settings = *context.settings;
    const light::RoomLight* light = context.light;
    // The set-up status is shown only while a room light exists and the strip is switched on.
    if (light && settings.light_wled) {
        const std::string_view status = setupStatusText(light->setupStatus());
        if (!status.empty()) hintText(text(status).c_str());
    }
    rowLabel(tr("Effekt des WLED"), column);
    ImGui::NewLine();
    // Without a room light the list is empty, and the "no effects yet" hint shows.
    const std::span<const light::WledEffect> effects =
        light ? light->deviceEffects() : std::span<const light::WledEffect>{};
    if (effects.empty()) {
        hintText(text(tr("Noch keine Effekte vom WLED.")).c_str());
    } else {
        // The list box shows at most seven rows plus half a row: 3 effects give 3.5 rows, 100
        // effects give 7.5 rows with scrolling.
        const float rows = std::min(float(effects.size()), 7.0f) + 0.5f;
        ImGui::BeginChild("##wledfx", ImVec2(0, rows * ImGui::GetTextLineHeightWithSpacing()), true);
        for (const light::WledEffect& effect : effects) {
            // The device's effect index makes the shared "##fx" ID unique per row.
            ImGui::PushID(effect.index);
            const float x = ImGui::GetCursorPosX();
            // A label-less Selectable covers the row for clicking and highlighting. SameLine then
            // returns to the row start, indented by the frame padding, to draw the name.
            if (ImGui::Selectable("##fx", settings.wled_fx == effect.index)) settings.wled_fx = effect.index;
            ImGui::SameLine(x + ImGui::GetStyle().FramePadding.x);
            // The name is drawn as plain text between explicit begin and end pointers, so format
            // characters in it have no effect.
            ImGui::TextUnformatted(effect.name.c_str(), effect.name.c_str() + effect.name.size());
            ImGui::PopID();
        }
        ImGui::EndChild();
    }
    ImGui::Checkbox(text(tr("Bei jedem Titel ein anderer Effekt")).c_str(), &settings.wled_fx_auto);
    ImGui::Checkbox(text(tr("In den Farben von Pulsoria")).c_str(), &settings.wled_fx_colors);
    // The hint appears only while the strip keeps its own colours.
    if (!settings.wled_fx_colors) hintText(text(tr("Sonst bleiben die Farben aus der WLED-App.")).c_str());
}

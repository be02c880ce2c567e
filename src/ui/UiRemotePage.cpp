// Settings page 6 "Fernsteuerung": the phone remote's switch, its address with the QR code, the
// connected phones, a new key, the network hints and the party options.
#include <algorithm>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <qrcodegen.hpp>

#include "remote/AccessKey.h"
#include "remote/RemoteControl.h"
#include "settings/Settings.h"
#include "ui/Language.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"

namespace {

// Draws the remote-control settings page, binding its checkboxes to Settings fields and reading
// the server's state from RemoteControl. Everything below the main switch is skipped while the
// remote is off or no RemoteControl exists. The guest options are likewise skipped while party
// mode is off. The QR code is drawn with qrcodegen from the first URL that qrUrls returns.
// Generating a new key replaces the stored token and empties the other remote credential fields.
std::string text(std::string_view german) {
    return std::string(tr(german));
}

void checkbox(std::string_view german, bool& value) {
    ImGui::Checkbox(text(german).c_str(), &value);
}

void hint(std::string_view german) {
    hintText(text(german).c_str());
}

// Dark modules on white with a quiet zone of two modules, `size` pixels square.
void drawQrCode(const std::string& address, float size) {
    // encodeText encodes the address at MEDIUM error correction. getSize is the module count per
    // side; adding 4 leaves room for two quiet modules on each side.
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(address.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int modules = code.getSize() + 4;
    // The cell size is floored to whole pixels so modules stay sharp. A 180 px target with a
    // 25-module code gives 29 modules and 6 px cells, 174 px in total.
    const float cell = std::floor(size / float(modules));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + cell * modules, origin.y + cell * modules), IM_COL32_WHITE);
    // The whole area is first filled white. Each dark module is then drawn shifted by two cells,
    // which leaves the quiet zone white.
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x)
            if (code.getModule(x, y)) {
                const ImVec2 a(origin.x + cell * float(x + 2), origin.y + cell * float(y + 2));
                draw->AddRectFilled(a, ImVec2(a.x + cell, a.y + cell), IM_COL32_BLACK);
            }
    // The Dummy reserves the drawn square in the layout, so the text that follows starts below the
    // code.
    ImGui::Dummy(ImVec2(cell * modules, cell * modules));
}

// The stored limit as a choice; any other value shows as unlimited.
void wishLimitChoice(int& limit) {
    constexpr int kChoices[] = {0, 1, 2, 3, 5, 10};
    const auto shown = [](int value) { return value == 0 ? text("Beliebig viele") : std::to_string(value); };
    // A stored value that is not among the choices, such as 4, is shown as the unlimited entry.
    // The stored value itself stays unchanged until the user picks an entry.
    const int current = std::find(std::begin(kChoices), std::end(kChoices), limit) != std::end(kChoices) ? limit : 0;
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("##wishlimit", shown(current).c_str())) {
        for (int choice : kChoices)
            if (ImGui::Selectable(shown(choice).c_str(), choice == current)) limit = choice;
        ImGui::EndCombo();
    }
}

}  // namespace

void Ui::drawRemotePage(const UiContext& context) {
    Settings& settings = *context.settings;
    sectionHeading(headingFont_, text("Fernbedienung übers Handy").c_str());
    checkbox("Fernbedienung einschalten", settings.remote_enabled);
    hint(
        "Ein kleiner Webserver im eigenen WLAN: Handy-Kamera auf den QR-Code richten – schon steuert das Handy "
        "Musik, Lautstärke und Visualisierung. Ohne App, ohne Konto, nichts verlässt dein Netz.");
    if (!settings.remote_enabled || !context.remote) return;
    const RemoteControl& remote = *context.remote;

    ImGui::Spacing();
    // The URL list is taken once as a local copy and reused for the QR code, the text, the copy
    // button and the network hints below.
    const std::vector<std::string> urls = remote.qrUrls();
    if (!urls.empty()) {
        drawQrCode(urls.front(), 180 * scale_);
        ImGui::TextUnformatted(text("Mit der Handy-Kamera scannen oder im Browser öffnen:").c_str());
        ImGui::TextUnformatted(urls.front().c_str());
        if (ImGui::Button(text("Adresse kopieren").c_str())) ImGui::SetClipboardText(urls.front().c_str());
    }

    const int connected = remote.connectedCount();
    char line[128];
    // The translated template is the printf format, with connected filling its %d. Output is cut
    // at 127 characters.
    std::snprintf(line, sizeof line, text("Verbunden: %d").c_str(), connected);
    // The count turns green once at least one phone is connected.
    if (connected > 0)
        ImGui::TextColored(ImVec4(0.45f, 0.9f, 0.55f, 1), "%s", line);
    else
        ImGui::TextUnformatted(line);

    // A new token replaces remote_token, and the room, app token, phone token and key fields are
    // all emptied with it.
    if (ImGui::Button(text("Neuen Schlüssel erzeugen").c_str())) {
        settings.remote_token = generateAccessKey();
        settings.remote_room.clear();
        settings.remote_app_token.clear();
        settings.remote_phone_token.clear();
        settings.remote_key.clear();
    }
    hint("Ein neuer Schlüssel sperrt alle bisherigen Handys aus.");

    // The network hints depend on the server. While it runs, an empty URL list means no local
    // network was found; a failed start has its own line; in any other state nothing is shown.
    if (remote.serverRunning()) {
        if (urls.empty())
            hint("Kein lokales Netz gefunden – ist der PC mit dem WLAN oder LAN verbunden?");
        else
            hint(
                "Handy und PC müssen im selben Netz sein. Windows fragt beim ersten Start, ob Pulsoria im privaten "
                "Netzwerk erreichbar sein darf – bitte erlauben.");
    } else if (remote.serverFailed()) {
        hint("Der Webserver ließ sich nicht starten (Port belegt?).");
    }

    sectionHeading(headingFont_, text("Partymodus").c_str());
    checkbox("Partymodus: Gäste dürfen Musik wünschen", settings.remote_party);
    hint("Wer den QR-Code scannt, kann in deiner Bibliothek suchen und Titel in die Warteschlange stellen.");
    // The guest permissions, wish limit and karaoke-only option appear only while party mode is
    // on.
    if (!settings.remote_party) return;
    checkbox("Gäste dürfen Titel überspringen", settings.remote_guest_skip);
    hint(
        "Aus: Weiter, Zurück und Spulen gehen nur noch am PC – Wünsche landen trotzdem in der Warteschlange. Gilt "
        "für alle Handys.");
    checkbox("Gäste dürfen die Lautstärke ändern", settings.remote_guest_volume);
    checkbox("Gäste dürfen die Visualisierung wechseln", settings.remote_guest_mode);
    hint("Aus: Der Regler fehlt auf den Handys, ändern lässt es sich nur am PC.");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text("Wünsche je Gast").c_str());
    ImGui::SameLine();
    // The limit is written back only when an entry is picked in the combo.
    wishLimitChoice(settings.remote_wish_limit);
    hint(
        "So viele Wünsche darf ein Handy zugleich offen haben – sobald einer läuft, ist wieder Platz. Beim ersten "
        "Wunsch fragt das Handy nach einem Namen; er steht dann neben dem Titel.");
    checkbox("Nur Lieder mit Karaoke-Text wünschbar", settings.remote_karaoke_only);
    hint(
        "Die Suche auf dem Handy findet nur Titel mit mitlaufendem Songtext – für den Karaoke-Abend. Im "
        "Karaoke-Modus gilt das ohnehin.");
}

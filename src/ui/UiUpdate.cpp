// The update notice ("##update-toast") and the "Updates" section of the System page. Texts that
// come from the manifest (version, notes, error) are drawn as plain text, never as a format.
#include <algorithm>
#include <cfloat>
#include <cstdio>

#include <imgui.h>

#include "settings/Settings.h"
#include "ui/Language.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"
#include "update/ReleaseNotes.h"
#include "update/Updater.h"

namespace {

// A translated template with its one "%s" replaced by `value` as plain text.
std::string withText(std::string_view german, const std::string& value) {
    // Translates first and then splices `value` in, so text from the manifest never reaches the
    // translator or any format parser. Only the first "%s" is replaced, and a template without one
    // comes back as its plain translation.
    std::string text(tr(german));
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

void wrappedText(const std::string& text) {
    // A wrap position of 0 wraps at the right edge of the current window or child, so long note
    // items break into lines instead of widening the window.
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

bool button(std::string_view german) {
    return ImGui::Button(std::string(tr(german)).c_str());
}

void progressBar(const update::UpdateStatus& status, float width) {
    const double total = double(status.bytesTotal), done = double(status.bytesDone);
    // With an unknown total (0) the bar stays empty instead of dividing by zero; otherwise the
    // ratio is clamped to 0..1. For example, 12.5e6 of 50e6 bytes gives 0.25 and the caption "12.5
    // / 50.0 MB".
    const float fraction = total > 0 ? float(std::clamp(done / total, 0.0, 1.0)) : 0.0f;
    char caption[64];
    std::snprintf(caption, sizeof caption, "%.1f / %.1f MB", done / 1e6, total / 1e6);
    ImGui::ProgressBar(fraction, ImVec2(width, 0), caption);
}

}  // namespace

void Ui::drawReleaseNotes(const std::string& changelog, float maxHeight) {
    // The parsed notes are cached per changelog text, so parsing and filtering against the running
    // version happen only when a different text arrives, not every frame.
    if (changelog != notesSource_) {
        notesSource_ = changelog;
        releaseNotes_ = update::releasesNewerThan(update::parseChangelog(changelog), update::currentVersion());
    }
    const float top = ImGui::GetCursorPosY();
    for (size_t i = 0; i < releaseNotes_.size(); ++i) {
        // The first release is always drawn, and each later one only while the height used so far
        // is within maxHeight; otherwise one "and more" line ends the list. The list can therefore
        // exceed maxHeight by up to one release.
        if (i > 0 && ImGui::GetCursorPosY() - top > maxHeight) {
            ImGui::TextUnformatted(std::string(tr("… und mehr.")).c_str());
            break;
        }
        const update::Release& release = releaseNotes_[i];
        // A version heading appears only when more than one release is listed; both callers
        // already print the offered version above the notes.
        if (releaseNotes_.size() > 1) ImGui::TextUnformatted(("Version " + release.version).c_str());
        for (const update::ReleaseSection& section : release.sections) {
            // Section names go in as a "%s" argument, so a percent sign in them is shown
            // literally.
            ImGui::TextColored(kAccent, "%s", std::string(tr(section.name)).c_str());
            for (const std::string& item : section.items) {
                ImGui::Bullet();
                wrappedText(item);
            }
        }
    }
}

void Ui::drawUpdateToast(const UiContext& context, UiRequests& requests) {
    if (!context.updater) return;
    update::Updater& updater = *context.updater;
    const update::UpdateStatus status = updater.statusSnapshot();
    // updateToastHiddenIn_ holds the state in which the toast was dismissed, and any state change
    // resets it to -1. Dismissing "available" therefore does not hide the later "installing" or
    // "installed" notice.
    if (status.state != updateToastHiddenIn_) updateToastHiddenIn_ = -1;  // "Later" lasts until the state changes
    // A skip counts only while an update is available and its versionCode equals the one stored by
    // "Überspringen"; a newer version code shows the toast again.
    const bool skipped = status.state == update::kAvailable && status.versionCode == context.settings->update_skipped;
    const bool shown = (status.state == update::kAvailable && !skipped) || status.state == update::kInstalling ||
                       status.state == update::kInstalled || (status.state == update::kFailed && status.installFailed);
    // After this filter the switch below meets only kAvailable, kInstalling, kInstalled, or
    // kFailed with installFailed set, so a failed check never shows a toast.
    if (!shown || updateToastHiddenIn_ == status.state) return;

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Anchored with pivot (0,1) at the work area's bottom-left corner with a scaled 18 px margin,
    // so the toast grows upward as its content changes.
    ImGui::SetNextWindowPos(
        ImVec2(viewport->WorkPos.x + 18 * scale_, viewport->WorkPos.y + viewport->WorkSize.y - 18 * scale_),
        ImGuiCond_Always, ImVec2(0, 1));
    // Width is capped at 460 scaled px and height is left free; with AlwaysAutoResize the window
    // fits its content up to that width.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(460 * scale_, FLT_MAX));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav;
    // ImGui needs End after every Begin, even when Begin reports that there is nothing to draw.
    if (!ImGui::Begin("##update-toast", nullptr, flags)) {
        ImGui::End();
        return;
    }
    ImGui::PushTextWrapPos(440 * scale_);
    switch (status.state) {
        case update::kAvailable:
            ImGui::TextUnformatted(withText("Pulsoria %s ist da.", status.version).c_str());
            if (!status.changelog.empty()) {
                // As high as the notes were last frame, at most 320 px; beyond that it scrolls.
                const float height = std::clamp(updateNotesHeight_, ImGui::GetTextLineHeight(), 320 * scale_);
                ImGui::BeginChild("##update-notes", ImVec2(440 * scale_, height), false);
                drawReleaseNotes(status.changelog, 320 * scale_);
                // Measured inside the child after drawing: the cursor's Y is the content height
                // from the child's top, plus the bottom padding. The next frame sizes the child
                // with this value, and the lower bound of one text line above keeps the child from
                // collapsing while the value is smaller.
                updateNotesHeight_ = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
                ImGui::EndChild();
            }
            // installable decides between installing in place and only opening the download page.
            // Opening the page also hides the toast for this state, while the install button
            // leaves it open.
            if (status.installable) {
                if (button("Jetzt aktualisieren")) updater.install();
            } else if (button("Herunterladen")) {
                pageOpener_.open(status.downloadPage);
                updateToastHiddenIn_ = status.state;
            }
            ImGui::SameLine();
            if (button("Später")) updateToastHiddenIn_ = status.state;
            ImGui::SameLine();
            // Storing the version code makes `skipped` true from the next frame on, which hides
            // the toast; the System page still lists the version, marked as skipped.
            if (button("Überspringen")) context.settings->update_skipped = status.versionCode;
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", std::string(tr("Diese Version nicht mehr anbieten")).c_str());
            break;
        case update::kInstalling:
            ImGui::TextUnformatted(withText("Lade Pulsoria %s …", status.version).c_str());
            progressBar(status, 420 * scale_);
            break;
        case update::kInstalled:
            ImGui::TextUnformatted(
                withText("Pulsoria %s ist installiert und startet nach einem Neustart.", status.version).c_str());
            // The restart is not done here; it is only requested through requests.installUpdate
            // for the caller to act on.
            if (button("Jetzt neu starten")) requests.installUpdate = true;
            ImGui::SameLine();
            if (button("Später")) updateToastHiddenIn_ = status.state;
            break;
        // Given the filter above, this is reached only for a failed install; the error text is
        // drawn in muted colour through "%s".
        default:  // failed while installing
            ImGui::TextUnformatted(
                std::string(tr("Das Update hat nicht geklappt. Die bisherige Version bleibt erhalten.")).c_str());
            ImGui::TextColored(kMutedText, "%s", status.error.c_str());
            if (button("Herunterladen")) pageOpener_.open(status.downloadPage);
            ImGui::SameLine();
            if (button("Schließen")) updateToastHiddenIn_ = status.state;
            break;
    }
    ImGui::PopTextWrapPos();
    ImGui::End();
}

void Ui::drawUpdateSection(const UiContext& context, UiRequests& requests) {
    sectionHeading(headingFont_, "Updates");
    Settings& settings = *context.settings;
    // Without an updater the section shows only this hint and none of the controls below.
    if (!context.updater) {
        hintText(std::string(tr("In diesem Lauf nicht verfügbar.")).c_str());
        return;
    }
    update::Updater& updater = *context.updater;
    const update::UpdateStatus status = updater.statusSnapshot();
    switch (status.state) {
        case update::kNotChecked:
            ImGui::TextUnformatted(std::string(tr("Noch nicht gesucht.")).c_str());
            break;
        case update::kChecking:
            ImGui::TextUnformatted(std::string(tr("Suche nach Updates …")).c_str());
            break;
        case update::kUpToDate:
            ImGui::TextUnformatted(std::string(tr("Pulsoria ist aktuell.")).c_str());
            break;
        case update::kAvailable: {
            std::string line = withText("Version %s ist verfügbar.", status.version);
            // Unlike the toast, a skipped version is still offered here with its notes and
            // buttons, only marked as skipped.
            if (status.versionCode == settings.update_skipped) line += " " + std::string(tr("(übersprungen)"));
            ImGui::TextUnformatted(line.c_str());
            drawReleaseNotes(status.changelog, 320 * scale_);
            if (status.installable) {
                if (button("Jetzt aktualisieren")) updater.install();
            } else {
                if (button("Herunterladen")) pageOpener_.open(status.downloadPage);
                hintText(std::string(tr("Pulsoria kann sich hier nicht selbst ersetzen (kein Schreibrecht im "
                                        "Programmordner)."))
                             .c_str());
            }
            break;
        }
        case update::kInstalling:
            ImGui::TextUnformatted(withText("Lade Pulsoria %s …", status.version).c_str());
            // The bar here is 320 scaled px wide, narrower than the toast's 420.
            progressBar(status, 320 * scale_);
            break;
        case update::kInstalled:
            ImGui::TextUnformatted(
                withText("Pulsoria %s ist installiert und startet nach einem Neustart.", status.version).c_str());
            if (button("Jetzt neu starten")) requests.installUpdate = true;
            break;
        // Covers kFailed and any other state. installFailed tells a failed install from a failed
        // check, and the error text follows in muted colour.
        default:
            ImGui::TextUnformatted(std::string(tr(status.installFailed ? "Das Update hat nicht geklappt."
                                                                       : "Die Suche hat nicht geklappt."))
                                       .c_str());
            ImGui::TextColored(kMutedText, "%s", status.error.c_str());
            break;
    }
    // A manual check is offered only when nothing is running and nothing is pending: before the
    // first check, when up to date, or after a failure.
    if (status.state == update::kNotChecked || status.state == update::kUpToDate || status.state == update::kFailed) {
        if (button("Nach Updates suchen")) updater.check();
    }
    // The checkbox edits settings.update_check in place.
    ImGui::Checkbox(std::string(tr("Automatisch nach Updates suchen")).c_str(), &settings.update_check);
    hintText(
        std::string(tr("Pulsoria fragt einmal am Tag beim Update-Server nach einer neuen Version. Dabei werden keine "
                       "Daten über dich oder deine Musik gesendet, und nichts wird ohne deine Zustimmung "
                       "installiert."))
            .c_str());
}

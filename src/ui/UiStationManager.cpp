// The station manager: favourites with groups, filters and four orders (the user's own changed by
// dragging), the recent stations, a search tab, import, export and the reachability check; and the
// station editor with its two refusals.
#include <algorithm>
#include <cstdio>
#include <string>

#include <imgui.h>

#include "player/MediaController.h"
#include "radio/StationLists.h"
#include "ui/FilterChooser.h"
#include "ui/Language.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"

namespace {

std::string text(std::string_view german) {
    return std::string(tr(german));
}

template <size_t N>
void copyInto(std::array<char, N>& buffer, std::string_view value) {
    // The buffer is zeroed first and at most N - 1 bytes are copied, so the text always ends in a
    // terminator; for N = 4 and "abcdef" the buffer holds "abc" and a zero.
    buffer.fill('\0');
    value.copy(buffer.data(), std::min(value.size(), N - 1));
}

// The minimum bit rates offered by the search combo; 0 means no minimum and is labelled as any bit
// rate.
constexpr int kBitrateChoices[] = {0, 64, 128, 192, 256, 320};

}  // namespace

// ---- opening the editor, and the station table ----

void Ui::openStationEditor(const Station* favourite) {
    StationEditorState& editor = radioUi_.editor;
    // Resets every field, so an empty originalUrl marks a new station for both the window title
    // and saveStationEditor.
    editor = {};
    // appearing asks drawStationEditor to open the modal on its next call, once.
    editor.open = editor.appearing = true;
    if (!favourite) return;
    editor.originalUrl = favourite->url;
    copyInto(editor.name, favourite->name);
    copyInto(editor.url, favourite->url);
    copyInto(editor.tags, favourite->tags);
    editor.group = favourite->group;
}

// The table of a station list: star, name (a click plays), group, country and bit rate, genre,
// starts. With `draggable` the rows move in the stored order when dragged.
void Ui::drawStationTable(const std::vector<Station>& list, const std::vector<size_t>& rows, MediaController& media,
                          bool draggable, bool editable) {
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_Resizable | ImGuiTableFlags_SizingStretchProp;
    // The table fills the remaining height; when BeginTable returns false, EndTable must not be
    // called, hence the plain return.
    if (!ImGui::BeginTable("##stationtable", 6, flags, ImVec2(0, ImGui::GetContentRegionAvail().y))) return;
    // Freezes the header row so it stays visible while the rows scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("##star", ImGuiTableColumnFlags_WidthFixed, ImGui::GetFrameHeight());
    ImGui::TableSetupColumn(text("Sender").c_str(), ImGuiTableColumnFlags_WidthStretch, 3.0f);
    ImGui::TableSetupColumn(text("Gruppe").c_str(), ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupColumn(text("Land · Bitrate").c_str(), ImGuiTableColumnFlags_WidthStretch, 1.3f);
    ImGui::TableSetupColumn(text("Genre").c_str(), ImGuiTableColumnFlags_WidthStretch, 1.5f);
    ImGui::TableSetupColumn(text("Gehört").c_str(), ImGuiTableColumnFlags_WidthFixed, 56 * scale_);
    ImGui::TableHeadersRow();
    const auto& favourites = media.stations().favourites;
    for (size_t n = 0; n < rows.size(); ++n) {
        const Station station = list[rows[n]];  // a copy: the star or a drag may change the list
        ImGui::TableNextRow();
        ImGui::PushID(station.url.c_str());
        ImGui::TableNextColumn();
        // findStation yields the list size when the address is absent, so any smaller index means
        // the station is a favourite.
        const bool favourite = findStation(favourites, station.url) < favourites.size();
        if (drawFavouriteStar(station, favourite, media)) {
            ImGui::PopID();
            break;  // the list changed under the rows
        }
        ImGui::TableNextColumn();
        // The selectable has a hidden label and spans the cell; a single click only selects, and
        // playback needs a double click.
        if (ImGui::Selectable("##name", false, ImGuiSelectableFlags_AllowDoubleClick))
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) media.playStation(station);
        // The drag is taken as a move only while the row is held and the mouse has left it, so one
        // step is made each time the pointer crosses into a neighbouring row.
        if (draggable && ImGui::IsItemActive() && !ImGui::IsItemHovered()) {
            const float drag = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left).y;
            // For the first row, n - 1 wraps to the largest size_t, which then fails the bound
            // check below, so there is no move upward.
            const size_t next = drag < 0 ? n - 1 : n + 1;
            if (drag != 0 && next < rows.size()) {
                // The stored indices of both rows are passed, not the shown positions; after the
                // move the drag delta is reset and the loop stops, because the list has changed.
                media.moveFavourite(rows[n], rows[next]);
                ImGui::ResetMouseDragDelta();
                ImGui::PopID();
                break;
            }
        }
        // The menu hands over the local copy, which openStationEditor reads into its own buffers
        // at once.
        if (editable && ImGui::BeginPopupContextItem("##row")) {
            if (ImGui::MenuItem(text("Bearbeiten").c_str())) openStationEditor(&station);
            if (ImGui::MenuItem(text("Abspielen").c_str())) media.playStation(station);
            ImGui::EndPopup();
        }
        // Puts the name over the selectable drawn above, in the same cell.
        ImGui::SameLine(ImGui::GetStyle().ItemSpacing.x);
        ImGui::TextUnformatted(station.name.c_str());  // outside text, never a format
        // The warning is shown only when the check has results, so a status left from an empty
        // check is not displayed.
        if (media.stationCheck().statusOf(station.url) == CheckStatus::Unreachable &&
            !media.stationCheck().results().empty()) {
            ImGui::SameLine();
            ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "%s", text("Nicht erreichbar").c_str());
        }
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(station.group.c_str());
        ImGui::TableNextColumn();
        // snprintf truncates a long country code and keeps the text terminated.
        char meta[96];
        // A bit rate of zero or less is shown as the country code alone, e.g. "DE" instead of "DE
        // · 128 kbit/s".
        if (station.bitrate > 0)
            std::snprintf(meta, sizeof meta, "%s · %d kbit/s", station.countrycode.c_str(), station.bitrate);
        else
            std::snprintf(meta, sizeof meta, "%s", station.countrycode.c_str());
        ImGui::TextUnformatted(meta);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(station.tags.c_str());
        ImGui::TableNextColumn();
        ImGui::Text("%d", station.playCount);
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// ---- the manager window: buttons, favourites, recent stations ----

void Ui::drawStationManager(const UiContext& context, UiRequests& requests) {
    MediaController& media = *context.media;
    RadioUiState& ui = radioUi_;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowSize(ImVec2(std::min(760 * scale_, viewport->WorkSize.x * 0.95f),
                                    std::min(560 * scale_, viewport->WorkSize.y * 0.9f)),
                             ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(
        ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    const std::string title = text("Sender verwalten") + "##stationmanager";
    // End is needed even when Begin returns false, such as for a collapsed window.
    if (!ImGui::Begin(title.c_str(), &ui.managerOpen, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::End();
        return;
    }
    refreshDirectoryCopies(media);

    // ---- buttons ----
    if (ImGui::Button(text("Sender hinzufügen").c_str())) openStationEditor(nullptr);
    ImGui::SameLine();
    if (ImGui::Button(text("Importieren …").c_str())) {
        requests.fileDialog = FileDialogKind::ImportStations;
        // The import request carries the group filter currently chosen.
        requests.stationImportGroup = ui.managerFilter.group;
    }
    ImGui::SameLine();
    if (ImGui::Button(text("Exportieren …").c_str())) requests.fileDialog = FileDialogKind::ExportStations;
    ImGui::SameLine();
    StationCheck& check = media.stationCheck();
    // The button is disabled and relabelled while a check runs, so no second check starts over it.
    ImGui::BeginDisabled(check.running());
    if (ImGui::Button(text(check.running() ? "Prüfe …" : "Erreichbarkeit prüfen").c_str())) {
        std::vector<std::string> urls;
        // Only the favourites' addresses are checked.
        for (const Station& s : media.stations().favourites) urls.push_back(s.url);
        check.start(urls);
    }
    ImGui::EndDisabled();

    if (ImGui::BeginTabBar("##stationtabs")) {
        // Only the tab whose number matches managerTab is forced to open.
        const auto tabFlags = [&](int tab) {
            return ui.managerTab == tab ? ImGuiTabItemFlags_SetSelected : ImGuiTabItemFlags_None;
        };
        // ---- favourites ----
        if (ImGui::BeginTabItem(text("Favoriten").c_str(), nullptr, tabFlags(0))) {
            // Four controls share one row with three gaps between them; with 700 pixels and a
            // spacing of 8 each is (700 - 24) / 4 = 169 wide.
            const float width = (ImGui::GetContentRegionAvail().x - 3 * ImGui::GetStyle().ItemSpacing.x) / 4;
            const std::vector<FilterEntry> groups = groupEntries(media.stations().favourites);
            drawFilterChooser("##group", text("Alle Gruppen").c_str(), groups, ui.managerFilter.group, width, scale_,
                              ui.groupChooser);
            ImGui::SameLine();
            const char* orders[] = {"Eigene Reihenfolge", "Name", "Zuletzt gehört", "Meistgehört"};
            ImGui::SetNextItemWidth(width);
            // The combo is indexed by the order's integer value, which must stay within the four
            // labels.
            if (ImGui::BeginCombo("##order", text(orders[int(ui.order)]).c_str())) {
                for (int i = 0; i < 4; ++i)
                    if (ImGui::Selectable(text(orders[i]).c_str(), int(ui.order) == i)) ui.order = StationOrder(i);
                ImGui::EndCombo();
            }
            ImGui::SameLine();
            drawFilterChooser("##mcountry", text("Alle Länder").c_str(), countryChoices_, ui.managerFilter.countrycode,
                              width, scale_, ui.managerCountryChooser);
            ImGui::SameLine();
            drawFilterChooser("##mgenre", text("Alle Stilrichtungen").c_str(), tagChoices_, ui.managerFilter.tag, width,
                              scale_, ui.managerTagChooser);
            const std::vector<Station>& favourites = media.stations().favourites;
            // Yields indices into favourites, filtered and sorted, which the table uses as rows.
            const std::vector<size_t> rows = orderedStations(favourites, ui.order, ui.managerFilter);
            if (favourites.empty())
                hintText(text("Noch keine Favoriten. Suche Sender unter „Sender suchen“ und markiere sie mit dem "
                              "Stern – oder importiere eine M3U/PLS-Liste.")
                             .c_str());
            else if (rows.empty())
                hintText(text("Keine Treffer.").c_str());
            else
                drawStationTable(favourites, rows, media, ui.order == StationOrder::Own, true);
            ImGui::EndTabItem();
        }
        // ---- recent stations ----
        if (ImGui::BeginTabItem(text("Zuletzt gehört").c_str(), nullptr, tabFlags(1))) {
            const std::vector<Station>& recent = media.stations().recent;
            ImGui::BeginDisabled(recent.empty());
            if (ImGui::Button(text("Verlauf leeren").c_str())) media.clearRecentStations();
            ImGui::EndDisabled();
            if (recent.empty()) {
                hintText(text("Noch keine Sender gehört.").c_str());
            } else {
                // The recent list is shown in stored order, so the rows are simply 0, 1, 2 and
                // onward.
                std::vector<size_t> rows(recent.size());
                for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
                // The table reads from a copy, so the rows index a list that stays fixed for this
                // frame even if a click changes the stored one.
                const std::vector<Station> copy = recent;
                drawStationTable(copy, rows, media, false, false);
            }
            ImGui::EndTabItem();
        }
        // ---- search ----
        if (ImGui::BeginTabItem(text("Sender suchen").c_str(), nullptr, tabFlags(2))) {
            drawManagerSearch(media);
            ImGui::EndTabItem();
        }
        // Cleared after the tabs are drawn, so a requested tab is forced open for one frame only
        // and the user can switch freely afterwards.
        ui.managerTab = -1;
        ImGui::EndTabBar();
    }
    if (editorRefusalRequested_ && !media.stations().favourites.empty()) {
        // --library station-editor: a new station with a favourite's address shows the refusal.
        editorRefusalRequested_ = false;
        openStationEditor(nullptr);
        // Saving a new station under the first favourite's address makes saveFavourite answer with
        // its refusal, which the editor then shows.
        copyInto(ui.editor.name, "Doppelt");
        copyInto(ui.editor.url, media.stations().favourites.front().url);
        saveStationEditor(media);
    }
    drawStationEditor(media);
    ImGui::End();
}

// ---- the search tab ----

void Ui::drawManagerSearch(MediaController& media) {
    RadioUiState& ui = radioUi_;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Five controls share this row, with four gaps between them.
    const float width = (ImGui::GetContentRegionAvail().x - 4 * spacing) / 5;
    ImGui::SetNextItemWidth(width);
    bool search =
        ImGui::InputTextWithHint("##managername", text("Sender suchen …").c_str(), ui.managerSearchText.data(),
                                 ui.managerSearchText.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    char bitrate[48];
    const auto bitrateLabel = [&](int kbits) {
        if (kbits <= 0) return text("Jede Bitrate");
        // The format itself is translated before the number is filled in.
        std::snprintf(bitrate, sizeof bitrate, std::string(tr("≥ %d kbit/s")).c_str(), kbits);
        return std::string(bitrate);
    };
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##bitrate", bitrateLabel(ui.managerSearch.bitrateMin).c_str())) {
        for (const int kbits : kBitrateChoices)
            if (ImGui::Selectable(bitrateLabel(kbits).c_str(), ui.managerSearch.bitrateMin == kbits)) {
                ui.managerSearch.bitrateMin = kbits;
                search = true;
            }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    const char* orders[] = {"Beliebt", "Name", "Bitrate"};
    ImGui::SetNextItemWidth(width);
    // The clamp keeps a stored order outside 0..2 from indexing past the three labels.
    if (ImGui::BeginCombo("##searchorder", text(orders[std::clamp(ui.managerSearch.order, 0, 2)]).c_str())) {
        for (int i = 0; i < 3; ++i)
            if (ImGui::Selectable(text(orders[i]).c_str(), ui.managerSearch.order == i)) {
                ui.managerSearch.order = i;
                search = true;
            }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    // A changed country or genre also starts a search.
    search |= drawFilterChooser("##scountry", text("Alle Länder").c_str(), countryChoices_,
                                ui.managerSearch.countrycode, width, scale_, ui.managerSearchCountry);
    ImGui::SameLine();
    search |= drawFilterChooser("##sgenre", text("Alle Stilrichtungen").c_str(), tagChoices_, ui.managerSearch.tag,
                                width, scale_, ui.managerSearchTag);
    if (ImGui::Button(text("Suchen").c_str())) search = true;
    if (search) {
        // The typed name enters the query only when a search starts.
        ui.managerSearch.name = ui.managerSearchText.data();
        searchStations(media, ui.managerSearch);
    }
    // A non-empty status text takes the place of the table, for example while waiting or when
    // nothing was found.
    if (const char* status = searchStatusText(shownSearchState_, shownResults_.size()); *status) {
        hintText(text(status).c_str());
    } else {
        std::vector<size_t> rows(shownResults_.size());
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
        // A copy again keeps the rows stable while a click in the table changes the results.
        const std::vector<Station> results = shownResults_;
        drawStationTable(results, rows, media, false, false);
    }
}

// ---- the station editor ----

void Ui::drawStationEditor(MediaController& media) {
    StationEditorState& editor = radioUi_.editor;
    const std::string title =
        text(editor.originalUrl.empty() ? "Sender hinzufügen" : "Sender bearbeiten") + "###stationeditor";
    // OpenPopup is called once per opening; without clearing appearing, the modal would be
    // reopened every frame.
    if (editor.appearing) {
        ImGui::OpenPopup("###stationeditor");
        editor.appearing = false;
    }
    ImGui::SetNextWindowSize(ImVec2(440 * scale_, 0), ImGuiCond_Appearing);
    // The close button clears editor.open; while the modal is closed, nothing further is drawn.
    if (!ImGui::BeginPopupModal(title.c_str(), &editor.open, ImGuiWindowFlags_NoSavedSettings)) return;
    const float field = ImGui::GetContentRegionAvail().x * 0.7f;
    ImGui::SetNextItemWidth(field);
    ImGui::InputText(text("Name").c_str(), editor.name.data(), editor.name.size());
    ImGui::SetNextItemWidth(field);
    ImGui::InputTextWithHint(text("Stream-URL").c_str(), "https://…", editor.url.data(), editor.url.size());
    drawFilterChooser(text("Gruppe").c_str(), "–", groupEntries(media.stations().favourites), editor.group, field,
                      scale_, editor.groupChooser, true);
    ImGui::SetNextItemWidth(field);
    ImGui::InputTextWithHint(text("Genre").c_str(), text("z. B. jazz, news").c_str(), editor.tags.data(),
                             editor.tags.size());
    hintText(text("Nur MP3-Streams werden abgespielt; Adressen von .m3u- und .pls-Listen werden zu ihrem Stream "
                  "aufgelöst.")
                 .c_str());
    if (!editor.error.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
        ImGui::PushTextWrapPos(0);
        // The stored error passes through the translation before it is shown.
        ImGui::TextUnformatted(text(editor.error).c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    if (ImGui::Button(text("Speichern").c_str())) saveStationEditor(media);
    ImGui::SameLine();
    if (ImGui::Button(text("Probehören").c_str())) {
        const std::string url(trimBlanks(editor.url.data()));
        // Listening in needs a web address; without a name the address serves as the title.
        if (isWebAddress(url)) media.playRadio(url, editor.name[0] ? editor.name.data() : url);
    }
    ImGui::SameLine();
    if (ImGui::Button(text("Abbrechen").c_str())) {
        editor.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void Ui::saveStationEditor(MediaController& media) {
    StationEditorState& editor = radioUi_.editor;
    const auto& favourites = media.stations().favourites;
    // A new station gets the list size as its index, and so does an original address that is no
    // longer found; both start from an empty Station.
    const size_t at = editor.originalUrl.empty() ? favourites.size() : findStation(favourites, editor.originalUrl);
    // Starting from the stored station keeps fields the editor does not show, such as the bit
    // rate, country and play count.
    Station station = at < favourites.size() ? favourites[at] : Station{};
    station.name = std::string(trimBlanks(editor.name.data()));
    station.url = std::string(trimBlanks(editor.url.data()));
    station.tags = std::string(trimBlanks(editor.tags.data()));
    station.group = std::string(trimBlanks(editor.group));
    // A station saved without a name is named after its address.
    if (station.name.empty()) station.name = station.url;
    // An empty answer means the station was saved; otherwise the editor stays open and shows the
    // text.
    editor.error = media.saveFavourite(station, editor.originalUrl);
    if (!editor.error.empty()) return;
    editor.open = false;
    ImGui::CloseCurrentPopup();
}

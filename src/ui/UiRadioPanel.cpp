// The music panel "##library" with its radio tab: station search with country and genre filters,
// the favourites, the directory's results, a custom stream address and the directory's credit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>

#include "player/MediaController.h"
#include "radio/StationLists.h"
#include "ui/FilterChooser.h"
#include "ui/Language.h"
#include "ui/ThumbnailCache.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"

namespace {

// Draws the music panel window with its radio tab, and provides the calls other code uses to open
// it. openMusicPanel and openStationManager only set flags. On its next call, drawMusicPanel reads
// radioTabRequested_ to force the radio tab selected, then clears it, and it draws the station
// manager after the panel while radioUi_.managerOpen is set. drawRadioTab sends searches to the
// media controller's station directory and reads answers back through refreshDirectoryCopies,
// which copies them only when the directory's version counters change. Each station row is built
// from drawLogo, drawFavouriteStar and a full-width selectable that plays the station.
std::string text(std::string_view german) {
    return std::string(tr(german));
}

// A five-pointed star inside the square at `min` with side `size`.
void paintStar(ImDrawList* list, ImVec2 min, float size, bool filled, ImU32 color) {
    // The ten points alternate between an outer radius of 0.5·size (even i) and an inner radius of
    // 0.22·size (odd i), spaced 36° apart. They start at −90°, so with screen y growing downwards
    // the first tip points up. For size 20, the tips lie 10 px and the notches 4.4 px from the
    // centre.
    ImVec2 points[10];
    const ImVec2 centre(min.x + size / 2, min.y + size / 2);
    for (int i = 0; i < 10; ++i) {
        const float radius = (i % 2 ? 0.22f : 0.5f) * size;
        const float angle = -1.5707963f + float(i) * 3.1415927f / 5;
        points[i] = ImVec2(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
    // The outline is concave, so the fill is built from triangles that meet at the centre. Each
    // tip i gets one triangle towards its left notch (i+9)%10 and one towards its right notch i+1.
    // For example, tip 0 pairs with points 9 and 1.
    if (filled)
        for (int i = 0; i < 10; i += 2)  // the star as five triangles around the centre
            list->AddTriangleFilled(centre, points[(i + 9) % 10], points[i], color),
                list->AddTriangleFilled(centre, points[i], points[i + 1], color);
    else
        list->AddPolyline(points, 10, color, ImDrawFlags_Closed, 1.5f);
}

}  // namespace

// Only sets flags. The window opens, and the tab switches, during the next drawMusicPanel call.
void Ui::openMusicPanel(bool radioTab) {
    windows_.musicPanel = true;
    radioTabRequested_ = radioTab;
}

// Shows the panel on the radio tab and opens the manager. editorRefusalRequested_ is only stored
// here, for the manager's drawing code to read.
void Ui::openStationManager(bool editorWithRefusal) {
    windows_.musicPanel = true;
    radioTabRequested_ = true;
    radioUi_.managerOpen = true;
    editorRefusalRequested_ = editorWithRefusal;
}

// Returns true only on the frame of the click, after the favourite list has already changed. The
// row uses this to ignore the same click on its play selectable.
bool Ui::drawFavouriteStar(const Station& station, bool favourite, MediaController& media) {
    const float size = ImGui::GetFrameHeight();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The row has already pushed the station URL as its ID scope, so every row's star button gets
    // a distinct ID.
    ImGui::PushID("star");
    const bool clicked = ImGui::InvisibleButton("##star", ImVec2(size, size));
    ImGui::PopID();
    // IsItemHovered refers to the invisible button just submitted. The star therefore turns
    // accent-coloured under the mouse and stays that colour while the station is a favourite.
    const ImU32 color = ImGui::GetColorU32(favourite || ImGui::IsItemHovered() ? kAccent : kMutedText);
    // The star is inset by 10 % on each side and drawn in 80 % of the frame-height square.
    paintStar(ImGui::GetWindowDrawList(), ImVec2(at.x + size * 0.1f, at.y + size * 0.1f), size * 0.8f, favourite,
              color);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", text(favourite ? "Aus Favoriten entfernen" : "Zu Favoriten").c_str());
    if (!clicked) return false;
    if (favourite)
        media.removeFavourite(station.url);
    else
        media.saveFavourite(station);
    return true;
}

// The favicon is requested from the thumbnail cache every frame. A texture id of 0 (no cache, no
// favicon, or nothing returned) draws an empty square of the same size, so names in all rows stay
// aligned.
void Ui::drawLogo(const Station& station) {
    const float size = ImGui::GetFrameHeight();
    const unsigned texture =
        coverThumbnails_ && !station.favicon.empty() ? coverThumbnails_->requestUrl(station.favicon) : 0;
    if (texture)
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), ImVec2(size, size));
    else
        ImGui::Dummy(ImVec2(size, size));
}

// One station: logo, star, the name (a click plays it) and its country and bit rate.
void Ui::drawStationRow(const Station& station, MediaController& media) {
    // findStation gives an index, and any index at or beyond the list size means not found. So
    // favourite is true only when this URL is in the favourites.
    const bool favourite = findStation(media.stations().favourites, station.url) < media.stations().favourites.size();
    ImGui::PushID(station.url.c_str());
    drawLogo(station);
    ImGui::SameLine();
    const bool starred = drawFavouriteStar(station, favourite, media);
    ImGui::SameLine();
    const float metaWidth = 110 * scale_;
    const ImVec2 at = ImGui::GetCursorPos();
    // The selectable spans the rest of the row and is submitted before the name, so the name draws
    // over it. A click that toggled the star on the same frame does not also start playback.
    if (ImGui::Selectable("##play", false, 0, ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetFrameHeight())) &&
        !starred)
        media.playStation(station);
    // The cursor returns to the selectable's start, moved in by the item spacing and down by the
    // frame padding, so the name sits inside the row's highlight.
    ImGui::SetCursorPos(ImVec2(at.x + ImGui::GetStyle().ItemSpacing.x, at.y + ImGui::GetStyle().FramePadding.y));
    // The name is clipped to end metaWidth before the content region's right edge, which keeps
    // that column free for country and bit rate. At scale 1 the column is 110 px.
    ImGui::PushClipRect(ImGui::GetCursorScreenPos(),
                        ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x - metaWidth,
                               ImGui::GetCursorScreenPos().y + ImGui::GetFrameHeight()),
                        true);
    ImGui::TextUnformatted(station.name.c_str());  // the directory's text, never a format
    ImGui::PopClipRect();
    // The 96-byte buffer bounds the meta text, and snprintf truncates rather than overflows. A bit
    // rate of 0 or less drops the kbit/s part: 128 gives "DE · 128 kbit/s", 0 gives just "DE".
    char meta[96];
    if (station.bitrate > 0)
        std::snprintf(meta, sizeof meta, "%s · %d kbit/s", station.countrycode.c_str(), station.bitrate);
    else
        std::snprintf(meta, sizeof meta, "%s", station.countrycode.c_str());
    // SameLine with an absolute x places the meta text at the start of the reserved column,
    // exactly where the name's clip rectangle ends.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - metaWidth);
    ImGui::PushStyleColor(ImGuiCol_Text, kMutedText);
    ImGui::TextUnformatted(meta);
    ImGui::PopStyleColor();
    ImGui::PopID();
}

void Ui::searchStations(MediaController& media, const SearchFilter& filter) {
    media.directory().search(filter);
}

// Copies of the directory's lists, refreshed only when its answers changed.
void Ui::refreshDirectoryCopies(MediaController& media) {
    StationDirectory& directory = media.directory();
    shownSearchState_ = directory.searchState();  // read before the version: results come first
    if (const uint64_t version = directory.resultsVersion(); version != shownResultsVersion_) {
        shownResults_ = directory.results();
        shownResultsVersion_ = version;
    }
    // The country and genre chooser entries are rebuilt together whenever the lists version
    // changes.
    if (const uint64_t lists = directory.listsVersion(); lists != shownListsVersion_) {
        countryChoices_ = countryEntries(directory.countries());
        tagChoices_ = tagEntries(directory.tags());
        shownListsVersion_ = lists;
    }
}

void Ui::drawMusicPanel(const UiContext& context, UiRequests& requests) {
    if (!windows_.musicPanel) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // At scale 1 the panel starts at 560×620. On small screens it shrinks to 90 % of the work
    // width, or to the work height minus 80 px. ImGuiCond_Appearing applies size and position only
    // when the window appears, so the user's own resizing is kept.
    const ImVec2 size(std::min(560 * scale_, viewport->WorkSize.x * 0.9f),
                      std::min(620 * scale_, viewport->WorkSize.y - 80 * scale_));
    ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + 16 * scale_, viewport->WorkPos.y + 54 * scale_),
                            ImGuiCond_Appearing);
    // The visible title is the translated word; the ##library suffix is hidden from display.
    const std::string title = text("Musik") + "##library";
    // When Begin returns false (collapsed or hidden), End must still be called before returning.
    if (!ImGui::Begin(title.c_str(), &windows_.musicPanel, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::End();
        return;
    }
    if (ImGui::BeginTabBar("##musictabs")) {
        // The request is cleared as soon as it is read. SetSelected thus applies for one frame
        // only, and the user can switch tabs afterwards.
        const ImGuiTabItemFlags flags = radioTabRequested_ ? ImGuiTabItemFlags_SetSelected : 0;
        radioTabRequested_ = false;
        if (ImGui::BeginTabItem(text("Radio").c_str(), nullptr, flags)) {
            drawRadioTab(context, requests);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
    // The manager is drawn after the panel's End, as its own window, and only when a media
    // controller exists.
    if (radioUi_.managerOpen && context.media) drawStationManager(context, requests);
}

void Ui::drawRadioTab(const UiContext& context, UiRequests& requests) {
    (void)requests;
    // Without a media controller, the tab shows only a hint and touches no station data.
    if (!context.media) {
        hintText(text("Keine Audioausgabe verfügbar").c_str());
        return;
    }
    MediaController& media = *context.media;
    RadioUiState& ui = radioUi_;
    // Runs on every frame the tab is drawn. The flag passed is true when the interface is not
    // English.
    media.directory().loadLists(!englishInterface());
    // The first draw starts exactly one search. Outside the English interface, the country filter
    // starts at DE, so the first list shows that country's stations; otherwise it covers all
    // countries.
    if (!ui.searchedOnce) {
        ui.searchedOnce = true;
        if (!englishInterface()) ui.filter.countrycode = "DE";
        searchStations(media, ui.filter);
    }
    refreshDirectoryCopies(media);

    // ---- search and filters ----
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const std::string searchLabel = text("Suchen");
    // The button's width is its text width plus padding on both sides. The search field takes the
    // rest of the row minus one spacing.
    const float buttonWidth = ImGui::CalcTextSize(searchLabel.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - buttonWidth - spacing);
    // With EnterReturnsTrue, the field returns true only when Enter is pressed, so typing alone
    // does not search. Input lands in the fixed-size buffer ui.searchText.
    bool search = ImGui::InputTextWithHint("##stationsearch", text("Sender suchen …").c_str(), ui.searchText.data(),
                                           ui.searchText.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    search |= ImGui::Button(searchLabel.c_str());
    const std::string manage = text("Sender verwalten …");
    const float manageWidth = ImGui::CalcTextSize(manage.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
    // After the manage button and two gaps, the remaining width is split evenly between the
    // country and genre choosers.
    const float chooserWidth = (ImGui::GetContentRegionAvail().x - manageWidth - 2 * spacing) / 2;
    search |= drawFilterChooser("##country", text("Alle Länder").c_str(), countryChoices_, ui.filter.countrycode,
                                chooserWidth, scale_, ui.countryChooser);
    ImGui::SameLine();
    search |= drawFilterChooser("##genre", text("Alle Stilrichtungen").c_str(), tagChoices_, ui.filter.tag,
                                chooserWidth, scale_, ui.tagChooser);
    ImGui::SameLine();
    if (ImGui::Button(manage.c_str())) ui.managerOpen = true;
    // A trigger from Enter, the button or either chooser copies the current text buffer into the
    // filter, resets the order to 0, and sends the search. A chooser change therefore also applies
    // whatever name is typed.
    if (search) {
        ui.filter.name = ui.searchText.data();
        ui.filter.order = 0;
        searchStations(media, ui.filter);
    }
    ImGui::Separator();

    // ---- favourites and results ----
    const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetTextLineHeightWithSpacing() + 4 * scale_;
    ImGui::BeginChild("##stations", ImVec2(0, -footer));
    sectionHeading(headingFont_, text("Favoriten").c_str());
    const std::vector<Station> favourites = media.stations().favourites;  // a star may change the list
    if (favourites.empty())
        hintText(text("Noch keine Favoriten. Suche Sender unter „Sender suchen“ und markiere sie mit dem Stern – oder "
                      "importiere eine M3U/PLS-Liste.")
                     .c_str());
    for (const Station& station : favourites) drawStationRow(station, media);

    // The heading says search results only when the trimmed name or a genre is set. A country
    // filter alone, including the initial DE, still counts as popular stations.
    const bool searched = !trimBlanks(ui.filter.name).empty() || !ui.filter.tag.empty();
    sectionHeading(headingFont_, text(searched ? "Suchergebnisse" : "Beliebte Sender").c_str());
    // An empty status string means there are results to show. Any non-empty status replaces the
    // result rows entirely.
    if (const char* status = searchStatusText(shownSearchState_, shownResults_.size()); *status)
        hintText(text(status).c_str());
    else
        for (const Station& station : shownResults_) drawStationRow(station, media);
    ImGui::EndChild();

    // ---- any address, and the credit ----
    const std::string play = text("Abspielen");
    const float playWidth = ImGui::CalcTextSize(play.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - playWidth - spacing);
    bool playUrl = ImGui::InputTextWithHint("##customurl", "https://…", ui.customUrl.data(), ui.customUrl.size(),
                                            ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    playUrl |= ImGui::Button(play.c_str());
    // The typed address is trimmed and used as both the URL and the station name. Only strings
    // accepted by isWebAddress are played; anything else shows a toast with kStationSchemeError.
    if (playUrl) {
        Station station;
        station.url = std::string(trimBlanks(ui.customUrl.data()));
        station.name = station.url;
        if (isWebAddress(station.url))
            media.playStation(station);
        else
            showToast(text(kStationSchemeError));
    }
    ImGui::PushStyleColor(ImGuiCol_Text, kMutedText);
    ImGui::TextUnformatted(text("Senderverzeichnis: radio-browser.info · Nur MP3-Streams").c_str());
    ImGui::PopStyleColor();
}

// The mode menu "##modemenu": categories on the left, one thumbnail card per mode on the right.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <imgui.h>

#include "render/ModeRegistry.h"
#include "settings/Settings.h"
#include "ui/Language.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"

void Ui::drawModeMenu(const UiContext& context) {
    Settings& settings = *context.settings;
    // Called on every frame that the menu draws.
    thumbnails_.ensureLoaded();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Size and position apply only when the window appears, so a resize or move by the user lasts
    // while it stays open. The size is capped so the window fits the work area with margins.
    ImGui::SetNextWindowSize(ImVec2(std::min(820.0f * scale_, viewport->WorkSize.x - 20 * scale_),
                                    std::min(600.0f * scale_, viewport->WorkSize.y - 70 * scale_)),
                             ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + 54 * scale_),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0));
    // Begin returns false when the window is not visible, but End must still be called.
    if (!ImGui::Begin("##modemenu", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::End();
        return;
    }
    const int currentCategory = findMode(settings.mode).category;
    // A negative menuCategory means "follow the current mode", so the list shows the category of
    // the active mode until the user picks another.
    const int shown = windows_.menuCategory >= 0 ? windows_.menuCategory : currentCategory;

    ImGui::PushFont(headingFont_);
    ImGui::TextUnformatted(std::string(tr("Visualisierungen")).c_str());
    ImGui::PopFont();
    const std::string close = std::string(tr("Schließen (V)"));
    // Places the close button flush right: the content edge minus the text width and the button's
    // padding on both sides.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - ImGui::CalcTextSize(close.c_str()).x -
                    2 * ImGui::GetStyle().FramePadding.x);
    if (ImGui::Button(close.c_str())) windows_.modeMenu = false;

    // Both children stop 1.4 frame heights above the bottom, leaving room for the key hint line.
    const float hintHeight = ImGui::GetFrameHeightWithSpacing() * 1.4f;
    ImGui::BeginChild("##categories", ImVec2(190 * scale_, -hintHeight), true);
    for (const ModeCategory& category : categoryTable()) {
        const auto modes = modesOfCategory(category.id);
        // Categories without modes are left out; the others show their mode count.
        if (modes.empty()) continue;
        const std::string label = std::string(tr(category.name)) + "  (" + std::to_string(modes.size()) + ")##cat" +
                                  std::to_string(category.id);
        // The category of the active mode is tinted, even when a different category is being
        // shown.
        if (category.id == currentCategory) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.78f, 0.74f, 1.0f, 1.0f));
        // Choosing a category only changes which cards are listed; the mode stays as it is.
        if (ImGui::Selectable(label.c_str(), category.id == shown)) windows_.menuCategory = category.id;
        if (category.id == currentCategory) ImGui::PopStyleColor();
    }
    ImGui::EndChild();
    ImGui::SameLine();

    ImGui::BeginChild("##cards", ImVec2(0, -hintHeight), false);
    const float width = ImGui::GetContentRegionAvail().x;
    // Three columns from 510 scaled pixels of width, else two.
    const int columns = width >= 510 * scale_ ? 3 : 2;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // For example, with width 600, scale 1 and spacing 8: three columns, (600 - 16) / 3 = 194.67,
    // floored to 194. The thumbnail is then 194 × 9 / 16 = 109.125, floored to 109.
    const float cardWidth = std::floor((width - spacing * float(columns - 1)) / float(columns));
    const float thumbHeight = std::floor(cardWidth * 9 / 16);
    const float textHeight = ImGui::GetTextLineHeightWithSpacing() * 2.6f;
    int column = 0;
    for (const ModeInfo& mode : modesOfCategory(shown)) {
        // column counts cards in the current row; each card except the first of a row joins the
        // previous one, and the modulo starts a new row.
        if (column > 0) ImGui::SameLine();
        ImGui::PushID(mode.id);
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 cardSize(cardWidth, thumbHeight + textHeight);
        // The invisible button only provides the click and hover area; the card itself is drawn by
        // hand on the draw list. A click selects the mode and resets the shown category to follow
        // it.
        if (ImGui::InvisibleButton("##card", cardSize)) {
            settings.mode = mode.id;
            // Resets the shown category so the list follows the newly chosen mode.
            windows_.menuCategory = -1;
        }
        const bool hovered = ImGui::IsItemHovered();
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 end(origin.x + cardSize.x, origin.y + cardSize.y);
        list->AddRectFilled(origin, end, hovered ? IM_COL32(46, 44, 84, 230) : IM_COL32(28, 30, 52, 220), 8 * scale_);
        const ImVec2 thumbEnd(origin.x + cardWidth, origin.y + thumbHeight);
        // A mode without a thumbnail texture (id 0) gets a plain dark block with the same rounded
        // top.
        if (const GLuint texture = thumbnails_.texture(mode.id))
            list->AddImageRounded(ImTextureID(intptr_t(texture)), origin, thumbEnd, ImVec2(0, 0), ImVec2(1, 1),
                                  IM_COL32_WHITE, 8 * scale_, ImDrawFlags_RoundCornersTop);
        else
            list->AddRectFilled(origin, thumbEnd, IM_COL32(18, 20, 36, 255), 8 * scale_, ImDrawFlags_RoundCornersTop);
        if (mode.id == settings.mode)
            list->AddRect(origin, end, IM_COL32(150, 135, 255, 255), 8 * scale_, 0, 2.5f * scale_);
        const float pad = 8 * scale_;
        // Clips the name and description to the card so long texts don't spill into neighbouring
        // cards. The description also wraps at the card width minus padding.
        list->PushClipRect(origin, end, true);
        list->AddText(ImVec2(origin.x + pad, origin.y + thumbHeight + pad * 0.5f), IM_COL32(236, 238, 255, 255),
                      std::string(tr(mode.name)).c_str());
        list->AddText(
            nullptr, 0, ImVec2(origin.x + pad, origin.y + thumbHeight + pad * 0.5f + ImGui::GetTextLineHeight()),
            IM_COL32(160, 166, 196, 255), std::string(tr(mode.description)).c_str(), nullptr, cardWidth - 2 * pad);
        list->PopClipRect();
        ImGui::PopID();
        column = (column + 1) % columns;
    }
    // The mirror option shows only while mode 0 is active and category 0 is the one listed.
    if (settings.mode == 0 && shown == 0)
        ImGui::Checkbox(std::string(tr("Bass in der Mitte (gespiegelt)")).c_str(), &settings.mirror_bars);
    ImGui::EndChild();
    hintText(std::string(
                 tr("Pfeiltasten: Modus/Kategorie  ·  1–9: Auswahl  ·  Ziehen: drehen  ·  Rad: zoomen  ·  R: zurück"))
                 .c_str());
    ImGui::End();
}

// The filterable combo box of the radio tab, the station manager and the station editor.
#include "ui/FilterChooser.h"

#include <cstdio>
#include <cstring>

#include <imgui.h>

#include "ui/Language.h"

namespace {

// A selectable row showing `text` as it is: names from the directory may hold "##" or '%'.
bool selectableText(const char* text, bool selected) {
    // The selectable gets no visible label of its own; the caller's PushID keeps the "##row" ids
    // apart, and the text is drawn separately so it is never parsed for "##" or format specifiers.
    const bool picked = ImGui::Selectable("##row", selected);
    // The offset starts the text at the left of the row, drawn over the selectable just placed.
    ImGui::SameLine(ImGui::GetStyle().ItemSpacing.x);
    ImGui::TextUnformatted(text);
    return picked;
}

}  // namespace

bool drawFilterChooser(const char* id, const char* allLabel, const std::vector<FilterEntry>& entries,
                       std::string& value, float width, float scale, FilterChooserState& state, bool allowFree) {
    const std::string preview = filterPreview(entries, value, allLabel);
    const PopupSize size = filterPopupSize(width, scale);
    ImGui::SetNextItemWidth(width);
    ImGui::SetNextWindowSizeConstraints(ImVec2(size.minWidth, 0), ImVec2(size.maxWidth, size.maxHeight));
    // With the popup closed nothing below runs and the value is reported unchanged.
    if (!ImGui::BeginCombo(id, preview.c_str(), ImGuiComboFlags_HeightLargest)) return false;
    bool changed = false;
    // Each opening starts with an empty search and the keyboard on the search field.
    if (ImGui::IsWindowAppearing()) {
        state.filter.fill('\0');
        ImGui::SetKeyboardFocusHere();
    }
    ImGui::SetNextItemWidth(-1);
    const std::string hint(tr("Tippen zum Suchen …"));
    const bool entered = ImGui::InputTextWithHint("##filter", hint.c_str(), state.filter.data(), state.filter.size(),
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    const std::string typed(state.filter.data());
    // Enter commits the typed text as a free value and closes the popup; with an empty search
    // Enter does nothing.
    if (allowFree && entered && !typed.empty()) {
        value = typed;
        changed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::PushID("all");
    const bool all = selectableText(allLabel, value.empty());
    ImGui::PopID();
    if (all) {
        // Picking the all row reports a change only if a value was set before.
        changed = !value.empty();
        value.clear();
    }
    if (allowFree && !typed.empty()) {
        char use[160];
        // The translated format is filled into 160 bytes; a longer search text is cut off in the
        // row.
        std::snprintf(use, sizeof use, std::string(tr("„%s“ verwenden")).c_str(), typed.c_str());
        ImGui::PushID("use");
        if (selectableText(use, false)) {
            value = typed;
            changed = true;
        }
        ImGui::PopID();
    }
    for (const size_t i : matchingEntries(entries, typed)) {
        const FilterEntry& entry = entries[i];
        char row[320];
        // Entries with a count of zero or less show only their label.
        if (entry.count >= 1)
            std::snprintf(row, sizeof row, "%s  (%d)", entry.label.c_str(), entry.count);
        else
            std::snprintf(row, sizeof row, "%s", entry.label.c_str());
        // The entry's index in `entries` is the id, so rows with equal labels stay distinct.
        ImGui::PushID(int(i));
        if (selectableText(row, entry.key == value)) {
            // Re-picking the current entry leaves `changed` false.
            changed = entry.key != value;
            value = entry.key;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return changed;
}

// The combo box that picks a country, genre or group: a preview of the chosen entry, and a popup
// with a text field that narrows the entries as the user types.
#pragma once

#include <string>
#include <vector>

#include "ui/RadioUiState.h"
#include "ui/StationViews.h"

// Draws the chooser with the box width `width` (pixels); `allLabel` names the empty value. With
// `allowFree`, a typed text may become the value ("„%s“ verwenden" or Enter). Returns true when
// the value changed this frame. Texts of entries are drawn as text, never as format strings.
bool drawFilterChooser(const char* id, const char* allLabel, const std::vector<FilterEntry>& entries,
                       std::string& value, float width, float scale, FilterChooserState& state, bool allowFree = false);

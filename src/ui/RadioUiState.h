// What the radio tab, the station manager and the station editor remember between frames. Owned
// by Ui; main thread only.
#pragma once

#include <array>
#include <string>

#include "radio/DirectoryData.h"
#include "ui/StationViews.h"

// A filter chooser's typed text; the popup focuses its field when it opens.
struct FilterChooserState {
    std::array<char, 64> filter{};  // at most 63 characters
};

struct StationEditorState {
    bool open = false;
    bool appearing = false;   // opened this frame: the popup is opened once
    std::string originalUrl;  // the favourite being edited; empty for a new one
    std::array<char, 256> name{};
    std::array<char, 1024> url{};
    std::array<char, 256> tags{};
    std::string group;
    FilterChooserState groupChooser;
    std::string error;  // why the last save was refused (German), empty when none
};

struct RadioUiState {
    bool searchedOnce = false;  // the first showing starts a search at once
    std::array<char, 128> searchText{};
    SearchFilter filter;  // of the panel's search
    FilterChooserState countryChooser, tagChooser;
    std::array<char, 1024> customUrl{};

    bool managerOpen = false;
    int managerTab = -1;  // a tab to select once (0 favourites, 1 recent, 2 search), -1 none
    StationOrder order = StationOrder::Own;
    StationFilter managerFilter;
    FilterChooserState groupChooser, managerCountryChooser, managerTagChooser;
    std::array<char, 128> managerSearchText{};
    SearchFilter managerSearch;  // the search tab's name, bitrate and order
    FilterChooserState managerSearchCountry, managerSearchTag;
    StationEditorState editor;
};

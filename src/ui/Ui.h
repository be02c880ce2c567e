// The user interface: drawn with Dear ImGui every frame over the visualisation, on the UI/render
// thread only. Top buttons, the settings window, the mode menu, the measurement panel, toasts and
// hints, the start screen, keyboard shortcuts, automatic hiding, fonts and UI scale. Every text is
// German in the code and goes through tr() ("ui/Language.h").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "radio/StationDirectory.h"
#include "render/ModeThumbnails.h"
#include "render/Palette.h"
#include "ui/InterfaceVisibility.h"
#include "ui/RadioUiState.h"
#include "ui/Shortcuts.h"
#include "ui/UiContext.h"
#include "ui/UiRequests.h"
#include "update/PageOpener.h"
#include "update/ReleaseNotes.h"

class ImageTextures;
class MediaController;
class NowPlayingTracker;
class ThumbnailCache;
struct GLFWwindow;
struct ImFont;
struct Settings;

class Ui {
public:
    Ui();
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // Creates the context and back-ends for `window`; false when ImGui could not start.
    bool init(GLFWwindow* window, float contentScale);
    // Applies a new content scale (clamped to 0.5..4) between frames and rebuilds the fonts.
    void setScale(float contentScale);

    void beginFrame();                          // back-end and core new-frame calls
    UiRequests draw(const UiContext& context);  // builds this frame's windows
    void render();                              // draws the built frame into the bound framebuffer

    void showToast(std::string text);  // shown for 3 s on the bottom line
    void openSettings(int page);       // --settings TAB
    void openModeMenu() { windows_.modeMenu = true; }
    // --library radio / stations / station-editor: the music panel on its radio tab, the station
    // manager, or the manager with the editor showing a refusal.
    void openMusicPanel(bool radioTab);
    void openStationManager(bool editorWithRefusal);

    bool wantsMouse() const;  // the pointer is over a window of the interface
    // The now-playing cover for the renderer: texture (0 = none), width / height and its key
    // colours (1 without a cover).
    unsigned coverTexture() const;
    float coverAspect() const;
    PaletteColors coverPalette() const;
    float scale() const { return scale_; }
    const UiWindows& windows() const { return windows_; }
    // Small cover textures for the interface's lists; pumped at the start of every draw.
    ThumbnailCache& coverThumbnails() { return *coverThumbnails_; }

private:
    void buildFonts();
    void handleKeys(const UiContext& context, UiRequests& requests);
    void updateVisibility(const UiContext& context, float dt);
    void drawTopButtons(const UiContext& context, UiRequests& requests);
    void drawHud(const UiContext& context);
    void drawBottomLine(const UiContext& context, float dt);
    void drawSplash(const UiContext& context);
    void drawSettingsWindow(const UiContext& context, UiRequests& requests);
    void drawLookPage(const UiContext& context);
    void drawAnalysisPage(const UiContext& context);
    void drawMicrophoneChoice(const UiContext& context);  // on the analysis page
    void drawSystemPage(const UiContext& context, UiRequests& requests);
    void drawLightPage(const UiContext& context);
    void drawRemotePage(const UiContext& context);
    void drawLightEffects(Settings& settings, float column);
    void drawAmbilightLayout(Settings& settings, float column);
    void drawDeviceEffects(const UiContext& context, float column);
    void drawAboutPage();
    void drawCoffeePage();
    void drawDirectorStatus(const UiContext& context);
    void drawModeMenu(const UiContext& context);
    void drawExportWindow(const UiContext& context, UiRequests& requests);
    // ---- updates (UiUpdate.cpp) ----
    void drawUpdateToast(const UiContext& context, UiRequests& requests);
    void drawUpdateSection(const UiContext& context, UiRequests& requests);
    void drawReleaseNotes(const std::string& changelog, float maxHeight);

    // ---- music panel, radio tab and station manager (UiRadioPanel.cpp, UiStationManager.cpp) ----
    void drawMusicPanel(const UiContext& context, UiRequests& requests);
    void drawRadioTab(const UiContext& context, UiRequests& requests);
    void refreshDirectoryCopies(MediaController& media);
    void searchStations(MediaController& media, const SearchFilter& filter);
    void drawStationRow(const Station& station, MediaController& media);
    void drawLogo(const Station& station);
    bool drawFavouriteStar(const Station& station, bool favourite, MediaController& media);  // true when toggled
    void drawStationManager(const UiContext& context, UiRequests& requests);
    void drawManagerSearch(MediaController& media);
    void drawStationTable(const std::vector<Station>& list, const std::vector<size_t>& rows, MediaController& media,
                          bool draggable, bool editable);
    void openStationEditor(const Station* favourite);  // null: a new station
    void drawStationEditor(MediaController& media);
    void saveStationEditor(MediaController& media);

    void updateNowPlaying(const UiContext& context, UiRequests& requests);
    void drawLyricsOverlay(const UiContext& context);
    void drawTitleCard(const UiContext& context);
    void drawOverlaysPage(const UiContext& context);

    bool initialized_ = false;
    float scale_ = 1.0f;
    bool fontsDirty_ = false;
    ImFont* uiFont_ = nullptr;
    ImFont* monoFont_ = nullptr;
    ImFont* titleFont_ = nullptr;  // the start screen's large title
    ImFont* headingFont_ = nullptr;
    ImFont* cardTitleFont_ = nullptr;  // the title card's title, baked at its largest size
    ImFont* cardFont_ = nullptr;       // the title card's other rows
    ImFont* lyricsFont_ = nullptr;     // the lyrics overlay, baked at its largest size

    UiWindows windows_;
    InterfaceVisibility visibility_;
    std::string toast_;
    float toastSeconds_ = 0;
    float silenceHintSeconds_ = 0;  // runs 0..8 s once per silence
    double lastTime_ = -1;
    float frameDt_ = 0;
    float splashSeconds_ = 0;
    ModeThumbnails thumbnails_;
    std::unique_ptr<ImageTextures> textures_;          // the cover textures (GL)
    std::unique_ptr<NowPlayingTracker> nowPlaying_;    // made with the context, gone before it
    std::unique_ptr<ThumbnailCache> coverThumbnails_;  // made with the context, gone before it

    // updates
    int updateToastHiddenIn_ = -1;  // state in which "Later" hid the notice; -1 when shown
    float updateNotesHeight_ = 0;   // height of the notes last frame
    std::string notesSource_;       // the changelog releaseNotes_ was read from
    std::vector<update::Release> releaseNotes_;
    update::PageOpener pageOpener_;

    // radio tab and station manager
    RadioUiState radioUi_;
    bool radioTabRequested_ = false;
    bool editorRefusalRequested_ = false;
    SearchState shownSearchState_ = SearchState::Idle;
    uint64_t shownResultsVersion_ = 0;
    uint64_t shownListsVersion_ = 0;
    std::vector<Station> shownResults_;  // the directory's results as last copied
    std::vector<FilterEntry> countryChoices_, tagChoices_;

    // room-light page
    std::string wledHostEdit_;      // the host field while it is edited
    bool wledHostEditing_ = false;  // the field had the keyboard last frame
    struct WledDetection {
        bool done = false, found = false;
        std::string name;  // as the device calls itself
        int ledCount = 0;
    } wledDetection_;
};

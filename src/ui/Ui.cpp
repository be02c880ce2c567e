// Dear ImGui set-up, fonts and scale, the order of work each frame, the top buttons, the
// measurement panel, the bottom line (toast and hints) and the start screen.
#include "ui/Ui.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "analysis/AnalysisFrame.h"
#include "audio/AudioSource.h"
#include "render/Assets.h"
#include "settings/Settings.h"
#include "ui/ImageTextures.h"
#include "ui/Language.h"
#include "ui/NowPlayingTracker.h"
#include "ui/ThumbnailCache.h"
#include "ui/UiStyle.h"

namespace {

// How long a toast stands. drawBottomLine counts it down and fades it over its last 0.9 s, so with
// 0.45 s left it is drawn at half alpha.
constexpr float kToastSeconds = 3.0f;

// An embedded font at `pixels`; the font atlas does not own the embedded bytes.
ImFont* addEmbeddedFont(const char* name, float pixels, const ImWchar* ranges) {
    // Returns null when the asset is missing or empty, and buildFonts then falls back for that
    // font. OversampleH 2 bakes glyphs at twice the horizontal resolution, which gives sharper
    // small UI text.
    const auto data = findAsset(name);
    if (!data || data->empty()) return nullptr;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<uint8_t*>(data->data()), int(data->size()), pixels,
                                                      &config, ranges);
}

// Latin with the extensions, general punctuation (– · …), arrows and the euro sign.
const ImWchar kGlyphRanges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2190,
                                0x21FF, 0x2212, 0x2212, 0x25A0, 0x25FF, 0};
// The large overlay fonts keep to Latin-1 and Extended-A with the punctuation, so the atlas stays
// small at 72 px.
const ImWchar kLargeGlyphRanges[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0};

// Dear ImGui 1.86 draws a font at another size by scaling its baked glyphs: the overlays' fonts
// are baked at the largest size they are drawn at and only ever scaled down.
ImFont* addLargeFont(const char* name, float pixels) {
    // Same lookup and null result as addEmbeddedFont, but with no oversampling: at 72 px the
    // glyphs are already large, and 2x oversampling would double the atlas area these fonts take.
    const auto data = findAsset(name);
    if (!data || data->empty()) return nullptr;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 1;
    config.OversampleV = 1;
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<uint8_t*>(data->data()), int(data->size()), pixels,
                                                      &config, kLargeGlyphRanges);
}

}  // namespace

Ui::Ui() = default;

// Only a completed init sets initialized_. The failure paths in init tear down what they made
// themselves, so nothing is shut down twice. The back-ends go before the context, the reverse of
// the order in init.
Ui::~Ui() {
    if (!initialized_) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

// Each step undoes the ones before it when it fails, and initialized_ is set only once both
// back-ends run. The GLFW back-end installs its input callbacks (the true argument), and the
// OpenGL back-end targets GLSL 410. One texture object is shared by the now-playing tracker and
// the thumbnail cache. The fonts come last because they need the clamped scale.
bool Ui::init(GLFWwindow* window, float contentScale) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // window layout is not persisted; settings.ini holds what matters
    io.LogFilename = nullptr;
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true)) {
        ImGui::DestroyContext();
        return false;
    }
    if (!ImGui_ImplOpenGL3_Init("#version 410 core")) {
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        return false;
    }
    initialized_ = true;
    textures_ = makeGlImageTextures();
    nowPlaying_ = std::make_unique<NowPlayingTracker>(*textures_);
    coverThumbnails_ = std::make_unique<ThumbnailCache>(*textures_);
    scale_ = clampUiScale(contentScale);
    buildFonts();
    return true;
}

// The rebuild is only flagged here and done in beginFrame, so a frame that is already being built
// keeps the atlas it started with.
void Ui::setScale(float contentScale) {
    scale_ = clampUiScale(contentScale);
    fontsDirty_ = true;  // rebuilt before the next frame begins
}

// Every font size is a base size times scale_: at scale 2 the UI font is 30 px, the card title 81
// px, the card rows 48 px and the lyrics font 144 px. A missing UI font falls back to ImGui's
// built-in font at 13 px times the scale, and every other missing font falls back to uiFont_, so
// draw code can push any of these pointers without a null check.
void Ui::buildFonts() {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    uiFont_ = addEmbeddedFont("fonts/ui.ttf", 15.0f * scale_, kGlyphRanges);
    if (!uiFont_) {
        ImFontConfig config;
        config.SizePixels = 13.0f * scale_;
        uiFont_ = io.Fonts->AddFontDefault(&config);
    }
    monoFont_ = addEmbeddedFont("fonts/mono.ttf", 15.0f * scale_, kGlyphRanges);
    headingFont_ = addEmbeddedFont("fonts/ui-bold.ttf", 19.0f * scale_, kGlyphRanges);
    titleFont_ = addEmbeddedFont("fonts/ui-bold.ttf", 56.0f * scale_, kGlyphRanges);
    // Title card: title 2.7 B and artist 1.6 B at B = 15 s (its largest); lyrics up to 72 s.
    cardTitleFont_ = addLargeFont("fonts/ui-bold.ttf", 2.7f * 15.0f * scale_);
    cardFont_ = addLargeFont("fonts/ui.ttf", 1.6f * 15.0f * scale_);
    lyricsFont_ = addLargeFont("fonts/ui-bold.ttf", 72.0f * scale_);
    if (!cardTitleFont_) cardTitleFont_ = uiFont_;
    if (!cardFont_) cardFont_ = uiFont_;
    if (!lyricsFont_) lyricsFont_ = uiFont_;
    if (!monoFont_) monoFont_ = uiFont_;
    if (!headingFont_) headingFont_ = uiFont_;
    if (!titleFont_) titleFont_ = uiFont_;
    io.FontDefault = uiFont_;
    io.Fonts->Build();
    ImGui_ImplOpenGL3_DestroyFontsTexture();  // recreated by the next NewFrame
    // The style starts from defaults each time because ScaleAllSizes multiplies in place: scaling
    // the live style again after a change from 2 to 1.5 would leave sizes at 3 times their base.
    ImGuiStyle style;
    applyPulsoriaStyle(style);
    style.ScaleAllSizes(scale_);
    ImGui::GetStyle() = style;
}

// A pending font rebuild runs before the OpenGL back-end's NewFrame, which recreates the font
// texture that buildFonts destroyed. The renderer, platform and core NewFrame calls then follow in
// that order.
void Ui::beginFrame() {
    if (fontsDirty_) {
        fontsDirty_ = false;
        buildFonts();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
}

// A new toast replaces the current one and restarts the full 3 s. While it stands it takes the
// bottom line from every hint.
void Ui::showToast(std::string text) {
    toast_ = std::move(text);
    toastSeconds_ = kToastSeconds;
}

// Out-of-range pages snap to the nearest end of 0..9, so 12 opens page 9 and −1 opens page 0.
void Ui::openSettings(int page) {
    windows_.settings = true;
    windows_.settingsPage = std::clamp(page, 0, 9);
}

bool Ui::wantsMouse() const {
    return initialized_ && ImGui::GetIO().WantCaptureMouse;
}

// Ends the ImGui frame, so it belongs after draw and before the next beginFrame.
void Ui::render() {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// =====================================================================================

UiRequests Ui::draw(const UiContext& context) {
    UiRequests requests;
    // The first frame has no previous time and uses 1/60 s, and a clock that steps back gives 0
    // rather than a negative step. Times of 10.00 then 10.02 give dt = 0.02.
    const float dt = lastTime_ < 0 ? 1.0f / 60 : float(std::max(0.0, context.time - lastTime_));
    lastTime_ = context.time;
    frameDt_ = dt;
    if (coverThumbnails_) coverThumbnails_->pump();

    // Keys are handled before anything is drawn, so a shortcut that opens or closes a window takes
    // effect this frame. Visibility is updated before the fading windows read its opacity.
    handleKeys(context, requests);
    updateVisibility(context, dt);
    updateNowPlaying(context, requests);
    drawLyricsOverlay(context);
    drawTitleCard(context);

    drawTopButtons(context, requests);
    drawHud(context);

    // Below 1 % opacity the fading windows are not submitted at all, so a hidden interface takes
    // no clicks. Above it, one alpha push fades the mode menu, music panel and settings together.
    if (visibility_.opacity > 0.01f) {
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, visibility_.opacity);
        if (windows_.modeMenu) drawModeMenu(context);
        drawMusicPanel(context, requests);
        if (windows_.settings) drawSettingsWindow(context, requests);
        ImGui::PopStyleVar();
    }
    // The export's progress stays visible while the rest of the interface hides.
    drawExportWindow(context, requests);
    drawUpdateToast(context, requests);
    drawBottomLine(context, dt);
    if (context.showSplash) drawSplash(context);
    return requests;
}

void Ui::handleKeys(const UiContext& context, UiRequests& requests) {
    const ImGuiIO& io = ImGui::GetIO();
    // Up to 64 keys per list are collected, one list for newly pressed keys and one for
    // pressed-or-auto-repeated keys; further keys in the same frame are dropped. The loop stops at
    // the end of KeysDown as well as at GLFW_KEY_LAST.
    std::array<int, 64> pressed{}, repeated{};
    size_t pressedCount = 0, repeatedCount = 0;
    for (int key = GLFW_KEY_SPACE; key <= GLFW_KEY_LAST && key < int(IM_ARRAYSIZE(io.KeysDown)); ++key) {
        if (!io.KeysDown[key]) continue;
        if (ImGui::IsKeyPressed(key, false) && pressedCount < pressed.size()) pressed[pressedCount++] = key;
        if (ImGui::IsKeyPressed(key, true) && repeatedCount < repeated.size()) repeated[repeatedCount++] = key;
    }
    ShortcutInput input;
    input.pressed = std::span<const int>(pressed.data(), pressedCount);
    input.pressedOrRepeated = std::span<const int>(repeated.data(), repeatedCount);
    input.shift = io.KeyShift;
    // typing is set while a text field wants input or any widget is held active.
    input.typing = io.WantTextInput || ImGui::IsAnyItemActive();
    input.fullscreen = context.fullscreen;
    input.playerExists = context.playerExists;
    input.sleepSecondsLeft = context.sleepSecondsLeft;
    // The page is saved and restored around dispatchShortcuts, so whatever it writes to
    // settingsPage is discarded, while its window toggles and requests stay.
    const int previousPage = windows_.settingsPage;
    ShortcutOutcome outcome = dispatchShortcuts(input, windows_, *context.settings, requests);
    windows_.settingsPage = previousPage;
    if (!outcome.toast.empty()) showToast(std::move(outcome.toast));
    // A double click on the picture toggles full screen.
    if (!io.WantCaptureMouse && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) requests.toggleFullscreen = true;
}

// Any wheel movement, held mouse button or key, active widget, text field or open popup counts as
// activity for every frame it lasts. InterfaceVisibility receives it together with the idle time
// and whether the pointer is over a window.
void Ui::updateVisibility(const UiContext& context, float dt) {
    const ImGuiIO& io = ImGui::GetIO();
    bool activity = io.MouseWheel != 0 || io.MouseWheelH != 0 || ImGui::IsAnyItemActive() || io.WantTextInput ||
                    ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    for (bool down : io.MouseDown) activity |= down;
    for (int key = GLFW_KEY_SPACE; key <= GLFW_KEY_LAST && key < int(IM_ARRAYSIZE(io.KeysDown)); ++key)
        activity |= io.KeysDown[key];
    visibility_.update(activity, context.idleSeconds, io.WantCaptureMouse, dt);
}

// ---- top buttons ---------------------------------------------------------------------

namespace {

enum class Icon { Heart, Gear, Grid, Reset };

void drawIcon(ImDrawList* list, ImVec2 center, float r, Icon icon, ImU32 color) {
    switch (icon) {
        case Icon::Heart: {
            const float s = r * 0.55f;
            list->AddCircleFilled(ImVec2(center.x - s * 0.5f, center.y - s * 0.25f), s * 0.58f, color, 20);
            list->AddCircleFilled(ImVec2(center.x + s * 0.5f, center.y - s * 0.25f), s * 0.58f, color, 20);
            list->AddTriangleFilled(ImVec2(center.x - s * 1.05f, center.y - s * 0.05f),
                                    ImVec2(center.x + s * 1.05f, center.y - s * 0.05f),
                                    ImVec2(center.x, center.y + s * 1.0f), color);
            break;
        }
        case Icon::Gear: {
            const float outer = r * 0.62f;
            for (int i = 0; i < 8; ++i) {
                const float a = float(i) * 3.14159265f / 4;
                list->AddLine(ImVec2(center.x + std::cos(a) * outer * 0.6f, center.y + std::sin(a) * outer * 0.6f),
                              ImVec2(center.x + std::cos(a) * outer, center.y + std::sin(a) * outer), color, r * 0.22f);
            }
            list->AddCircle(center, outer * 0.62f, color, 24, r * 0.2f);
            break;
        }
        case Icon::Grid: {
            const float cell = r * 0.36f, gap = r * 0.14f;
            for (int y = -1; y <= 1; y += 2)
                for (int x = -1; x <= 1; x += 2) {
                    const ImVec2 c(center.x + x * (cell + gap) * 0.5f, center.y + y * (cell + gap) * 0.5f);
                    list->AddRectFilled(ImVec2(c.x - cell / 2, c.y - cell / 2), ImVec2(c.x + cell / 2, c.y + cell / 2),
                                        color, cell * 0.2f);
                }
            break;
        }
        case Icon::Reset:
            list->PathArcTo(center, r * 0.5f, 0.6f, 5.6f, 24);
            list->PathStroke(color, 0, r * 0.16f);
            list->AddTriangleFilled(ImVec2(center.x + r * 0.55f, center.y - r * 0.05f),
                                    ImVec2(center.x + r * 0.2f, center.y - r * 0.45f),
                                    ImVec2(center.x + r * 0.7f, center.y - r * 0.55f), color);
            break;
    }
}

// The tooltip is the translated text with its key in brackets, built only while hovered so a
// normal frame formats nothing.
bool iconButton(const char* id, Icon icon, std::string_view tooltip, const char* key, float size) {
    // The id starts with ##, so the button shows no label and the icon is drawn over its rect. The
    // tooltip uses %.*s because a string_view need not end in a null byte, and a null key leaves
    // the bracket out.
    const bool clicked = ImGui::Button(id, ImVec2(size, size));
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImU32 color = icon == Icon::Heart ? IM_COL32(255, 110, 140, 255) : IM_COL32(225, 232, 255, 255);
    drawIcon(ImGui::GetWindowDrawList(), ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), size / 2, icon, color);
    if (ImGui::IsItemHovered()) {
        const std::string_view text = tr(tooltip);
        if (key)
            ImGui::SetTooltip("%.*s (%s)", int(text.size()), text.data(), key);
        else
            ImGui::SetTooltip("%.*s", int(text.size()), text.data());
    }
    return clicked;
}

}  // namespace

// The window's pivot (1, 0) pins its right edge 10 px times the scale from the top right, so with
// auto-resize it grows to the left. The reset button, shown only after the view changed, therefore
// appears left of the others without moving them. The heart opens the settings on page 9, while
// the gear and grid toggle their windows.
void Ui::drawTopButtons(const UiContext& context, UiRequests& requests) {
    if (visibility_.opacity <= 0.01f) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float size = 34.0f * scale_;
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, visibility_.opacity);
    ImGui::SetNextWindowPos(
        ImVec2(viewport->WorkPos.x + viewport->WorkSize.x - 10 * scale_, viewport->WorkPos.y + 10 * scale_),
        ImGuiCond_Always, ImVec2(1, 0));
    ImGui::SetNextWindowBgAlpha(0.0f);
    ImGui::Begin("##topbuttons", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    if (context.viewChanged) {
        if (iconButton("##resetview", Icon::Reset, "Ansicht zurücksetzen", "R", size)) requests.resetView = true;
        ImGui::SameLine();
    }
    if (iconButton("##heart", Icon::Heart, "Einen Kaffee ausgeben", nullptr, size)) openSettings(9);
    ImGui::SameLine();
    if (iconButton("##gear", Icon::Gear, "Einstellungen", "S", size)) windows_.settings = !windows_.settings;
    ImGui::SameLine();
    if (iconButton("##modes", Icon::Grid, "Visualisierungen", "V", size)) windows_.modeMenu = !windows_.modeMenu;
    ImGui::End();
    ImGui::PopStyleVar();
}

// ---- measurement panel -------------------------------------------------------------------

void Ui::drawHud(const UiContext& context) {
    // The panel is pinned at the top left with NoInputs, so clicks pass through to the picture.
    // Without an analysis frame, BPM shows -- and all bars read 0. The bar fill is clamped to 0..1
    // but the text is not, so a level of 1.37 shows a full bar labelled 1.37.
    if (!context.settings->show_hud) return;
    ImGui::SetNextWindowPos(ImVec2(10 * scale_, 10 * scale_), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.55f);
    ImGui::Begin("##hud", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs);
    ImGui::PushFont(monoFont_);
    const AnalysisFrame* frame = context.analysis;
    const float bpm = frame ? frame->bpm : 0.0f;
    if (bpm > 0)
        ImGui::Text("BPM    %.0f", bpm);
    else
        ImGui::TextUnformatted("BPM    --");
    ImGui::Text("FPS    %.0f", context.framesPerSecond);
    const std::pair<const char*, float> rows[] = {{"BASS  ", frame ? frame->bass : 0.0f},
                                                  {"MID   ", frame ? frame->mids : 0.0f},
                                                  {"HIGH  ", frame ? frame->highs : 0.0f},
                                                  {"ENERGY", frame ? frame->level : 0.0f}};
    for (const auto& [label, value] : rows) {
        ImGui::TextUnformatted(label);
        ImGui::SameLine();
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", value);
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, kAccent);
        ImGui::ProgressBar(std::clamp(value, 0.0f, 1.0f), ImVec2(120 * scale_, 0), text);
        ImGui::PopStyleColor();
    }
    ImGui::PopFont();
    ImGui::End();
}

// ---- bottom line -----------------------------------------------------------------------

namespace {

// Every caller draws into the one window ##bottomline, centred 24 px times the scale above the
// bottom of the work area, and drawBottomLine shows at most one text per frame. Nothing is drawn
// at alpha 0.01 or less, or for empty text.
void bottomText(std::string_view text, float alpha, float scale) {
    if (alpha <= 0.01f || text.empty()) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                   viewport->WorkPos.y + viewport->WorkSize.y - 24.0f * scale),
                            ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowBgAlpha(0.6f * alpha);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f * scale);
    ImGui::Begin("##bottomline", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::End();
    ImGui::PopStyleVar(2);
}

}  // namespace

// Priority runs toast, start hint, source problems, then silence hint, and each branch returns
// once drawn. The silence counter is updated before any return, so it keeps running under a toast.
// Any sound resets it to 0, which is why the hint shows once per silence.
void Ui::drawBottomLine(const UiContext& context, float dt) {
    const Settings& settings = *context.settings;
    const AnalysisFrame* frame = context.analysis;
    const bool silent = frame && frame->silent;
    silenceHintSeconds_ = silent ? silenceHintSeconds_ + dt : 0.0f;

    if (toastSeconds_ > 0) {
        toastSeconds_ = std::max(0.0f, toastSeconds_ - dt);
        bottomText(toast_, std::min(1.0f, toastSeconds_ / 0.9f), scale_);
        return;
    }
    const bool anyWindow = windows_.settings || windows_.modeMenu || windows_.musicPanel || windows_.library;
    // The start hint appears only for users with under 1800 s of use, during the first 9 s and
    // with no window open. Its alpha is min(0.8, (9 − t)/2), so it stays at 0.8 until 7.4 s and is
    // 0.5 at 8 s.
    if (settings.usage_seconds < 1800 && context.time < 9 && !anyWindow) {
        bottomText(tr("V: Visualisierungen   ·   S: Einstellungen   ·   M: Musik   ·   Ziehen/Mausrad: "
                      "Ansicht   ·   F11: Vollbild"),
                   std::min(0.8f, float(9 - context.time) / 2), scale_);
        return;
    }
    if (settings.audio_source == 1) return;
    if (context.sourceState == kSourceFailed) {
        bottomText(tr("Kein Ausgabegerät gefunden. Pulsoria verbindet sich automatisch, sobald eines da ist."), 1,
                   scale_);
        return;
    }
    if (context.sourceState == kSourceUnavailable) {
        bottomText(tr("System-Sound wird hier nicht unterstützt – in den Einstellungen das Demo-Signal wählen."), 1,
                   scale_);
        return;
    }
    // After the first 3 s of running, the hint fades in over 0.6 s of silence, stands, then fades
    // out over the 1.4 s before 8 s. At 0.3 s and at 7.3 s its alpha is 0.5; past 8 s it is gone
    // until sound returns.
    if (silent && context.time > 3 && silenceHintSeconds_ <= 8) {
        const float t = silenceHintSeconds_;
        bottomText(tr("Spiel Musik ab – Pulsoria reagiert auf alles, was dein PC wiedergibt."),
                   std::min({t / 0.6f, (8 - t) / 1.4f, 1.0f}), scale_);
    }
}

// ---- start screen ----------------------------------------------------------------------

void Ui::drawSplash(const UiContext& context) {
    // Shown for 2.5 s, then fading out over one second; a slow first frame does not eat it.
    (void)context;
    // The alpha 3.5 − seconds, clamped to 0..1, is 1 until 2.5 s, 0.5 at 3 s and 0 from 3.5 s;
    // each frame adds at most 1/30 s.
    splashSeconds_ += std::min(frameDt_, 1.0f / 30);
    const float alpha = std::clamp(3.5f - splashSeconds_, 0.0f, 1.0f);
    if (alpha <= 0) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // A near-opaque dark layer (235 of 255 at full alpha) covers the whole viewport on the
    // foreground list, so it lies over every window.
    list->AddRectFilled(viewport->Pos, ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
                        IM_COL32(8, 10, 22, int(235 * alpha)));
    const ImVec2 center(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2);
    // The logo: a ring of bars around a glowing core.
    const float r = std::min(viewport->Size.x, viewport->Size.y) * 0.12f;
    const ImVec2 logo(center.x, center.y - r * 1.2f);
    // The 32 bars start at 0.55 r, and |sin(1.7 i)| gives each a fixed length between 0.25 r and
    // 0.45 r, the same every frame. The red channel rises by 4 per bar, from 120 to 244.
    for (int i = 0; i < 32; ++i) {
        const float a = float(i) / 32 * 6.2831853f;
        const float len = r * (0.25f + 0.2f * std::abs(std::sin(float(i) * 1.7f)));
        list->AddLine(ImVec2(logo.x + std::cos(a) * r * 0.55f, logo.y + std::sin(a) * r * 0.55f),
                      ImVec2(logo.x + std::cos(a) * (r * 0.55f + len), logo.y + std::sin(a) * (r * 0.55f + len)),
                      IM_COL32(120 + i * 4, 160, 255, int(255 * alpha)), std::max(1.5f, r * 0.06f));
    }
    list->AddCircleFilled(logo, r * 0.4f, IM_COL32(150, 120, 255, int(255 * alpha)), 40);
    const char* title = "Pulsoria";
    // The title is measured with its own font so it can be centred. The version below uses the
    // current font for both CalcTextSize and AddText.
    const ImVec2 titleSize = titleFont_->CalcTextSizeA(titleFont_->FontSize, FLT_MAX, 0, title);
    const float titleY = logo.y + r * 1.1f;
    list->AddText(titleFont_, titleFont_->FontSize, ImVec2(center.x - titleSize.x / 2, titleY),
                  IM_COL32(240, 244, 255, int(255 * alpha)), title);
    char version[48];
    // tr returns a string_view, so it is copied into a std::string to get a null-terminated
    // format. The pattern takes one %s for the version, and snprintf cuts anything past 47
    // characters.
    std::snprintf(version, sizeof version, std::string(tr("Version %s")).c_str(), PULSORIA_VERSION);
    const ImVec2 versionSize = ImGui::CalcTextSize(version);
    list->AddText(ImVec2(center.x - versionSize.x / 2, titleY + titleSize.y + 6 * scale_),
                  IM_COL32(170, 180, 210, int(255 * alpha)), version);
}

// The interface's now-playing step and the thin ImGui layer that draws the lyrics overlay and the
// title card from their pure layouts onto the background layer, behind every window.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include <imgui.h>

#include "analysis/AnalysisFrame.h"
#include "lyrics/Lyrics.h"
#include "player/MediaController.h"
#include "render/Palette.h"
#include "settings/Settings.h"
#include "ui/Language.h"
#include "ui/NowPlayingTracker.h"
#include "ui/Ui.h"

namespace {

// Only alpha is clamped to 0..1; the colour channels are passed through as they are.
ImU32 color(const OverlayColor& c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f)));
}

ImU32 black(float alpha) {
    return color({0, 0, 0, alpha});
}

// Returns a width measurer for the layout code: the text's width at the given pixel size in this
// font, with no line wrapping (FLT_MAX, wrap 0). The font pointer is captured, so the font must
// outlive the returned function.
TextMeasure measureWith(ImFont* font) {
    return [font](std::string_view text, float size) {
        return font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
    };
}

// Widens the GL texture name through intptr_t into ImGui's pointer-sized texture ID.
ImTextureID textureId(unsigned texture) {
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture));
}

// The colours of the setting `palette`: a built-in theme, else the custom colours.
PaletteColors themeColors(const Settings& settings) {
    // A palette index within the built-in themes selects that theme. Any other value, negative or
    // too large, selects the three custom colours.
    const auto themes = paletteThemes();
    if (settings.palette >= 0 && settings.palette < int(themes.size())) return themes[size_t(settings.palette)].colors;
    auto c = [](const SettingsColor& s) { return Color3{s[0], s[1], s[2]}; };
    return {c(settings.custom_color_1), c(settings.custom_color_2), c(settings.custom_color_3)};
}

}  // namespace

unsigned Ui::coverTexture() const {
    // Without a now-playing tracker there is no cover (texture 0), aspect 1, and a palette of
    // white.
    return nowPlaying_ ? nowPlaying_->currentCover().texture : 0;
}

float Ui::coverAspect() const {
    return nowPlaying_ ? nowPlaying_->coverAspect() : 1.0f;
}

PaletteColors Ui::coverPalette() const {
    // All white whenever no cover texture exists.
    if (!nowPlaying_ || nowPlaying_->currentCover().texture == 0) return {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
    return nowPlaying_->currentCover().palette;
}

void Ui::updateNowPlaying(const UiContext& context, UiRequests& requests) {
    if (!nowPlaying_ || !context.settings) return;
    // A true result from the tracker's update raises the newCover request for this frame.
    if (nowPlaying_->update(*context.settings, context.media, frameDt_, context.wishedBy)) requests.newCover = true;
}

void Ui::drawLyricsOverlay(const UiContext& context) {
    if (!nowPlaying_ || !context.settings) return;
    const Settings& settings = *context.settings;
    const NowPlaying& now = nowPlaying_->now();
    const ImGuiIO& io = ImGui::GetIO();

    LyricsFrame frame;
    const LyricsService* service = context.media ? &context.media->lyrics() : nullptr;
    // Only lyrics in the Found state with synced timing qualify; unsynced lyrics never show in the
    // overlay.
    const bool found = service && service->state() == LyricsService::Found && service->lyrics().synced;
    frame.lyrics = found ? &service->lyrics() : nullptr;
    // Karaoke always wants the overlay. Otherwise lyrics_mode 1 shows it always and lyrics_mode 2
    // only in fullscreen.
    const bool modeWants =
        settings.karaoke || settings.lyrics_mode == 1 || (settings.lyrics_mode == 2 && context.fullscreen);
    frame.wanted = modeWants && found && now.position >= 0 && !now.title.empty();
    frame.position = now.position;
    frame.dt = frameDt_;
    frame.drop = context.analysis && context.analysis->drop;
    frame.beatPulse = context.analysis ? context.analysis->beatPulse : 0.0f;
    frame.scale = scale_;
    frame.width = io.DisplaySize.x;
    frame.height = io.DisplaySize.y;
    frame.mediaBarReserved = context.mediaBarReserved;
    frame.theme = themeColors(settings);
    frame.globalAlpha = ImGui::GetStyle().Alpha;
    frame.measure = measureWith(lyricsFont_);
    // The overlay's update runs every frame, even when nothing is wanted, and draws only if its
    // layout reports itself visible.
    const LyricsLayout layout = nowPlaying_->lyricsOverlay().update(frame);
    if (!layout.visible) return;

    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const std::vector<LyricLine>& lines = frame.lyrics->lines;
    // Each line is drawn in layers: a shadow, for the current line a glow, the white base text,
    // and finally the coloured fill parts on top.
    for (const LyricsLine& line : layout.lines) {
        const std::string& text = lines[size_t(line.index)].text;
        const char* begin = text.c_str();
        const char* end = begin + text.size();
        list->AddText(lyricsFont_, line.size, ImVec2(line.x + line.shadowDx, line.y + line.shadowDy),
                      black(line.shadowAlpha), begin, end);
        if (line.current) {
            // Eight copies at π/4 steps on a circle of glowRadius around the line's position form
            // the glow behind the current line.
            for (int k = 0; k < 8; ++k) {
                const float angle = float(k) * 0.785398163f;
                const ImVec2 at(line.x + std::cos(angle) * layout.glowRadius,
                                line.y + std::sin(angle) * layout.glowRadius);
                list->AddText(lyricsFont_, line.size, at, color(layout.glow), begin, end);
            }
        }
        list->AddText(lyricsFont_, line.size, ImVec2(line.x, line.y), color({1, 1, 1, line.alpha}), begin, end);
        if (line.current && layout.hasFill) {
            const OverlayRect& clip = layout.fill.clip;
            // Each fill part repaints the text clipped to the overlap of its x-range and the fill
            // clip. The part's colour therefore covers the white text only there, such as the sung
            // part of the line.
            for (int i = 0; i < layout.fill.partCount; ++i) {
                const LyricsFill::Part& part = layout.fill.parts[i];
                list->PushClipRect(ImVec2(std::max(part.x0, clip.x0), clip.y0),
                                   ImVec2(std::min(part.x1, clip.x1), clip.y1), true);
                list->AddText(lyricsFont_, line.size, ImVec2(line.x, line.y), color(part.color), begin, end);
                list->PopClipRect();
            }
        }
    }
}

void Ui::drawTitleCard(const UiContext& context) {
    if (!nowPlaying_ || !context.settings) return;
    TitleCard& card = nowPlaying_->card();
    const ImGuiIO& io = ImGui::GetIO();
    // Card cover kind 2 draws the previous cover; every other kind draws the current one.
    const CoverSlot& slot = card.coverKind() == 2 ? nowPlaying_->previousCover() : nowPlaying_->currentCover();

    CardFrame frame;
    frame.scale = scale_;
    frame.width = io.DisplaySize.x;
    frame.height = io.DisplaySize.y;
    frame.mediaBarReserved = context.mediaBarReserved;
    frame.interfaceFontSize = 15.0f * scale_;
    frame.globalAlpha = ImGui::GetStyle().Alpha;
    frame.coverAvailable = slot.texture != 0;
    // The height is raised to at least 1 so a missing cover (0 × 0) gives aspect 0 instead of
    // dividing by zero.
    frame.coverAspect = float(slot.width) / float(std::max(slot.height, 1));
    frame.wishPattern = tr("gewünscht von %s");
    frame.measure = measureWith(cardFont_);
    frame.measureTitle = measureWith(cardTitleFont_);
    bool releasePrevious = false;
    // The layout reports when the previous cover is no longer needed; it is then released before
    // any drawing.
    const TitleCardLayout layout = card.layout(frame, context.settings->title_seconds, releasePrevious);
    if (releasePrevious) nowPlaying_->releasePreviousCover();
    if (!layout.visible) return;

    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const OverlayRect& b = layout.backdrop;
    const ImU32 left = color({0, 0, 0.02f, layout.backdropAlpha});
    const ImU32 right = color({0, 0, 0.02f, 0});
    // Corner colours run upper-left, upper-right, lower-right, lower-left, so the backdrop fades
    // from dark on the left to clear on the right.
    list->AddRectFilledMultiColor(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), left, right, right, left);

    if (layout.drawCover && slot.texture != 0) {
        const OverlayRect& s = layout.coverShadow;
        list->AddRectFilled(ImVec2(s.x0, s.y0), ImVec2(s.x1, s.y1), black(layout.coverShadowAlpha),
                            layout.coverRounding);
        const OverlayRect& c = layout.cover;
        list->AddImageRounded(textureId(slot.texture), ImVec2(c.x0, c.y0), ImVec2(c.x1, c.y1),
                              ImVec2(layout.u0, layout.v0), ImVec2(layout.u1, layout.v1),
                              color({1, 1, 1, layout.coverAlpha}), layout.coverRounding);
        list->AddRect(ImVec2(c.x0, c.y0), ImVec2(c.x1, c.y1), color({1, 1, 1, layout.coverOutlineAlpha}),
                      layout.coverRounding, 0, 1.0f);
    }
    // An accent that is nearly invisible, or that has no width, is skipped.
    if (layout.accentAlpha > 0.01f && layout.accent.width() > 0) {
        const OverlayRect& a = layout.accent;
        const ImU32 from = color({0.416f, 0.659f, 1.0f, layout.accentAlpha});
        const ImU32 to = color({0.655f, 0.482f, 1.0f, layout.accentAlpha});
        list->AddRectFilledMultiColor(ImVec2(a.x0, a.y0), ImVec2(a.x1, a.y1), from, to, to, from);
    }
    if (layout.drawPill) {
        const OverlayRect& p = layout.pill;
        // A corner radius of half the height turns the pill's ends into semicircles.
        const float radius = p.height() / 2;
        list->AddRectFilled(ImVec2(p.x0, p.y0), ImVec2(p.x1, p.y1), color(layout.pillFill), radius);
        list->AddRect(ImVec2(p.x0, p.y0), ImVec2(p.x1, p.y1), color(layout.pillOutline), radius, 0, 1.0f);
        // The person: a head and the upper half of a body.
        const float h = layout.iconSize;
        list->AddCircleFilled(ImVec2(layout.iconX, layout.iconY - 0.18f * h), 0.2f * h, color(layout.icon));
        // The arc from π to 2π runs over the top of its centre (screen y points down). Filled, it
        // makes the shoulders below the head.
        list->PathArcTo(ImVec2(layout.iconX, layout.iconY + 0.42f * h), 0.36f * h, 3.14159265f, 2 * 3.14159265f, 12);
        list->PathFillConvex(color(layout.icon));
    }
    for (const CardText& text : layout.texts) {
        // Title texts use the title font, all others the card font. Each text is drawn as a shadow
        // first, then in its colour.
        ImFont* font = text.role == CardText::Title ? cardTitleFont_ : cardFont_;
        const char* begin = text.text.c_str();
        const char* end = begin + text.text.size();
        list->AddText(font, text.fontSize, ImVec2(text.x + text.shadowDx, text.y + text.shadowDy),
                      black(text.shadowAlpha), begin, end);
        list->AddText(font, text.fontSize, ImVec2(text.x, text.y), color(text.color), begin, end);
    }
}

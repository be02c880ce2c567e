// TitleCard: timers, the staggered entry and exit, and the layout from the bottom upwards.
#include "ui/TitleCard.h"

#include <algorithm>
#include <cmath>

namespace {

// A pending card waits this long in advance for its cover before it may start anyway.
constexpr float kCoverWait = 0.6f;  // seconds a pending card waits for its cover
constexpr float kEnterSeconds = 0.55f;
// Entry always uses kStagger. Exit uses kFastStagger and kFastFade once the card has been cut
// short by onChange.
constexpr float kStagger = 0.09f, kFastStagger = 0.04f;
constexpr float kFade = 0.5f, kFastFade = 0.3f;

constexpr OverlayColor kTitleColor{0.918f, 0.941f, 1.0f, 1};
constexpr OverlayColor kArtistColor{0.416f, 0.659f, 1.0f, 1};
constexpr OverlayColor kSubtitleColor{0.663f, 0.702f, 0.839f, 1};
constexpr OverlayColor kPillColor{0.416f, 0.659f, 1.0f, 1};

// Entry, exit and the resulting offset and alpha of the item with stagger index k.
struct ItemMotion {
    // The offset goes from 1 at the start of entry, to 0 at rest, to -1 when the item has fully
    // left upwards.
    float offset = 0;  // in units of 36e: positive below its place, negative above
    float alpha = 0;
    float progress = 0;
};

// Entry is a cubic ease-out over 0.55 s, starting 0.09 s later per index. Exit is a cubic ease-in
// that starts after stay plus the exit stagger. For k=1 at elapsed 0.365 before stay: in = 0.5,
// eased = 0.875, offset = 0.125 and alpha = 0.875.
ItemMotion motion(float elapsed, float stay, int k, bool fast) {
    const float in = std::clamp((elapsed - kStagger * float(k)) / kEnterSeconds, 0.0f, 1.0f);
    const float eased = 1 - (1 - in) * (1 - in) * (1 - in);
    const float out = std::clamp(
        (elapsed - stay - float(k) * (fast ? kFastStagger : kStagger)) / (fast ? kFastFade : kFade), 0.0f, 1.0f);
    const float out3 = out * out * out;
    return {1 - eased - out3, (1 - out3) * eased, eased};
}

OverlayColor withAlpha(OverlayColor c, float a) {
    c.a = a;
    return c;
}

}  // namespace

// For an external player with an app name, the result is "album  ·  app", or the app alone when
// there is no album. Otherwise it is the album, possibly empty.
std::string TitleCard::subtitle() const {
    if (snapshot_.external && !snapshot_.app.empty())
        return snapshot_.album.empty() ? snapshot_.app : snapshot_.album + "  ·  " + snapshot_.app;
    return snapshot_.album;
}

// The title is not counted. With the title, layout gives indices 0..itemCount(), so itemCount() ×
// stagger is the start of the last item's exit.
int TitleCard::itemCount() const {
    return int(coverKind_ != 0) + int(!subtitle().empty()) + int(!wish_.empty()) + int(!snapshot_.artist.empty());
}

void TitleCard::onChange(bool titleEmpty, int titleSeconds) {
    // When a card is showing, a cover of kind 1 becomes kind 2 and any other kind becomes 0. If
    // the card has not reached its stay, the stay ends now and it leaves with the fast timing.
    if (showing()) {
        coverKind_ = coverKind_ == 1 ? 2 : 0;
        if (elapsed_ < stay_) {
            stay_ = elapsed_;
            fastExit_ = true;
        }
    }
    // -1 means no new card will come. 0 starts the wait for the cover.
    pending_ = titleEmpty || titleSeconds < 1 ? -1.0f : 0.0f;
}

// elapsed_ grows only while showing. The result is true once the card is pending, no card is
// showing, and either the cover has settled or more than 0.6 s has passed. At dt = 1/60 without a
// cover, that is around the 37th frame.
bool TitleCard::advance(float dt, bool coverSettled) {
    if (showing()) elapsed_ += dt;
    if (pending_ < 0) return false;
    pending_ += dt;
    return !showing() && (coverSettled || pending_ > kCoverWait);
}

void TitleCard::start(CardSnapshot snapshot, std::string wish, bool hasCover, int titleSeconds) {
    snapshot_ = std::move(snapshot);
    wish_ = std::move(wish);
    coverKind_ = hasCover ? 1 : 0;
    elapsed_ = 0;
    // The stay covers the entry of every item, at 0.09 per item plus 0.55, and then the configured
    // seconds. Cover, artist and album with titleSeconds 4 give 0.27 + 0.55 + 4 = 4.82 s.
    stay_ = 0.09f * float(itemCount()) + 0.55f + float(titleSeconds);
    fastExit_ = false;
    // Clearing pending_ keeps advance from reporting the same card again.
    pending_ = -1;
}

TitleCardLayout TitleCard::layout(const CardFrame& frame, int titleSeconds, bool& releasePrevious) {
    TitleCardLayout out;
    releasePrevious = false;
    // A title time of 0 or less turns the card off at once and clears any pending one.
    if (titleSeconds <= 0) {
        if (coverKind_ == 2 && showing()) releasePrevious = true;
        elapsed_ = -1;
        pending_ = -1;
        return out;
    }
    if (elapsed_ < 0) return out;
    const int n = itemCount();
    // The card ends when the last item's exit is over. With 3 items at normal speed, that is
    // elapsed > 0.27 + stay_ + 0.5.
    if (elapsed_ > float(n) * (fastExit_ ? kFastStagger : kStagger) + stay_ + (fastExit_ ? kFastFade : kFade)) {
        elapsed_ = -1;
        // releasePrevious is set only when the ending card has coverKind_ 2, the kind onChange
        // gives a shown card that had a cover.
        releasePrevious = coverKind_ == 2;
        return out;
    }

    // Stagger indices in stacking order.
    const std::string sub = subtitle();
    // The cover, if present, enters first, then title, artist, subtitle and wish. That is at most
    // five indices, which is why motions has five slots.
    int k = 0;
    const int coverK = coverKind_ != 0 ? k++ : -1;
    const int titleK = k++;
    const int artistK = snapshot_.artist.empty() ? -1 : k++;
    const int subtitleK = sub.empty() ? -1 : k++;
    const int wishK = wish_.empty() ? -1 : k++;
    ItemMotion motions[5];
    for (int i = 0; i < k; ++i) {
        motions[i] = motion(elapsed_, stay_, i, fastExit_);
        out.maxAlpha = std::max(out.maxAlpha, motions[i].alpha);
    }
    // A card whose items are all at alpha 0.01 or less produces no geometry and stays invisible.
    if (out.maxAlpha <= 0.01f) return out;
    out.visible = true;

    // Geometry.
    const float s = frame.scale;
    // kp shrinks the card for short frames. At scale 1, a height of 630 gives 0.7 and 1080 clamps
    // to 1.0. e is the resulting unit.
    const float kp = std::clamp(frame.height / (900 * s), 0.7f, 1.0f);
    const float e = s * kp;
    const float m = 32 * s;
    // The bottom row sits a margin above the frame edge, and above the media bar when it reserves
    // space. A negative reserve is ignored.
    const float bottom = frame.height - m - std::max(0.0f, frame.mediaBarReserved);
    const float c = 150 * e;
    const float r = std::min(820 * s, 0.7f * frame.width);
    // The card is at most 820·s wide, and never wider than 70% of the frame.
    const float base = kp * frame.interfaceFontSize;
    const float g = frame.globalAlpha;

    // The backdrop reaches 50e above the cover's top and 28e below the bottom row.
    out.backdrop = {0, bottom - c - 50 * e, r, bottom + 28 * e};
    out.backdropAlpha = 0.6f * out.maxAlpha * g;

    if (coverK >= 0 && frame.coverAvailable && motions[coverK].alpha > 0.01f) {
        const float a = motions[coverK].alpha * g;
        const float dy = motions[coverK].offset * 36 * e;
        out.drawCover = true;
        out.coverKind = coverKind_;
        out.cover = {m, bottom - c + dy, m + c, bottom + dy};
        out.coverShadow = {out.cover.x0 + 5 * e, out.cover.y0 + 8 * e, out.cover.x1 + 5 * e, out.cover.y1 + 8 * e};
        // The texture is cropped to a centred square. An aspect of 2 uses u 0.25..0.75, and 0.5
        // uses v 0.25..0.75. An aspect that is 0 or unknown counts as square.
        const float aspect = frame.coverAspect > 0 ? frame.coverAspect : 1;
        if (aspect > 1) {
            out.u0 = 0.5f - 0.5f / aspect;
            out.u1 = 0.5f + 0.5f / aspect;
        } else if (aspect < 1) {
            out.v0 = 0.5f - aspect / 2;
            out.v1 = 0.5f + aspect / 2;
        }
        out.coverRounding = 12 * e;
        out.coverAlpha = a;
        out.coverShadowAlpha = 0.45f * a;
        out.coverOutlineAlpha = 0.12f * a;
    }

    // Text starts to the right of the cover whenever the card has a cover kind, even if the cover
    // is not drawn this frame.
    const float x = m + (coverKind_ != 0 ? 22 * e + c : 0);
    const float available = r - (x - m) - m;
    // The text is shortened by fitText to maxWidth, measured with the title font for the title
    // when one is given. The shadow offset is 5% of the font size, at least 1. The returned
    // reference points into out.texts and lasts only until the next push.
    auto addText = [&](CardText::Role role, std::string_view text, float size, float y, OverlayColor color, float alpha,
                       float maxWidth) {
        CardText item;
        item.role = role;
        const TextMeasure& measure = role == CardText::Title && frame.measureTitle ? frame.measureTitle : frame.measure;
        item.text = fitText(text, maxWidth, size, measure);
        item.x = x;
        item.y = y;
        item.fontSize = size;
        item.color = withAlpha(color, alpha);
        const float d = std::max(1.0f, 0.05f * size);
        item.shadowDx = d;
        item.shadowDy = 1.3f * d;
        item.shadowAlpha = 0.5f * alpha;
        out.texts.push_back(std::move(item));
        return out.texts.back().text;
    };

    // Rows are stacked from the bottom upwards: the wish pill, then subtitle, artist and title.
    // Each row moves y up before the next one is placed.
    float y = bottom;  // rows from the bottom upwards
    if (wishK >= 0) {
        const ItemMotion& mo = motions[wishK];
        const float a = mo.alpha * g;
        const float dy = mo.offset * 36 * e;
        const float font = 1.15f * base;
        const float pillHeight = 12 * e + font;
        const float iconWidth = 0.8f * font;
        const float pad = 14 * e;
        const std::string line = fillPattern(frame.wishPattern, wish_, 159);
        const float top = y - pillHeight + dy;
        const float textX = x + pad + iconWidth + 6 * e;
        const std::string& shown = addText(CardText::Wish, line, font, top + (pillHeight - font) / 2, kTitleColor, a,
                                           available - 2 * pad - iconWidth - 6 * e);
        // The wish text starts after the icon and its 6e gap, not at the column start.
        out.texts.back().x = textX;
        out.drawPill = true;
        // The pill's width follows the text as shown, after shortening, plus the padding.
        out.pill = {x, top, textX + frame.measure(shown, font) + pad, top + pillHeight};
        out.pillFill = withAlpha(kPillColor, 0.22f * a);
        out.pillOutline = withAlpha(kPillColor, 0.45f * a);
        out.icon = withAlpha(kPillColor, a);
        out.iconX = x + pad + iconWidth / 2;
        out.iconY = top + pillHeight / 2;
        out.iconSize = iconWidth;
        y -= pillHeight + 12 * e;
    }
    if (subtitleK >= 0) {
        const ItemMotion& mo = motions[subtitleK];
        const float font = 1.2f * base;
        // y moves up by 1.25 font sizes, so it becomes the top of this row.
        y -= 1.25f * font;
        addText(CardText::Subtitle, sub, font, y + mo.offset * 36 * e, kSubtitleColor, 0.85f * mo.alpha * g, available);
    }
    if (artistK >= 0) {
        const ItemMotion& mo = motions[artistK];
        const float font = 1.6f * base;
        y -= 1.3f * font;
        addText(CardText::Artist, snapshot_.artist, font, y + mo.offset * 36 * e, kArtistColor, mo.alpha * g,
                available);
    }
    {
        const ItemMotion& mo = motions[titleK];
        const float font = 2.7f * base;
        // The title's top is 1.15 font sizes above the row above it. The accent bar sits 9e to 12e
        // above that top. It grows from 0 to 84e with entry progress and does not shrink on exit.
        const float top = y - 1.15f * font + mo.offset * 36 * e;
        addText(CardText::Title, snapshot_.title, font, top, kTitleColor, mo.alpha * g, available);
        out.accent = {x, top - 12 * e, x + 84 * e * mo.progress, top - 9 * e};
        out.accentAlpha = mo.alpha * g;
    }
    return out;
}

// The built-in light effects as pure code: virtual LEDs and directions, afterglow, the drop flash,
// the palette's role, Auto's section choice and blending, and non-finite input.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "LightTestFrames.h"
#include "light/LightEffects.h"

using namespace light;

namespace {

// One frame at 60 frames per second, used as the time step wherever a test advances exactly one
// frame.
constexpr float kFrame = 1.0f / 60.0f;

// Builds parameters at full brightness so output bytes are not scaled down; the effect is stored
// as its int value and every other field keeps the EffectParams default.
EffectParams paramsFor(LightEffect effect, int direction = 0) {
    EffectParams p;
    p.effect = int(effect);
    p.direction = direction;
    p.brightness = 1.0f;
    return p;
}

// A count of zero must empty the output, and a single LED rendered from the middle must still form
// exactly one virtual LED with one colour in the state.
TEST(LightEffects, NoLedsGiveNothingAndOneLedFromTheMiddleIsOneVirtualLed) {
    EffectState state;
    TestFrame f;
    std::vector<uint8_t> rgb(7, 1);
    // The buffer starts with seven bytes of 1, so an empty result shows that renderEffects resizes
    // the output rather than leaving stale bytes or appending.
    renderEffects(state, f.get(), testPalette(), 0, paramsFor(LightEffect::Pulse, 2), kFrame, rgb);
    EXPECT_TRUE(rgb.empty());

    // The same state is reused after the zero-LED frame, so the state must grow back to one
    // colour.
    renderEffects(state, f.get(), testPalette(), 1, paramsFor(LightEffect::Pulse, 2), kFrame, rgb);
    EXPECT_EQ(virtualLedCount(1, 2), 1);
    EXPECT_EQ(state.colors.size(), 1u);
    ASSERT_EQ(rgb.size(), 3u);
    EXPECT_GT(rgb[0] + rgb[1] + rgb[2], 0);  // Puls never goes fully dark
}

TEST(LightEffects, DirectionsMapPhysicalToVirtualLeds) {
    struct Case {
        int direction, ledCount, index, expected;
    };
    // From the middle with 10 LEDs, LEDs 4 and 5 both become virtual LED 0 and the ends become 4;
    // with 11 LEDs only LED 5 is virtual 0. From both ends, LEDs 0 and 9 are virtual 0 and LEDs 4
    // and 5 meet at 4.
    const Case cases[] = {
        {0, 10, 0, 0}, {0, 10, 9, 9},                                 // from the start
        {1, 10, 0, 9}, {1, 10, 9, 0},                                 // from the end
        {2, 10, 4, 0}, {2, 10, 5, 0}, {2, 10, 0, 4},  {2, 10, 9, 4},  // from the middle
        {2, 11, 5, 0}, {2, 11, 0, 5}, {2, 11, 10, 5},                 // odd count: a single middle LED
        {3, 10, 0, 0}, {3, 10, 9, 0}, {3, 10, 4, 4},  {3, 10, 5, 4},  // from both ends
    };
    for (const Case& c : cases)
        EXPECT_EQ(virtualIndex(c.index, c.ledCount, c.direction), c.expected)
            << "direction " << c.direction << " N " << c.ledCount << " LED " << c.index;
    // Directions 2 and 3 halve the count and round up (10 gives 5, 11 gives 6), while direction 1
    // keeps the full count.
    EXPECT_EQ(virtualLedCount(10, 2), 5);
    EXPECT_EQ(virtualLedCount(11, 3), 6);
    EXPECT_EQ(virtualLedCount(10, 1), 10);

    // Rendered from the middle with a rising spectrum: the mirrored LEDs carry the same bytes and
    // the middle differs from the ends.
    EffectState state;
    TestFrame f;
    // Bands rise evenly from 0 to 1, so each virtual LED sees a different value; with 32 bands the
    // last one is 31/31 = 1.
    for (size_t i = 0; i < f.bands.size(); ++i) f.bands[i] = float(i) / float(f.bands.size() - 1);
    std::vector<uint8_t> rgb;
    renderEffects(state, f.get(), testPalette(), 10, paramsFor(LightEffect::Spectrum, 2), kFrame, rgb);
    ASSERT_EQ(rgb.size(), 30u);
    for (int c = 0; c < 3; ++c) {
        // LEDs 4 and 5 both show virtual LED 0 and LEDs 0 and 9 both show virtual LED 4, so each
        // pair must carry identical bytes.
        EXPECT_EQ(rgb[4 * 3 + c], rgb[5 * 3 + c]);
        EXPECT_EQ(rgb[0 * 3 + c], rgb[9 * 3 + c]);
    }
    // Bytes 12 to 14 belong to LED 4, the middle, and bytes 0 to 2 to LED 0, an end.
    EXPECT_NE(std::vector<uint8_t>(rgb.begin() + 12, rgb.begin() + 15),
              std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3));
}

TEST(LightEffects, AfterglowDecaysWithTheTrailSetting) {
    for (const float trail : {1.0f, 0.0f}) {
        EffectState state;
        TestFrame f;
        EffectParams p = paramsFor(LightEffect::Spectrum);
        p.trail = trail;
        std::vector<uint8_t> rgb;
        std::fill(f.bands.begin(), f.bands.end(), 1.0f);
        // With every band at 1 and a step of 0.1 s, value 3 reaches exactly 1 after one frame,
        // which gives a known start for the decay.
        renderEffects(state, f.get(), testPalette(), 20, p, 0.1f, rgb);
        EXPECT_FLOAT_EQ(state.values[3], 1.0f);
        std::fill(f.bands.begin(), f.bands.end(), 0.0f);
        renderEffects(state, f.get(), testPalette(), 20, p, 0.1f, rgb);
        // With the bands dropped to 0, the value decays by exp(-rate × dt): rate 1.28 per second
        // at trail 1 and 16 at trail 0, so after 0.1 s it is about 0.88 or 0.20.
        const float expected = trail == 1.0f ? std::exp(-1.28f * 0.1f) : std::exp(-16.0f * 0.1f);
        EXPECT_NEAR(state.values[3], expected, 1e-5f) << "trail " << trail;
    }
}

TEST(LightEffects, DropFlashTurnsTheStripNearlyWhiteAndFades) {
    // A black palette leaves the flash as the only possible source of light.
    const PaletteColors black{};
    EffectParams p = paramsFor(LightEffect::Spectrum);
    p.dropFlash = true;
    EffectState state;
    TestFrame f;
    std::vector<uint8_t> rgb;
    // No drop yet: 12 LEDs × 3 bytes stay zero.
    renderEffects(state, f.get(), black, 12, p, kFrame, rgb);
    EXPECT_EQ(rgb, std::vector<uint8_t>(36, 0));

    f.frame.drop = true;
    renderEffects(state, f.get(), black, 12, p, kFrame, rgb);
    // The drop sets the flash and it already decays within the same frame at 7 per second:
    // exp(-7/60) ≈ 0.89.
    EXPECT_NEAR(state.flash, std::exp(-7.0f * kFrame), 1e-6f);
    for (uint8_t byte : rgb) {
        EXPECT_EQ(byte, rgb[0]);  // white: every channel of every LED alike
        // Even at about 0.89 the flash must still give at least 190 in every channel.
        EXPECT_GE(byte, 190);
    }
    f.frame.drop = false;
    const uint8_t first = rgb[0];
    renderEffects(state, f.get(), black, 12, p, kFrame, rgb);
    // One more frame without a drop decays again, so after two frames the flash is exp(-14/60) ≈
    // 0.79.
    EXPECT_NEAR(state.flash, std::exp(-14.0f * kFrame), 1e-6f);
    EXPECT_LT(rgb[0], first);

    // An impact counts as a hit too; without the option nothing flashes.
    EffectState plain;
    // A fresh state with the option off and an impact of 0.8 must keep the flash at exactly 0 and
    // the strip black.
    p.dropFlash = false;
    f.frame.section.impactNow = 0.8f;
    renderEffects(plain, f.get(), black, 12, p, kFrame, rgb);
    EXPECT_EQ(plain.flash, 0.0f);
    EXPECT_EQ(rgb, std::vector<uint8_t>(36, 0));
}

// Runs an effect for a second of the same music with two palettes from the same start.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> withTwoPalettes(LightEffect effect) {
    // Two separate states receive identical frames, so any difference in the bytes can only come
    // from the palette.
    EffectState a, b;
    TestFrame f;
    std::vector<uint8_t> rgbA, rgbB;
    std::vector<uint8_t> allA, allB;
    for (int frame = 0; frame < 60; ++frame) {
        // Bands follow a sine that shifts with both band index and frame, so they stay within 0.1
        // to 0.9 and keep moving.
        for (size_t i = 0; i < f.bands.size(); ++i) f.bands[i] = 0.5f + 0.4f * std::sin(float(i + frame) * 0.3f);
        f.frame.level = 0.6f;
        f.frame.bass = 0.7f;
        f.frame.highs = 0.5f;
        // A beat every 15th frame gives four beats in the second, the first at frame 0.
        f.frame.beat = frame % 15 == 0;
        f.frame.beatPulse = f.frame.beat ? 1.0f : 0.3f;
        renderEffects(a, f.get(), testPalette(), 30, paramsFor(effect), kFrame, rgbA);
        renderEffects(b, f.get(), otherPalette(), 30, paramsFor(effect), kFrame, rgbB);
        // Every frame's output is appended, so the comparison covers 60 frames × 30 LEDs × 3 bytes
        // = 5400 bytes.
        allA.insert(allA.end(), rgbA.begin(), rgbA.end());
        allB.insert(allB.end(), rgbB.begin(), rgbB.end());
    }
    return {allA, allB};
}

TEST(LightEffects, FireIgnoresThePaletteAndEveryOtherEffectFollowsIt) {
    const auto [fireA, fireB] = withTwoPalettes(LightEffect::Fire);
    EXPECT_EQ(fireA, fireB);
    size_t lit = 0;
    for (uint8_t byte : fireA) lit += byte > 0;
    // More than a tenth of the bytes must be lit, so the equality is not just two dark strips.
    EXPECT_GT(lit, fireA.size() / 10);  // and it burns
    // Every other effect, Auto included, must produce different bytes for the two palettes.
    for (LightEffect effect : {LightEffect::Spectrum, LightEffect::Pulse, LightEffect::Wave, LightEffect::Level,
                               LightEffect::Glitter, LightEffect::Comet, LightEffect::Breathe, LightEffect::Auto}) {
        const auto [a, b] = withTwoPalettes(effect);
        EXPECT_NE(a, b) << "effect " << int(effect);
    }
}

TEST(LightEffects, AWaveTravelsOutwardAtItsSpeed) {
    EffectState state;
    TestFrame f;
    std::vector<uint8_t> rgb;
    f.frame.beat = true;
    // A step of 0 places the beat's crest at wave[0] without moving it.
    renderEffects(state, f.get(), testPalette(), 100, paramsFor(LightEffect::Wave), 0.0f, rgb);
    EXPECT_EQ(state.wave[0], 1.0f);
    f.frame.beat = false;
    // Four steps of 0.125 s advance the wave by half a second in total.
    for (int i = 0; i < 4; ++i)
        renderEffects(state, f.get(), testPalette(), 100, paramsFor(LightEffect::Wave), 0.125f, rgb);
    // 100 LEDs × 1.6 per second × 0.5 s.
    const auto crest = std::max_element(state.wave.begin(), state.wave.end()) - state.wave.begin();
    // The crest index is exactly 100 × 1.6 × 0.5 = 80.
    EXPECT_EQ(crest, 80);
}

TEST(LightEffects, BreathingFollowsTheTempoWithinItsLimits) {
    struct Case {
        float bpm, period;
    };
    // Each case pairs a tempo with the breathing period in seconds: 120 bpm gives 4, 48 gives 10
    // and 200 gives 3, while 0, a negative tempo, 30, 40 and NaN give 6.
    for (const Case c : {Case{0, 6}, Case{-20, 6}, Case{40, 6}, Case{120, 4}, Case{48, 10}, Case{30, 6}, Case{200, 3},
                         Case{std::numeric_limits<float>::quiet_NaN(), 6}}) {
        EffectState state;
        TestFrame f;
        f.frame.bpm = c.bpm;
        std::vector<uint8_t> rgb;
        for (int i = 0; i < 10; ++i)
            renderEffects(state, f.get(), testPalette(), 8, paramsFor(LightEffect::Breathe), 0.1f, rgb);
        // Ten steps of 0.1 s make one second, so the phase should equal 1/period; with every
        // period at least 3 s, it has not wrapped.
        EXPECT_NEAR(state.breathPhase, 1.0f / c.period, 1e-4f) << "bpm " << c.bpm;
    }
}

TEST(LightEffects, CometsStartOnBeatsAtMostEightAtOnce) {
    EffectState state;
    TestFrame f;
    f.frame.beat = true;
    f.frame.bass = 1.0f;
    std::vector<uint8_t> rgb;
    // Twelve beat frames with a step of 0 start comets that cannot move, so the count must stop at
    // eight.
    for (int i = 0; i < 12; ++i)
        renderEffects(state, f.get(), testPalette(), 1000, paramsFor(LightEffect::Comet), 0.0f, rgb);
    EXPECT_EQ(state.cometCount, 8);
    // The hue advances 0.31 per started comet and wraps at 1: 8 × 0.31 = 2.48 becomes 0.48, so
    // only eight comets moved the hue.
    EXPECT_NEAR(state.cometHue, std::fmod(8 * 0.31f, 1.0f), 1e-5f);
    // They fly off the end and are removed.
    f.frame.beat = false;
    // Forty steps of 0.1 s give four seconds without beats, enough for every comet to leave the
    // 1000 LEDs and be removed.
    for (int i = 0; i < 40; ++i)
        renderEffects(state, f.get(), testPalette(), 1000, paramsFor(LightEffect::Comet), 0.1f, rgb);
    EXPECT_EQ(state.cometCount, 0);
}

TEST(LightEffects, AutoFollowsTheSections) {
    EffectState state;
    TestFrame f;
    std::vector<uint8_t> rgb;
    // Sets the section and whether music is active, renders one Auto frame with the shared state,
    // and returns the effect Auto chose.
    auto run = [&](SectionState section, bool active = true) {
        f.frame.section.section = section;
        f.frame.section.active = active;
        renderEffects(state, f.get(), testPalette(), 30, paramsFor(LightEffect::Auto), kFrame, rgb);
        return LightEffect(state.autoEffect);
    };
    EXPECT_EQ(run(SectionState::Quiet), LightEffect::Breathe);
    EXPECT_EQ(run(SectionState::Groove), LightEffect::Comet);  // the first Groove
    EXPECT_EQ(run(SectionState::Groove), LightEffect::Comet);  // stays while the section lasts
    EXPECT_EQ(run(SectionState::BuildUp), LightEffect::Auto);  // the fill-up
    EXPECT_EQ(run(SectionState::Drop), LightEffect::Wave);
    EXPECT_EQ(run(SectionState::Peak), LightEffect::Wave);
    // Successive Groove sections give Comet, Glitter, Spectrum and then Comet again, each time one
    // other section came between them.
    EXPECT_EQ(run(SectionState::Groove), LightEffect::Glitter);
    EXPECT_EQ(run(SectionState::Outro), LightEffect::Pulse);
    EXPECT_EQ(run(SectionState::Groove), LightEffect::Spectrum);
    EXPECT_EQ(run(SectionState::Groove, false), LightEffect::Breathe);  // no music
    EXPECT_EQ(run(SectionState::Groove), LightEffect::Comet);
}

TEST(LightEffects, AutoJumpsOnAHitAndGlidesOtherwise) {
    EffectState state;
    TestFrame f;
    std::vector<uint8_t> rgb;
    f.frame.section.active = true;
    f.frame.section.section = SectionState::Drop;
    f.frame.beat = true;
    f.frame.drop = true;
    // A beat and a drop in the same frame set the pulse to 1 and make the colours jump to the
    // fresh ones with no glide.
    renderEffects(state, f.get(), testPalette(), 20, paramsFor(LightEffect::Auto), kFrame, rgb);
    EXPECT_EQ(state.autoPulse, 1.0f);
    for (size_t k = 0; k < state.colors.size(); ++k) EXPECT_EQ(state.colors[k], state.fresh[k]);
    // The pulse floor lifts every LED, also those the wave has not reached.
    const uint8_t lastLed = std::max({rgb[57], rgb[58], rgb[59]});
    EXPECT_GT(lastLed, 100);

    f.frame.beat = f.frame.drop = false;
    const std::vector<Color3> before = state.colors;
    renderEffects(state, f.get(), testPalette(), 20, paramsFor(LightEffect::Auto), 0.1f, rgb);
    // Without a hit, the pulse decays at 5 per second: exp(-5 × 0.1) = exp(-0.5).
    EXPECT_NEAR(state.autoPulse, std::exp(-0.5f), 1e-5f);
    // Colours glide at 2.5 per second, so after 0.1 s each covers 1 - exp(-0.25) ≈ 0.22 of its
    // distance to the fresh colour.
    const float glide = 1.0f - std::exp(-0.25f);
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_NEAR(state.colors[k].g, before[k].g + (state.fresh[k].g - before[k].g) * glide, 1e-5f) << k;
}

TEST(LightEffects, BuffersFollowTheCountAndDirectionWhileTheStateStays) {
    EffectState state;
    TestFrame f;
    std::vector<uint8_t> rgb;
    f.frame.beat = true;
    renderEffects(state, f.get(), testPalette(), 10, paramsFor(LightEffect::Comet), kFrame, rgb);
    // Buffers are sized by virtual LEDs: 10 from the start, but 5 once the same 10 LEDs are
    // rendered from both ends.
    EXPECT_EQ(state.sparkles.size(), 10u);
    renderEffects(state, f.get(), testPalette(), 10, paramsFor(LightEffect::Comet, 3), kFrame, rgb);
    EXPECT_EQ(state.sparkles.size(), 5u);
    // Forty LEDs from both ends give 20 values, while the output still has one RGB triple for each
    // of the 40 physical LEDs.
    renderEffects(state, f.get(), testPalette(), 40, paramsFor(LightEffect::Spectrum, 3), kFrame, rgb);
    EXPECT_EQ(state.values.size(), 20u);
    // Each of the two Comet frames had a beat and started one comet, and switching to Spectrum did
    // not clear them.
    EXPECT_EQ(state.cometCount, 2);  // comets survived the change of effect
    EXPECT_EQ(rgb.size(), 120u);
}

TEST(LightEffects, NonFiniteInputGivesFiniteState) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Every effect in each of the four directions runs twelve frames on a fresh state.
    for (int effect = 0; effect < kEffectCount; ++effect) {
        for (int direction = 0; direction < 4; ++direction) {
            EffectState state;
            TestFrame f;
            std::vector<uint8_t> rgb;
            for (int frame = 0; frame < 12; ++frame) {
                // Frames 2, 5, 8 and 11 get finite inputs, so the state must also recover from
                // non-finite frames.
                const bool broken = frame % 3 != 2;
                for (size_t i = 0; i < f.bands.size(); ++i) f.bands[i] = broken ? (i % 2 ? nan : inf) : 0.5f;
                f.frame.level = broken ? nan : 0.5f;
                f.frame.bass = broken ? inf : 0.5f;
                f.frame.highs = broken ? -inf : 0.5f;
                f.frame.beatPulse = broken ? nan : 0.2f;
                f.frame.bpm = broken ? inf : 120.0f;
                f.frame.dynamics = nan;
                f.frame.beat = frame % 2 == 0;
                // A drop only at frame 4 sends the flash through the broken inputs as well.
                f.frame.drop = frame == 4;
                f.frame.section.highOnsets = inf;
                f.frame.section.buildUp = nan;
                f.frame.section.breath = -inf;
                f.frame.section.impactNow = broken ? nan : 0.0f;
                f.frame.section.active = true;
                f.frame.section.section = SectionState(frame % 6);
                EffectParams p = paramsFor(LightEffect(effect), direction);
                // The parameters are broken one at a time: speed is infinite at frame 1, trail NaN
                // at frame 2 and brightness NaN at frame 3, and the step is NaN, infinite or 1e30
                // at frames 5 to 7.
                p.speed = frame == 1 ? inf : 1.0f;
                p.trail = frame == 2 ? nan : 0.5f;
                p.brightness = frame == 3 ? nan : 0.8f;
                p.dropFlash = true;
                const float dt = frame == 5 ? nan : frame == 6 ? inf : frame == 7 ? 1e30f : kFrame;
                renderEffects(state, f.get(), testPalette(), 37, p, dt, rgb);
                // Whatever the input, the output size must stay at one RGB triple per physical
                // LED.
                ASSERT_EQ(rgb.size(), 37u * 3);
            }
            auto finite = [](const Color3& c) {
                return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
            };
            for (const Color3& c : state.colors) EXPECT_TRUE(finite(c)) << effect;
            for (const Color3& c : state.sparkles) EXPECT_TRUE(finite(c)) << effect;
            for (float v : state.values) EXPECT_TRUE(std::isfinite(v)) << effect;
            for (float v : state.heat) EXPECT_TRUE(std::isfinite(v)) << effect;
            for (float v : state.wave) EXPECT_TRUE(std::isfinite(v)) << effect;
            EXPECT_TRUE(std::isfinite(state.phase) && std::isfinite(state.level) && std::isfinite(state.peak) &&
                        std::isfinite(state.flash) && std::isfinite(state.breathPhase) &&
                        std::isfinite(state.waveSteps) && std::isfinite(state.fireSteps))
                << effect;
        }
    }
}

TEST(LightColors, HelpersFollowTheirDefinitions) {
    // The next three values are pinned exactly, so any change to the generator's default seed or
    // its shifts fails here.
    Xorshift32 random;
    EXPECT_EQ(random.next(), 0x510c4619u);  // from the seed 9E3779B9
    EXPECT_EQ(random.next(), 0xe02e553eu);
    // unit takes the top 24 bits of the third output and divides them by 2^24, which gives a value
    // in [0, 1).
    EXPECT_FLOAT_EQ(random.unit(), float(0x7bb98f3au >> 8) / 16777216.0f);

    const PaletteColors p = testPalette();
    // The three palette stops sit at 0, 0.5 and 1, and positions above 1 clamp to the last stop.
    EXPECT_EQ(paletteAt(p, 0.0f), p[0]);
    EXPECT_EQ(paletteAt(p, 0.5f), p[1]);
    EXPECT_EQ(paletteAt(p, 1.0f), p[2]);
    EXPECT_EQ(paletteAt(p, 7.0f), p[2]);
    // Saturation: grey stays grey, a pale colour gets deeper, black stays black.
    EXPECT_EQ(saturateColor({0.5f, 0.5f, 0.5f}), (Color3{0.5f, 0.5f, 0.5f}));
    const Color3 pale = saturateColor({0.8f, 0.4f, 0.4f});
    EXPECT_FLOAT_EQ(pale.r, 0.8f);
    // The strongest channel keeps 0.8 while the weaker ones drop from 0.4 to about 0.315.
    EXPECT_NEAR(pale.g, (0.4f - 0.14f) / (0.8f - 0.14f) * 0.8f, 1e-6f);
    EXPECT_EQ(saturateColor({}), Color3{});
    // Gamma 2.2 bytes.
    EXPECT_EQ(gammaByte(0.0f), 0);
    EXPECT_EQ(gammaByte(1.0f), 255);
    EXPECT_EQ(gammaByte(0.5f), 55);  // 0.5^2.2 × 255 = 55.498
    // NaN gives 0 and values above 1 clamp to 255.
    EXPECT_EQ(gammaByte(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(gammaByte(9.0f), 255);

    // Colour sources.
    const PaletteColors cover = otherPalette();
    // Visualisation keeps the given palette, and Cover uses the cover palette but falls back to
    // the given one when the pointer is null.
    EXPECT_EQ(lightPalette(ColorSource::Visualisation, p, &cover, {}), p);
    EXPECT_EQ(lightPalette(ColorSource::Cover, p, &cover, {}), cover);
    EXPECT_EQ(lightPalette(ColorSource::Cover, p, nullptr, {}), p);
    // Fixed builds three stops from one colour: the middle stop is the colour itself, the first is
    // scaled to 0.55 of it, and the last fits 0.8 × c + 0.2 (0.5 becomes 0.6, 0 becomes 0.2).
    const PaletteColors fixed = lightPalette(ColorSource::Fixed, p, &cover, {1.0f, 0.5f, 0.0f});
    EXPECT_FLOAT_EQ(fixed[0].r, 0.55f);
    EXPECT_FLOAT_EQ(fixed[0].g, 0.275f);
    EXPECT_EQ(fixed[1], (Color3{1.0f, 0.5f, 0.0f}));
    EXPECT_FLOAT_EQ(fixed[2].r, 1.0f);
    EXPECT_FLOAT_EQ(fixed[2].g, 0.6f);
    EXPECT_FLOAT_EQ(fixed[2].b, 0.2f);
}

}  // namespace

// The mode and category tables and the navigation over them.
#include "render/ModeRegistry.h"

#include <algorithm>
#include <cstdio>

namespace {

// In menu order; names and descriptions are the German texts of the menu.
constexpr ModeInfo kModes[kModeCount] = {
    {0, 0, "Neon-Spektrum", "Balken mit Spiegelung", 0.6f, true, nullptr, ModeMood::Powerful},
    {1, 0, "Lumo", "Leuchtender Ring", 0.8f, true, "shaders/lumo.frag", ModeMood::Medium},
    {2, 0, "Welle", "Oszilloskop", 0.35f, true, nullptr, ModeMood::Medium},
    {39, 0, "Oszilloskop-Kunst", "Links ist X, rechts ist Y – Bilder aus Ton", 0.75f, false, nullptr, ModeMood::Medium},
    {31, 1, "Metamorphose", "Eine Million Lichtpunkte formen Figuren", 0.3f, false, nullptr, ModeMood::Powerful},
    {7, 1, "Strömung", "Partikel wie Tinte", 1.0f, false, nullptr, ModeMood::Calm},
    {8, 1, "Feuerwerk", "Explosionen im Takt", 0.8f, false, nullptr, ModeMood::Powerful},
    {10, 1, "Pulsar", "Partikel an Federn", 0.7f, true, nullptr, ModeMood::Medium},
    {22, 1, "Schwarm", "Glühwürmchen wie Stare", 0.7f, false, nullptr, ModeMood::Calm},
    {33, 1, "Rauschkugel", "Ein Kraftfeld aus Rauschen formt die Kugel", 0.25f, false, nullptr, ModeMood::Medium},
    {5, 2, "Galaxie", "Sterne im Takt", 1.0f, false, nullptr, ModeMood::Calm},
    {20, 2, "Singularität", "Schwarzes Loch mit Lichtablenkung", 0.0f, false, nullptr, ModeMood::Medium},
    {23, 2, "Wirbel", "Strudel aus Licht", 0.6f, false, nullptr, ModeMood::Medium},
    {24, 2, "Gammablitz", "Ein Stern schießt Strahlen", 0.5f, true, nullptr, ModeMood::Powerful},
    {25, 2, "Sternschnuppen", "Meteorschauer im Takt", 0.6f, false, nullptr, ModeMood::Medium},
    {36, 2, "Planetarium", "Sternbilder leuchten mit der Musik", 0.0f, false, "shaders/planetarium.frag",
     ModeMood::Calm},
    {3, 3, "Horizont", "Synthwave-Landschaft", 0.0f, false, nullptr, ModeMood::Powerful},
    {4, 3, "Tunnel", "Flug durch eine Röhre aus Licht", 0.25f, true, nullptr, ModeMood::Powerful},
    {11, 3, "Voxel-Flug", "Durch die Schlucht", 0.0f, false, nullptr, ModeMood::Powerful},
    {45, 3, "Wolkenflug", "Durch die Wolken in den Sonnenaufgang", 0.0f, false, "shaders/clouds.frag",
     ModeMood::Powerful},
    {48, 3, "Terrain", "Das Spektrum als wandernde Landschaft – mit dem Cover darauf", 0.0f, true, nullptr,
     ModeMood::Medium},
    {19, 4, "Polarlicht", "Leuchtende Vorhänge am Himmel", 0.0f, false, "shaders/aurora.frag", ModeMood::Calm},
    {21, 4, "Wasser", "Ozean im Abendlicht", 0.0f, false, "shaders/water.frag", ModeMood::Calm},
    {35, 4, "Kymatik", "Schockwellen in glühender Flüssigkeit", 0.0f, false, nullptr, ModeMood::Powerful},
    {29, 4, "Medusa", "Leuchtende Quallen", 0.0f, false, nullptr, ModeMood::Calm},
    {38, 4, "Tintentropfen", "Kicks schießen Farbe ins Wasser", 0.0f, false, nullptr, ModeMood::Calm},
    {41, 4, "Schleimpilz", "Eine Million Zellen bauen leuchtende Netze", 0.0f, false, nullptr, ModeMood::Medium},
    {42, 4, "Turing-Muster", "Korallen und Fellmuster wachsen mit der Musik", 0.0f, false, nullptr, ModeMood::Calm},
    {47, 4, "Sonnenblume", "Tausende Samen, jeder hört auf seinen Ton", 0.3f, false, nullptr, ModeMood::Calm},
    {49, 4, "Regenteich", "Tropfen im Takt, das Cover schimmert vom Grund", 0.0f, false, nullptr, ModeMood::Calm},
    {50, 4, "Lagerfeuer", "Ein Feuer im nächtlichen Wald, das mit der Musik atmet", 0.0f, false,
     "shaders/campfire.frag", ModeMood::Calm},
    {51, 4, "Lichtblüte", "Blüte aus Licht – ein Aufbau schließt sie, der Drop reißt sie auf", 0.0f, false, nullptr,
     ModeMood::Calm},
    {30, 5, "Fluid", "Echte Strömungssimulation", 0.0f, false, nullptr, ModeMood::Medium},
    {17, 5, "Plasma", "Fließende Farbfelder", 0.3f, false, "shaders/plasma.frag", ModeMood::Calm},
    {6, 5, "Nebel", "Fließende Farben", 0.5f, true, "shaders/nebula.frag", ModeMood::Calm},
    {9, 5, "Attraktor", "Chaos in 3D", 0.6f, false, nullptr, ModeMood::Medium},
    {26, 5, "Hopf-Faserung", "Verkettete Ringe aus 4D", 0.5f, false, nullptr, ModeMood::Calm},
    {32, 5, "Bézier-Kurven", "Tanzende Kurven mit Nachbildern", 0.4f, false, nullptr, ModeMood::Medium},
    {27, 5, "Lichtbänder", "Seide, die sich erinnert", 0.6f, false, nullptr, ModeMood::Calm},
    {40, 5, "Ferrofluid", "Der Bass stellt die Stacheln auf", 0.0f, false, "shaders/ferrofluid.frag",
     ModeMood::Powerful},
    {46, 5, "Cover-Kaleidoskop", "Das Cover im Spiegelkabinett", 0.0f, false, "shaders/kaleidoscope.frag",
     ModeMood::Medium},
    {12, 6, "Mandelbulb", "Lebendes 3D-Fraktal", 0.0f, false, nullptr, ModeMood::Medium},
    {13, 6, "Quaternion-Julia", "Schnitt durch ein 4D-Fraktal", 0.0f, false, "shaders/julia4d.frag", ModeMood::Calm},
    {14, 6, "Menger-Flug", "Endlose Fraktal-Gänge", 0.0f, false, "shaders/menger_flight.frag", ModeMood::Powerful},
    {34, 6, "Mandelbox-Flug", "Der Bass faltet den Raum", 0.0f, false, "shaders/mandelbox_flight.frag",
     ModeMood::Powerful},
    {15, 6, "Apollonius-Höhlen", "Koralle aus Kugeln", 0.0f, false, "shaders/apollonian.frag", ModeMood::Calm},
    {16, 6, "Fraktal-Flamme", "Chaos-Spiel mit Partikeln", 0.85f, false, nullptr, ModeMood::Medium},
    {18, 7, "Jarvis", "Holografisches HUD", 0.4f, false, "shaders/jarvis.frag", ModeMood::Powerful},
    {28, 7, "Mäusekino", "Hi-Fi-Anzeige der 80er", 0.3f, false, "shaders/hifi.frag", ModeMood::Medium},
    {37, 7, "Lichtorgel 1975", "Spiegelkugel, Lichtkegel und LED-Tanzfläche", 0.0f, false, "shaders/disco.frag",
     ModeMood::Powerful},
    {43, 7, "Plasmakugel", "Blitze tasten im Takt nach dem Glas", 0.35f, false, "shaders/plasmaball.frag",
     ModeMood::Powerful},
    {44, 7, "Lavalampe", "Warmes Wachs steigt mit dem Bass", 0.0f, false, "shaders/lavalamp.frag", ModeMood::Calm},
};

// Each entry's id equals its position, and these are the category numbers 0..7 that the kModes
// records use.
constexpr ModeCategory kCategories[kCategoryCount] = {
    {0, "Spektrum"},     {1, "Partikel"},         {2, "Kosmos"},   {3, "Landschaften"},
    {4, "Natur & Meer"}, {5, "Mathe & Abstrakt"}, {6, "Fraktale"}, {7, "Sci-Fi & Retro"},
};

// These 19 ids are exactly the kModes records whose fragmentShader is not null; isFullScreenMode
// searches only this list, so keep the two in step when a mode gains or loses a shader.
constexpr int kFullScreenModes[] = {1, 6, 13, 14, 15, 17, 18, 19, 21, 28, 34, 36, 37, 40, 43, 44, 45, 46, 50};
// 49 of the 52 ids: 11, 31 and 33 are absent, so isModeBuilt returns false for Voxel-Flug,
// Metamorphose and Rauschkugel.
constexpr int kBuiltModes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 14, 15, 16, 17,
                               18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 34, 35, 36,
                               37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};

// Linear search over the 52 records for the menu position of the id. An unknown id falls back to
// position 0, so findMode then gives the first record and nextMode gives the second record's id,
// 1.
int menuIndex(int id) {
    for (int i = 0; i < kModeCount; ++i)
        if (kModes[i].id == id) return i;
    return 0;
}

// A linear scan; it can be constexpr because std::find is constexpr since C++20. The arrays
// convert to spans implicitly.
constexpr bool contains(std::span<const int> list, int id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// Both tables are static constants, so the returned spans stay valid for the whole program.
std::span<const ModeInfo> modeTable() {
    return kModes;
}
std::span<const ModeCategory> categoryTable() {
    return kCategories;
}

const ModeInfo& findMode(int id) {
    return kModes[menuIndex(id)];
}

// Finds the category's first record, then the first later record of another category. This is the
// whole category only because kModes keeps each category in one contiguous run. For an unknown
// category, first is the end pointer, so last equals first and the span is empty. Example:
// category 2 runs from Galaxie to Planetarium, six records.
std::span<const ModeInfo> modesOfCategory(int category) {
    const ModeInfo* first =
        std::find_if(std::begin(kModes), std::end(kModes), [&](const ModeInfo& m) { return m.category == category; });
    const ModeInfo* last =
        std::find_if(first, std::end(kModes), [&](const ModeInfo& m) { return m.category != category; });
    return {first, size_t(last - first)};
}

// Example: 44 (Lavalampe) is the last record, at position 51, so (51 + 1) % 52 wraps to position 0
// and gives id 0.
int nextMode(int id) {
    return kModes[(menuIndex(id) + 1) % kModeCount].id;
}
// Adds kModeCount − 1 instead of subtracting 1 so the value before % never goes negative: id 0 at
// position 0 gives (0 + 51) % 52 = 51, which is id 44.
int previousMode(int id) {
    return kModes[(menuIndex(id) + kModeCount - 1) % kModeCount].id;
}

int stepCategory(int id, int direction) {
    int category = findMode(id).category;
    // At most kCategoryCount steps, so the loop ends even if every category were empty; the id
    // then comes back unchanged.
    for (int step = 0; step < kCategoryCount; ++step) {
        // The inner % is negative for a negative step. Adding kCategoryCount and taking % again
        // brings it into 0..7: category 0 with direction −1 gives (−1 + 8) % 8 = 7.
        category = ((category + direction) % kCategoryCount + kCategoryCount) % kCategoryCount;
        const std::span<const ModeInfo> modes = modesOfCategory(category);
        // Lands on the category's first mode in menu order, not on the mode at the same place
        // within it.
        if (!modes.empty()) return modes.front().id;
    }
    return id;
}

bool isFullScreenMode(int id) {
    return contains(kFullScreenModes, id);
}
bool isModeBuilt(int id) {
    return contains(kBuiltModes, id);
}

std::array<char, 16> thumbnailName(int id) {
    std::array<char, 16> name{};
    // The clamp keeps the number to two digits. The longest name, "thumbs/99.jpg", is therefore 13
    // characters plus the terminator and fits the 16-byte array; id 7 gives "thumbs/07.jpg".
    std::snprintf(name.data(), name.size(), "thumbs/%02d.jpg", std::clamp(id, 0, 99));
    return name;
}

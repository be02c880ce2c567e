// Changes to the favourites and recent stations that the media controller makes: starting a
// station, merging an imported list, and checking an edited favourite before it is saved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "radio/Station.h"

// A station starts playing at `now` (seconds since 1970): every favourite with its url counts the
// start; the station moves to the front of the recent list (keeping the count it had there) with
// lastPlayed = now and, when it is no favourite, one more start; the list keeps 20 entries.
void notePlayed(StationLists& lists, const Station& station, double now);

// Appends each imported station whose url is not yet a favourite; one without a group gets
// `group`. Returns how many were added.
size_t mergeImported(StationLists& lists, const std::vector<Station>& imported, std::string_view group);

// Why an edited favourite cannot be saved (German), or the empty text. `originalUrl` is the url
// the favourite had before editing, empty for a new one.
std::string stationEditError(const std::vector<Station>& favourites, const Station& edited,
                             std::string_view originalUrl);

inline constexpr const char* kStationSchemeError = "Die Adresse muss mit http:// oder https:// beginnen.";
inline constexpr const char* kStationDuplicateError = "Diesen Sender gibt es schon in den Favoriten.";

// How guests are named and recognised: the cleaned display name, the guest id (the phone's own,
// or the client address) and the tag phones use to find their own wishes. Pure code.
#pragma once

#include <string>
#include <string_view>

// Invalid UTF-8, control characters and DEL dropped; at most 24 characters; leading blanks
// dropped, runs of blanks made one, trailing blanks removed.
std::string cleanGuestName(std::string_view name);

// `given` when it is 8 to 32 ASCII letters or digits, else the client address.
std::string guestIdFor(std::string_view given, std::string_view clientAddress);

// 32-bit FNV-1a of the id's bytes as eight lower-case hex digits.
std::string guestTag(std::string_view guestId);

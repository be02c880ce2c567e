// The text normaliser of the phone's library search: lower-case ASCII words separated by single
// blanks, blind to case, accents, umlauts, apostrophes and punctuation. Pure code.
#pragma once

#include <string>
#include <string_view>

// Variant 0 writes ä ö ü as a o u, variant 1 as ae oe ue; everything else is the same.
std::string foldSearchText(std::string_view utf8, int variant);

// The three forms a searchable field keeps: both variants and variant 0 without blanks.
struct FoldedField {
    std::string plain;    // variant 0
    std::string umlaut;   // variant 1
    std::string compact;  // variant 0 with every blank removed
};
FoldedField foldField(std::string_view utf8);

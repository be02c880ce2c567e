// The German–English pairs of every visible text, sorted by the German text in byte order. The table is
// generated at build time from src/ui/translations.tsv (see embed_translations.py).
#pragma once

#include <span>
#include <string_view>

struct TextPair {
    std::string_view german;
    std::string_view english;
};

std::span<const TextPair> translationTable();

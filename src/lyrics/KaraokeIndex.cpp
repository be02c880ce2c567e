// Reading and writing "karaoke.txt", and the rule that puts a track on the checker's list.
#include "lyrics/KaraokeIndex.h"

#include <charconv>

// Returns nullopt only when the header prefix is missing; a file with just the header gives an
// empty map. Every line is parsed on its own, so one bad line costs only its own entry.
std::optional<KaraokeIndex> parseKaraokeIndex(std::string_view text) {
    if (!text.starts_with(kKaraokeHeader)) return std::nullopt;
    KaraokeIndex index;
    size_t start = text.find('\n');
    // On each pass `start` holds the LF that ended the previous line, and ++start steps past it. A
    // final line without LF runs to the end, and `end` being npos then stops the loop. A trailing
    // LF leaves `start` at text.size(), so no empty line is read after it.
    while (start != std::string_view::npos && start < text.size()) {
        ++start;
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        const size_t tab3 = tab2 == std::string_view::npos ? tab2 : line.find('\t', tab2 + 1);
        // Lines with fewer than three TABs, including blank lines, are skipped. Example:
        // "S\t1\t120\t/m/a.flac" splits into "S", "1", "120" and "/m/a.flac".
        if (tab3 == std::string_view::npos) continue;
        const std::string_view synced = line.substr(0, tab1), online = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string_view when = line.substr(tab2 + 1, tab3 - tab2 - 1), path = line.substr(tab3 + 1);
        if ((synced != "S" && synced != "N") || (online != "1" && online != "0") || path.empty()) continue;
        KaraokeEntry entry{synced == "S", online == "1", 0};
        const auto [stop, error] = std::from_chars(when.data(), when.data() + when.size(), entry.checkedAt);
        // The seconds must be plain decimal digits that fill the whole field. "12x", "" and " 12"
        // are rejected, while "-5" is accepted because checkedAt is signed.
        if (error != std::errc() || stop != when.data() + when.size() || when.empty()) continue;
        // The end hint keeps inserts cheap when lines arrive in path order. If a path appears
        // twice, the later line overwrites the earlier one.
        index.insert_or_assign(index.end(), std::string(path), entry);
    }
    return index;
}

std::string formatKaraokeIndex(const KaraokeIndex& index) {
    std::string out(kKaraokeHeader);
    out += '\n';
    // The reserve is only a size hint; the output does not depend on it.
    out.reserve(out.size() + index.size() * 96);
    char number[24];
    for (const auto& [path, entry] : index) {
        if (path.find_first_of("\r\n") != std::string::npos) continue;
        out += entry.synced ? "S\t" : "N\t";
        out += entry.checkedOnline ? "1\t" : "0\t";
        // An int64_t needs at most 20 characters including the sign, so the 24-byte buffer always
        // fits it.
        const auto [end, error] = std::to_chars(number, number + sizeof number, entry.checkedAt);
        out.append(number, end);
        out += '\t';
        out += path;
        out += '\n';
    }
    return out;
}

// Example with online allowed: checkedOnline, checkedAt 100000, now 2800000 gives a gap of
// 2700000, over kRecheckSeconds, so true. With now 50000 the date lies ahead, also true. A synced
// entry, or any entry with online lookups disallowed, always gives false.
bool needsKaraokeCheck(const KaraokeEntry* entry, bool allowOnline, double now) {
    if (!entry) return true;
    if (entry->synced || !allowOnline) return false;
    const double when = double(entry->checkedAt);
    return !entry->checkedOnline || when > now || now - when > kRecheckSeconds;
}

// Video file names: the safe base name from the tags, the format suffix and the numbering.
#include "export/VideoName.h"

#include <algorithm>

namespace {

bool unsafeInFileName(unsigned char c) {
    return c < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
           c == '*';
}

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
size_t utf8CutLength(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

std::string videoBaseName(std::string_view artist, std::string_view title) {
    std::string name;
    if (!artist.empty()) name.append(artist).append(" - ");
    name.append(title);
    for (char& c : name)
        if (unsafeInFileName(static_cast<unsigned char>(c))) c = '_';
    name.resize(utf8CutLength(name, kMaxVideoBaseBytes));
    return name.empty() ? std::string("Pulsoria") : name;
}

const char* videoFormatSuffix(int format) {
    static constexpr const char* kSuffixes[] = {" (Quadrat)", " (Hochformat)", " (Querformat)"};
    return kSuffixes[std::clamp(format, 0, 2)];
}

std::filesystem::path VideoFileName::path() const {
    std::string file = stem;
    if (number > 1) file += " " + std::to_string(number);
    return folder / (file + ".mp4");
}

std::optional<VideoFileName> firstFreeVideoName(VideoFileName name,
                                                const std::function<bool(const std::filesystem::path&)>& taken) {
    for (name.number = std::max(name.number, 1); name.number <= kMaxVideoNumber; ++name.number)
        if (!taken(name.path())) return name;
    return std::nullopt;
}

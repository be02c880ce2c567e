// Frame and tag assembly of ID3v2.4.
#include "library/Id3Builder.h"

// Seven bits per byte with the top bit clear, so only values below 2^28 fit; 300 becomes 0, 0, 2,
// 44 (2 × 128 + 44).
void putSyncsafe32(char* out, uint32_t value) {
    out[0] = char((value >> 21) & 0x7F);
    out[1] = char((value >> 14) & 0x7F);
    out[2] = char((value >> 7) & 0x7F);
    out[3] = char(value & 0x7F);
}

std::string id3Frame(std::string_view id, std::string_view data, uint16_t flags) {
    std::string frame(10, '\0');
    frame.replace(0, 4, id.substr(0, 4));
    // The size counts the data only, not the ten-byte header.
    putSyncsafe32(frame.data() + 4, uint32_t(data.size()));
    frame[8] = char(flags >> 8);
    frame[9] = char(flags & 0xFF);
    frame.append(data);
    return frame;
}

std::string id3TextFrame(std::string_view id, std::string_view utf8) {
    std::string data(1, '\x03');
    data.append(utf8);
    return id3Frame(id, data);
}

std::string_view imageMime(std::string_view image) {
    // Only the first four bytes are checked; anything else, including bytes that are no image at
    // all, is labelled JPEG.
    return image.substr(0, 4) == "\x89PNG" ? "image/png" : "image/jpeg";
}

std::string id3PictureFrame(std::string_view image) {
    std::string data(1, '\0');  // Latin-1: the description is empty
    data.append(imageMime(image));
    data.push_back('\0');
    data.push_back('\x03');  // front cover
    data.push_back('\0');    // empty description
    data.append(image);
    return id3Frame("APIC", data);
}

std::string id3Tag(std::string_view frames, size_t padding) {
    std::string tag("ID3\x04\x00\x00", 6);
    tag.resize(10);
    // The tag size covers frames and padding but not its own ten-byte header.
    putSyncsafe32(tag.data() + 6, uint32_t(frames.size() + padding));
    tag.append(frames);
    tag.append(padding, '\0');
    return tag;
}

std::string numberPair(int32_t number, int32_t total) {
    // A number of zero or below gives empty text whatever the total.
    if (number <= 0) return {};
    std::string text = std::to_string(number);
    if (total > 0) text += "/" + std::to_string(total);
    return text;
}

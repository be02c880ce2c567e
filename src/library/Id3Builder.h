// Builds ID3v2.4 tags: text frames in UTF-8, front-cover pictures and frames copied from an older
// tag, behind one header with syncsafe sizes. The tag writer and the radio's song capture both
// make their tags here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One whole frame: id, syncsafe size, `flags`, then `data`.
std::string id3Frame(std::string_view id, std::string_view data, uint16_t flags = 0);
// A text frame (encoding 3, UTF-8, no terminator).
std::string id3TextFrame(std::string_view id, std::string_view utf8);
// An "APIC" front cover (type 3, empty description); PNG by its signature, else JPEG.
std::string id3PictureFrame(std::string_view image);
// "image/png" when the bytes start with the PNG signature, else "image/jpeg".
std::string_view imageMime(std::string_view image);
// Header (version 2.4.0, flags 0) + the frames + `padding` zero bytes.
std::string id3Tag(std::string_view frames, size_t padding);
// "n" or "n/m" (empty when n is 0; "/m" only when m > 0).
std::string numberPair(int32_t number, int32_t total);
void putSyncsafe32(char* out, uint32_t value);

// Integer readers shared by the tag parsers: big- and little-endian integers and ID3v2's
// syncsafe integers (seven bits a byte). Callers check that the bytes exist before reading.
#pragma once

#include <cstdint>

namespace tagbytes {

inline uint32_t u8(const char* p) {
    return uint8_t(*p);
}

inline uint16_t be16(const char* p) {
    return uint16_t(u8(p) << 8 | u8(p + 1));
}
inline uint32_t be24(const char* p) {
    return u8(p) << 16 | u8(p + 1) << 8 | u8(p + 2);
}
inline uint32_t be32(const char* p) {
    return u8(p) << 24 | u8(p + 1) << 16 | u8(p + 2) << 8 | u8(p + 3);
}
inline uint64_t be64(const char* p) {
    return uint64_t(be32(p)) << 32 | be32(p + 4);
}

inline uint16_t le16(const char* p) {
    return uint16_t(u8(p) | u8(p + 1) << 8);
}
inline uint32_t le32(const char* p) {
    return u8(p) | u8(p + 1) << 8 | u8(p + 2) << 16 | u8(p + 3) << 24;
}
inline uint64_t le64(const char* p) {
    return le32(p) | uint64_t(le32(p + 4)) << 32;
}

// 28 bits in four bytes whose top bits are clear (ID3v2 sizes); stray top bits are ignored.
inline uint32_t syncsafe32(const char* p) {
    return (u8(p) & 0x7F) << 21 | (u8(p + 1) & 0x7F) << 14 | (u8(p + 2) & 0x7F) << 7 | (u8(p + 3) & 0x7F);
}

}  // namespace tagbytes

// The ".pvtags" backup format (little-endian integers) and the backup file names.
#include <cstdio>

#include "library/TagBytes.h"
#include "library/TagEdit.h"

namespace {

// parseBackup compares the first eight bytes with this exactly, so the version digit and the
// closing newline are both part of the check.
constexpr std::string_view kMagic("PVTAGS1\n", 8);
constexpr std::string_view kSuffix = ".pvtags";

// Writes the low `bytes` bytes of value, least significant first, and drops the rest; e.g. 0x0102
// with bytes 4 gives 02 01 00 00.
void putLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// Reads from the front of `in`; false (and nothing taken) when too few bytes are left.
bool take(std::string_view& in, size_t count, std::string_view& out) {
    // On failure neither `in` nor `out` changes, so a field cut short makes the caller return
    // without reading past the end.
    if (in.size() < count) return false;
    out = in.substr(0, count);
    in.remove_prefix(count);
    return true;
}

bool isDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    // An empty piece counts as not digits, so an empty stamp part or counter is refused.
    return !s.empty();
}

}  // namespace

// Layout: magic, 4-byte path length, path, kind byte, 8-byte audio length, 8-byte fingerprint,
// 4-byte head length, head, tail flag, then the tail; parseBackup reads fields in exactly this
// order.
std::string serializeBackup(const TagBackup& b) {
    std::string out(kMagic);
    putLe(out, b.path.size(), 4);
    out += b.path;
    out.push_back(char(b.kind));
    putLe(out, b.audioLength, 8);
    putLe(out, b.fingerprint, 8);
    putLe(out, b.head.size(), 4);
    out += b.head;
    out.push_back(b.hasTail ? 1 : 0);
    // The tail has no length field: parseBackup takes exactly 128 bytes, so hasTail requires a
    // 128-byte tail.
    if (b.hasTail) out += b.tail;
    return out;
}

bool parseBackup(std::string_view in, TagBackup& b) {
    std::string_view field;
    if (!take(in, 8, field) || field != kMagic || !take(in, 4, field)) return false;
    if (!take(in, tagbytes::le32(field.data()), field)) return false;
    b.path = std::string(field);
    // A kind byte above 1 is refused, so kind only ever holds Mp3 or Flac.
    if (!take(in, 1, field) || uint8_t(field[0]) > 1) return false;
    b.kind = TagKind(field[0]);
    // One 16-byte field: the first eight bytes are the audio length, the next eight the
    // fingerprint.
    if (!take(in, 16, field)) return false;
    b.audioLength = tagbytes::le64(field.data());
    b.fingerprint = tagbytes::le64(field.data() + 8);
    if (!take(in, 4, field) || !take(in, tagbytes::le32(field.data()), field)) return false;
    b.head = std::string(field);
    if (!take(in, 1, field) || uint8_t(field[0]) > 1) return false;
    b.hasTail = field[0] == 1;
    // Cleared so that a TagBackup reused from an earlier parse keeps no old tail when hasTail is
    // false.
    b.tail.clear();
    if (b.hasTail) {
        if (!take(in, 128, field) || field.substr(0, 3) != "TAG") return false;
        b.tail = std::string(field);
    }
    // Any bytes left after the last field make the parse fail; on any false return `b` may already
    // be partly filled.
    return in.empty();
}

std::string backupFileName(const std::tm& t, std::string_view fileName, int counter) {
    char stamp[32];
    // Each field is taken modulo its width, so the stamp is always 16 characters and fits in 32
    // bytes. With counter 3 and "a.mp3" the result is the stamp, "3_a.mp3" and the suffix; a
    // counter of 0 or below adds nothing.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d_", (t.tm_year + 1900) % 10000, (t.tm_mon + 1) % 100,
                  t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    std::string name = stamp;
    if (counter > 0) name += std::to_string(counter) + "_";
    name.append(fileName).append(kSuffix);
    return name;
}

bool parseBackupFileName(std::string_view name, std::string_view fileName, std::string& stamp, int& counter) {
    constexpr size_t kStamp = 15;  // YYYYMMDD-HHMMSS
    // The shortest name is the 15-character stamp, "_", the file name and the suffix; e.g. "a.mp3"
    // needs at least 28 bytes.
    if (name.size() < kStamp + 1 + fileName.size() + kSuffix.size() || name[kStamp] != '_' || name[8] != '-')
        return false;
    if (!isDigits(name.substr(0, 8)) || !isDigits(name.substr(9, 6))) return false;
    if (name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
    // The text between the stamp's "_" and the suffix: either the file name alone or "n_" followed
    // by it.
    std::string_view middle = name.substr(kStamp + 1, name.size() - kStamp - 1 - kSuffix.size());
    stamp = std::string(name.substr(0, kStamp));
    if (middle == fileName) {
        counter = 0;
        return true;
    }
    if (middle.size() <= fileName.size() + 1 || middle.substr(middle.size() - fileName.size()) != fileName)
        return false;
    const std::string_view number = middle.substr(0, middle.size() - fileName.size() - 1);
    // Only counters 1 to 99 pass: at most two digits and no leading zero, as backupFileName writes
    // them. For example "12_a.mp3" gives 12, while "07_a.mp3" is refused.
    if (middle[number.size()] != '_' || !isDigits(number) || number.size() > 2 || number[0] == '0') return false;
    counter = std::stoi(std::string(number));
    return true;
}

// Encoding and bounded decoding of the activation socket's messages.
#include "platform/ActivationMessage.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/Format.h"

namespace {

// Size of each length and count word in the message.
constexpr size_t kWordBytes = 4;

// Little endian: 0x01020304 is appended as the bytes 04 03 02 01.
void appendWord(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

// Inverse of appendWord; the caller must make sure four bytes exist at `at`.
uint32_t readWord(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
    return value;
}

// consumed stays 0 and paths stays empty, so a refused message hands nothing over.
ActivationDecode refused(std::string error) {
    ActivationDecode result;
    result.state = ActivationDecode::State::Refused;
    result.error = std::move(error);
    return result;
}

}  // namespace

// For the single path "/a" the body is the count 1, the length 2 and "/a", 10 bytes in all; the
// message is "paths\n", the word 10 and the body, 20 bytes.
std::string encodeActivation(const std::vector<std::string>& paths) {
    if (paths.empty()) return std::string(kActivateLine);
    std::string body;
    appendWord(body, uint32_t(paths.size()));
    for (const std::string& path : paths) {
        appendWord(body, uint32_t(path.size()));
        body += path;
    }
    std::string message(kPathsLine);
    appendWord(message, uint32_t(body.size()));
    return message + body;
}

ActivationDecode decodeActivation(std::string_view bytes) {
    // Compares only the bytes received so far, so a partly received "activate\n" reads on instead
    // of being refused; an empty input also ends here as NeedMore.
    const size_t known = std::min(bytes.size(), kActivateLine.size());
    if (bytes.substr(0, known) == kActivateLine.substr(0, known)) {
        if (bytes.size() < kActivateLine.size()) return {};
        ActivationDecode result;
        result.state = ActivationDecode::State::Activate;
        result.consumed = kActivateLine.size();
        return result;
    }
    const size_t head = std::min(bytes.size(), kPathsLine.size());
    // Once the received bytes match neither line, no further bytes can make the message valid.
    if (bytes.substr(0, head) != kPathsLine.substr(0, head)) return refused("unbekannte Nachricht");
    // The body starts after "paths\n" and the four-byte body length, at byte 10.
    const size_t bodyStart = kPathsLine.size() + kWordBytes;
    if (bytes.size() < bodyStart) return {};

    const uint32_t bodyLength = readWord(bytes, kPathsLine.size());
    // The length is checked as soon as its word arrives, before any of the body is awaited, so a
    // reader never buffers more than kMaxHandedBytes of body.
    if (bodyLength > kMaxHandedBytes)
        return refused(formatText("Pfadliste zu groß ({} Bytes, höchstens {})", bodyLength, kMaxHandedBytes));
    if (bodyLength < kWordBytes) return refused("Pfadliste ohne Anzahl");
    // The count is checked as soon as its four bytes are there, even though the rest of the body
    // may still be missing.
    if (bytes.size() >= bodyStart + kWordBytes) {
        const uint32_t count = readWord(bytes, bodyStart);
        if (count > kMaxHandedPaths)
            return refused(formatText("zu viele Pfade ({}, höchstens {})", count, kMaxHandedPaths));
    }
    if (bytes.size() < bodyStart + bodyLength) return {};

    const std::string_view body = bytes.substr(bodyStart, bodyLength);
    const uint32_t count = readWord(body, 0);
    if (count == 0) return refused("leere Pfadliste");
    ActivationDecode result;
    size_t at = kWordBytes;
    for (uint32_t i = 0; i < count; ++i) {
        // at never exceeds body.size(), so these differences cannot wrap around.
        if (body.size() - at < kWordBytes) return refused("Pfadliste abgeschnitten");
        const uint32_t length = readWord(body, at);
        at += kWordBytes;
        if (body.size() - at < length) return refused("Pfadliste abgeschnitten");
        const std::string_view path = body.substr(at, length);
        // Refuses an empty path and any path containing a NUL byte.
        if (path.empty() || path.find('\0') != std::string_view::npos) return refused("ungültiger Pfad in der Liste");
        result.paths.emplace_back(path);
        at += length;
    }
    // Every byte of the body must belong to a path: a body of 11 bytes holding one 2-byte path
    // leaves one byte over and is refused.
    if (at != body.size()) return refused("Pfadliste mit überzähligen Bytes");
    result.state = ActivationDecode::State::Paths;
    // Bytes past consumed are not part of this message.
    result.consumed = bodyStart + bodyLength;
    return result;
}

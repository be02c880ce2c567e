// Fuzzes the ICY demultiplexer with station bytes: the first two bytes choose the metadata
// interval and the chunk size. Any chunking gives the same audio and titles as one piece, audio
// never exceeds the input, titles fit a metadata block, and every title read as station text is
// valid UTF-8 within its limit. The audio is searched for an MPEG frame as a seek would.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Utf8.h"
#include "radio/IcyDemux.h"
#include "radio/MpegSync.h"
#include "radio/RadioTexts.h"

namespace {

struct Result {
    std::string audio;
    std::vector<std::string> titles;
};

Result run(uint32_t metaint, std::string_view bytes, size_t chunk) {
    IcyDemux demux(metaint);
    Result r;
    const IcyAudioSink audio = [&](std::string_view a) { r.audio.append(a); };
    const IcyTitleSink title = [&](std::string_view t) { r.titles.emplace_back(t); };
    for (size_t at = 0; at < bytes.size(); at += chunk) demux.feed(bytes.substr(at, chunk), audio, title);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t metaint = data[0] % 64;  // 0: no metadata; small intervals reach every state often
    const size_t chunk = 1 + data[1] % 37;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const Result whole = run(metaint, bytes, bytes.size() + 1);
    const Result pieces = run(metaint, bytes, chunk);
    if (whole.audio != pieces.audio || whole.titles != pieces.titles) __builtin_trap();
    if (whole.audio.size() > bytes.size()) __builtin_trap();
    for (const std::string& t : whole.titles) {
        if (t.empty() || t.size() > 255 * 16) __builtin_trap();
        const std::string shown = stationText(t);
        if (!isValidUtf8(shown) || shown.size() > kStationTextMaxBytes) __builtin_trap();
    }
    (void)extractStreamTitle(bytes);
    const size_t frame = findMpegFrame(whole.audio);
    if (frame != std::string::npos) {
        const auto header = parseMpegHeader(std::string_view(whole.audio).substr(frame));
        if (!header || frame + header->frameBytes + 4 > whole.audio.size()) __builtin_trap();
    }
    return 0;
}

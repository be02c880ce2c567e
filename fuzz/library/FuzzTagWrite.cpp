// Fuzzes the tag writer's pure side (chosen at build time): the new ID3v2 head built from a fuzzed
// old tag, the new FLAC metadata from fuzzed blocks, and the ".pvtags" reader. What a writer
// builds must read back with the changed title and keep the length an in-place write promises.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/TagEdit.h"
#include "library/TagParsers.h"

namespace {

// Aborting makes the fuzzer record the input as a crash. The attribute is needed because each
// build branch uses only some helpers.
[[maybe_unused]] void require(bool condition) {
    if (!condition) std::abort();
}

// A track number of 300 does not fit in one byte. ID3v2 and FLAC must read it back as 300, while
// the ID3v1 tail must store 255.
[[maybe_unused]] TrackTags fuzzTags() {
    TrackTags t;
    t.title = "Fuzz";
    t.trackNo = 300;
    t.trackTotal = 12;
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_WRITE_MP3)
    // A size of 0 means no ID3v2 tag was found, and a size beyond the input means a cut-off tag;
    // neither can serve as an old head.
    const uint64_t tagSize = id3v2TotalSize(bytes);
    if (tagSize == 0 || tagSize > size) return 0;
    const std::string_view oldTag = bytes.substr(0, size_t(tagSize));
    for (const auto action : {CoverChange::Action::Keep, CoverChange::Action::Remove}) {
        HeadPlan plan;
        // A non-empty result is an error text, so a plan that cannot be made is skipped rather
        // than treated as a failure.
        if (!planMp3Head(oldTag, fuzzTags(), kTagTitle | kTagTrack, {action, {}}, plan).empty()) continue;
        require(id3v2TotalSize(plan.head) == plan.head.size());
        // An in-place write keeps the old tag's exact length, so the audio behind it need not
        // move.
        if (plan.inPlace) require(plan.head.size() == oldTag.size());
        TagCollector c;
        parseId3v2(plan.head, c);
        require(c.tags.title == "Fuzz" && c.tags.trackNo == 300);
    }
    // For example, 10 input bytes give 13 characters, and resize pads them with 115 zeros to reach
    // 128.
    std::string tail = "TAG" + std::string(bytes.substr(0, std::min<size_t>(size, 125)));
    tail.resize(128);
    updateId3v1Tail(tail, fuzzTags(), kTagAllFields);
    require(tail.size() == 128 && uint8_t(tail[126]) == 255);
#elif defined(FUZZ_WRITE_FLAC)
    // The inner callback holds the file by reference, so it may only be used while that string
    // lives.
    auto reader = [](const std::string& file) {
        return [&file](uint64_t offset, uint64_t count) {
            return offset < file.size() ? file.substr(size_t(offset), size_t(count)) : std::string();
        };
    };
    const std::string input(bytes);
    TagStructure old;
    if (!measureTagStructure(reader(input), input.size(), old) || old.kind != TagKind::Flac) return 0;
    const std::string_view oldHead = bytes.substr(0, size_t(old.headLength));
    for (const auto action : {CoverChange::Action::Keep, CoverChange::Action::Replace}) {
        HeadPlan plan;
        if (!planFlacHead(oldHead, fuzzTags(), kTagTitle | kTagTrack, {action, "\x89PNG"}, plan).empty()) continue;
        if (plan.inPlace) require(plan.head.size() == oldHead.size());
        // The bytes appended after the head check that the measured head ends exactly where the
        // plan's head ends.
        const std::string file = plan.head + "audio";
        TagStructure s;
        require(measureTagStructure(reader(file), file.size(), s));
        require(s.headLength == plan.head.size());
        TagCollector c;
        parseFlac(plan.head, c);
        require(c.tags.title == "Fuzz" && c.tags.trackNo == 300);
    }
#elif defined(FUZZ_WRITE_BACKUP)
    TagBackup backup;
    // An accepted backup must serialise back to exactly the bytes it was parsed from.
    if (parseBackup(bytes, backup)) require(serializeBackup(backup) == bytes);
    std::string stamp;
    int counter = 0;
    if (parseBackupFileName(bytes, "a.mp3", stamp, counter)) require(counter >= 0 && counter <= 99);
#endif
    return 0;
}

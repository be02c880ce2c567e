// Memory cost of parsed documents: a 1 MiB document must stay within a small multiple of its
// text, also in the worst shape (an array of one-digit numbers). Counts live heap bytes through
// a replaced global operator new, active only while a test measures.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "net/Json.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

// Each block carries its size in front so that delete can subtract it.
constexpr size_t kHeader = alignof(std::max_align_t);

void* allocate(size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    if (counting.load(std::memory_order_relaxed)) {
        const long long live = liveBytes.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
        long long peak = peakBytes.load();
        while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
        }
    }
    return block + kHeader;
}

void release(void* pointer) {
    if (!pointer) return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    if (counting.load(std::memory_order_relaxed))
        liveBytes.fetch_sub(static_cast<long long>(*reinterpret_cast<size_t*>(block)));
    std::free(block);
}

// Peak heap bytes in use while parsing `text`, and bytes still held by the parsed tree.
struct Cost {
    long long peak;
    long long kept;
};

Cost parseCost(const std::string& text) {
    liveBytes = 0;
    peakBytes = 0;
    counting = true;
    auto value = net::parseJson(text);
    const long long kept = liveBytes.load();
    counting = false;
    EXPECT_TRUE(value.has_value());
    return {peakBytes.load(), kept};
}

std::string stationLikeDocument(size_t targetBytes) {
    std::string text = "[";
    for (int i = 0; text.size() < targetBytes; ++i) {
        if (i) text += ",";
        const std::string n = std::to_string(i);
        text += R"({"changeuuid":"0a1b2c3d-0000-4000-8000-)" + n + R"(","name":"Station number )" + n +
                R"(","url":"http://stream.example.net:8000/live/)" + n +
                R"(.mp3","homepage":"https://example.net/","favicon":"","tags":"pop,rock,news","country":"Germany",)"
                R"("countrycode":"DE","language":"german","votes":)" +
                n + R"(,"codec":"MP3","bitrate":128,"lastcheckok":1,"clickcount":)" + n +
                R"(,"geo_lat":52.52,"geo_long":13.405,"has_extended_info":false})";
    }
    return text + "]";
}

TEST(JsonMemory, MiBDocumentStaysCompact) {
    const std::string document = stationLikeDocument(1 << 20);
    const Cost cost = parseCost(document);
    const double size = static_cast<double>(document.size());
    EXPECT_LT(cost.kept, 5.0 * size) << "tree bytes " << cost.kept;
    EXPECT_LT(cost.peak, 7.0 * size) << "peak bytes " << cost.peak;
}

TEST(JsonMemory, ArrayOfTinyNumbersStaysBounded) {
    std::string document = "[0";
    while (document.size() < (1u << 20)) document += ",0";
    document += "]";
    const Cost cost = parseCost(document);
    const double size = static_cast<double>(document.size());
    // 40 bytes per value for two bytes of text is the worst case of the tree's layout.
    EXPECT_LT(cost.kept, 24.0 * size) << "tree bytes " << cost.kept;
    EXPECT_LT(cost.peak, 64.0 * size) << "peak bytes " << cost.peak;
}

}  // namespace

void* operator new(size_t size) {
    return allocate(size);
}
void* operator new[](size_t size) {
    return allocate(size);
}
void operator delete(void* pointer) noexcept {
    release(pointer);
}
void operator delete[](void* pointer) noexcept {
    release(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
    release(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
    release(pointer);
}

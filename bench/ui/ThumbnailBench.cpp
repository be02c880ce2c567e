// Thumbnails of 1200² and 3000² JPEG covers: the thumbnail path (our DCT-scaled decoder, then
// the box-mean shrink) and stb_image's full decode with the same shrink, against libjpeg-turbo
// decoding the same files in full with the same shrink, and against its DCT-scaled decode (the
// smallest scale that keeps 160 pixels) followed by the shrink. Then 10,000 requests over distinct
// keys through the cache: the textures it keeps and the growth of resident memory.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include "BenchRatios.h"
#include "TempDir.h"
#include "media/MediaTools.h"
#include "render/ImageTexture.h"
#include "render/JpegThumbnailDecoder.h"
#include "ui/ImageTextures.h"
#include "ui/ThumbnailCache.h"
#include "ui/ThumbnailDecode.h"
#include "ui/ThumbnailShrink.h"

namespace {

// Filled in main before any benchmark runs. Index 0 holds the 1200² cover and index 1 the 3000²
// cover, matching kSides.
std::string gJpeg[2];  // 1200², 3000²
const int kSides[2] = {1200, 3000};

// ffmpeg renders one frame of its testsrc2 pattern at side × side with JPEG quality 3. The
// function returns the file's bytes.
std::string makeJpeg(const fs::path& dir, int side) {
    const fs::path file = dir / ("cover" + std::to_string(side) + ".jpg");
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    media::mustRun({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=" + size, "-frames:v", "1", "-q:v",
                    "3", file.string()});
    return media::readFile(file);
}

// libjpeg-turbo into RGBA, scaled by 1/denominator in the DCT.
DecodedImage turboDecode(const std::string& bytes, int denominator) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    // This is a libjpeg-turbo colour space that writes four bytes per pixel, matching the RGBA
    // layout of DecodedImage.
    info.out_color_space = JCS_EXT_RGBA;
    info.scale_num = 1;
    // The DCT scaling divides both sides by the denominator, for example 3000 / 8 = 375 pixels.
    info.scale_denom = unsigned(denominator);
    jpeg_start_decompress(&info);
    DecodedImage image;
    // output_width and output_height hold the scaled size only after jpeg_start_decompress.
    image.width = int(info.output_width);
    image.height = int(info.output_height);
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into its row of the RGBA buffer, one row per call.
        unsigned char* row = image.rgba.data() + size_t(info.output_scanline) * size_t(image.width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

// The largest 1/d (d = 1, 2, 4, 8) that keeps both sides at least 160 pixels.
int dctDenominator(int side) {
    // If kThumbnailSide is 160 as the comment says: 1200 halves to 600 and then 300, and stops at
    // d = 4 because 1200 / 8 = 150 falls under 160. 3000 reaches the cap d = 8, leaving 375.
    int d = 1;
    while (d < 8 && side / (d * 2) >= kThumbnailSide) d *= 2;
    return d;
}

// The thumbnail path: decoded at the smallest DCT scale that keeps the side, then shrunk.
void scaled(benchmark::State& state, int which) {
    const std::string& bytes = gJpeg[which];
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping the decode whose result is otherwise
        // unused.
        auto thumb = decodeThumbnail(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        benchmark::DoNotOptimize(thumb->rgba.data());
    }
}

// stb_image's full decode, then the shrink.
void stb(benchmark::State& state, int which) {
    const std::string& bytes = gJpeg[which];
    for (auto _ : state) {
        // The full-size decode is inside the loop, so the timing covers decoding every pixel
        // before the shrink.
        auto image = decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        DecodedImage thumb = shrinkToThumbnail(std::move(*image));
        benchmark::DoNotOptimize(thumb.rgba.data());
    }
}

// The shrink alone, from the decoded picture.
void shrinkOnly(benchmark::State& state, int which) {
    const std::string& bytes = gJpeg[which];
    // The decode happens once, outside the loop, so only the shrink is timed.
    const DecodedImage image = *decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    for (auto _ : state) {
        DecodedImage thumb = shrinkToThumbnail(image);
        benchmark::DoNotOptimize(thumb.rgba.data());
    }
}

void turbo(benchmark::State& state, int which, bool scaled) {
    const std::string& bytes = gJpeg[which];
    // The full decode uses denominator 1. The DCT-scaled one uses 4 for 1200² and 8 for 3000².
    const int denominator = scaled ? dctDenominator(kSides[which]) : 1;
    for (auto _ : state) {
        DecodedImage thumb = shrinkToThumbnail(turboDecode(bytes, denominator));
        benchmark::DoNotOptimize(thumb.rgba.data());
    }
}

// Textures that hold their bytes with a full mip chain, so resident memory counts them.
class HeldTextures final : public ImageTextures {
public:
    // The held buffer is a third larger than the pixels, the sum 1 + 1/4 + 1/16 + … of a mip
    // chain. Filling it with 1 writes every page, so the pages become resident. Ids start at 1 and
    // only grow, so none is 0.
    unsigned create(const DecodedImage& image) override {
        held_[next_] = std::vector<uint8_t>(image.rgba.size() * 4 / 3, 1);
        bytes_ += held_[next_].size();
        return next_++;
    }
    // An unknown or already destroyed id is ignored, which keeps bytes_ equal to the sum of held
    // buffers.
    void destroy(unsigned id) override {
        auto it = held_.find(id);
        if (it == held_.end()) return;
        bytes_ -= it->second.size();
        held_.erase(it);
    }
    size_t count() const { return held_.size(); }
    size_t bytes() const { return bytes_; }

private:
    std::map<unsigned, std::vector<uint8_t>> held_;
    unsigned next_ = 1;
    size_t bytes_ = 0;
};

// The second field of /proc/self/statm is resident pages. For example, 25600 pages of 4096 bytes
// give 100 MB.
double residentMb() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void manyRequests(benchmark::State& state) {
    TempDir dir;
    // One 400² cover is the picture for every key, so the keys differ while the decode work stays
    // the same.
    const std::string picture = makeJpeg(dir.path(), 400);
    for (auto _ : state) {
        // Fresh textures each iteration, so the counts start at zero.
        HeldTextures textures;
        const double before = residentMb();
        size_t most = 0;
        {
            // The loader ignores the job and its cancel flag and returns the same bytes. The cache
            // lives in this inner scope so it is destroyed before textures, which it was given and
            // which outlives it.
            ThumbnailCache cache(textures, [&](const ThumbnailJob&, const std::atomic<bool>&) { return picture; });
            // Screens of 20 new covers, each waited for, as a list scrolled 10,000 rows.
            for (int first = 0; first < 10000; first += 20) {
                // The screen is polled until all 20 requests give a nonzero result. pump() runs
                // before each round of requests.
                for (int done = 0; done < 20;) {
                    cache.pump();
                    done = 0;
                    for (int i = first; i < first + 20; ++i)
                        done += cache.request("/music/" + std::to_string(i) + ".mp3") != 0;
                    // Waits 200 µs before polling again instead of spinning.
                    if (done < 20) std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                // The peak is taken after each of the 500 screens, because the final count alone
                // would hide any rise and fall in the number kept.
                most = std::max(most, textures.count());
            }
            // One last pump, so work that finished during the final screen is counted.
            cache.pump();
            state.counters["textures"] = double(textures.count());
            state.counters["texture_mb"] = double(textures.bytes()) / (1024.0 * 1024.0);
            // The growth includes the bytes held by HeldTextures as well as the cache's own
            // memory.
            state.counters["resident_growth_mb"] = residentMb() - before;
        }
        // Recorded after the cache is destroyed, from the peak noted while it lived.
        state.counters["most_textures"] = double(most);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The temporary directory lives until main returns, while the covers' bytes stay in gJpeg.
    TempDir dir;
    gJpeg[0] = makeJpeg(dir.path(), 1200);
    gJpeg[1] = makeJpeg(dir.path(), 3000);
    // The scaled figures must be the scaled decoder's, not the fallback's.
    for (const std::string& bytes : gJpeg) {
        const auto span = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // Every cover must decode through decodeJpegForSide, or the run stops with status 1 before
        // any timing.
        if (decodeJpegForSide(span, kThumbnailSide).outcome != JpegOutcome::decoded) {
            std::fprintf(stderr, "the scaled JPEG decoder refused a cover\n");
            return 1;
        }
    }
    std::vector<RatioPair> pairs;
    for (int which = 0; which < 2; ++which) {
        const std::string side = std::to_string(kSides[which]);
        // Five benchmarks per cover size: scaled, stb, full turbo, DCT-scaled turbo and shrink
        // alone, each repeated three times.
        benchmark::RegisterBenchmark(("thumbnail/scaled/" + side).c_str(),
                                     [which](benchmark::State& s) { scaled(s, which); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("thumbnail/stb/" + side).c_str(), [which](benchmark::State& s) { stb(s, which); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("thumbnail/turbo/" + side).c_str(),
                                     [which](benchmark::State& s) { turbo(s, which, false); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("thumbnail/turbo-dct/" + side).c_str(),
                                     [which](benchmark::State& s) { turbo(s, which, true); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("thumbnail/shrink/" + side).c_str(),
                                     [which](benchmark::State& s) { shrinkOnly(s, which); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3);
        // Each pair compares the first benchmark against the second under the given label, passed
        // with the flag true to runWithRatios.
        pairs.push_back(
            {"thumbnail/scaled/" + side, "thumbnail/turbo/" + side,
             "thumbnail " + side + "² ours (scaled decode) + shrink vs libjpeg-turbo full decode + same shrink", true});
        pairs.push_back(
            {"thumbnail/scaled/" + side, "thumbnail/turbo-dct/" + side,
             "thumbnail " + side + "² ours (scaled decode) + shrink vs libjpeg-turbo DCT-scaled + same shrink", true});
        pairs.push_back({"thumbnail/stb/" + side, "thumbnail/turbo/" + side,
                         "thumbnail " + side + "² stb vs libjpeg-turbo, same shrink", true});
        pairs.push_back({"thumbnail/stb/" + side, "thumbnail/turbo-dct/" + side,
                         "thumbnail " + side + "² stb vs libjpeg-turbo DCT-scaled", true});
    }
    // A single iteration, since each one walks all 10,000 keys and counts its own memory figures.
    benchmark::RegisterBenchmark("thumbnail/cache-10000-requests", manyRequests)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return runWithRatios(argc, argv, pairs);
}

// Video export: a music file rendered with the current visualisation into an MP4 file (H.264 and
// AAC), faster than real time. The track is decoded whole, analysed offline frame by frame as the
// live analysis would hear it, drawn by a private Renderer into an off-screen target, read back and
// encoded with the matching samples. The frame loop advances it in time slices; the file appears
// under its final name only when it is complete, and never replaces another file. GL thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/OfflineAnalysis.h"
#include "export/ExportAudio.h"
#include "export/VideoEncoder.h"
#include "export/VideoName.h"
#include "platform/PendingFile.h"
#include "render/ImageTexture.h"
#include "render/Palette.h"
#include "render/Renderer.h"
#include "settings/Settings.h"

inline constexpr const char* kGraphicsUnavailableText = "Grafik für den Export nicht verfügbar.";
inline constexpr const char* kCannotCreateVideoText = "Videodatei kann nicht angelegt werden";
inline constexpr const char* kExportFailedText = "Export fehlgeschlagen";
inline constexpr const char* kExportCancelledText = "Abgebrochen";

struct VideoSize {
    int width = 1080;
    int height = 1080;
};
// 0 square 1080 × 1080, 1 portrait 1080 × 1920, 2 landscape 1920 × 1080; others clamped.
VideoSize videoExportSize(int format);

// Time spent in the stages of the frames rendered so far, in seconds (measurements).
struct ExportStageTimes {
    double analysis = 0;    // audio hand-over and offline analysis
    double render = 0;      // the private renderer, until the GPU has finished
    double readback = 0;    // reading the picture back as BGRA
    double conversion = 0;  // BGRA → YUV 4:2:0 (encoder)
    double encoding = 0;    // H.264, AAC and the container (encoder)
};

class VideoExport {
public:
    struct Options {
        std::filesystem::path inputPath;  // the music file
        VideoFileName output;             // where the video goes; a name taken meanwhile moves on to the next number
        int format = 0;                   // 0 square, 1 portrait, 2 landscape
        int fps = 30;                     // 30 or 60 (below 45 → 30)
        Settings settings;                // as they were when the export started
    };

    // What tests and benchmarks set in place of the product's values.
    struct Overrides {
        int width = 0, height = 0;  // both > 0: this size instead of the format's
        uint64_t maxSampleBytes = kMaxExportSampleBytes;
        // Wraps the writer the encoder writes the file through (to inject write failures).
        std::function<std::unique_ptr<VideoFileWriter>(VideoFileWriter& file)> wrapWriter;
    };

    VideoExport();
    explicit VideoExport(Overrides overrides);
    // Closes the encoder, removes an unfinished file and frees the GL objects (context current).
    ~VideoExport();
    VideoExport(const VideoExport&) = delete;
    VideoExport& operator=(const VideoExport&) = delete;

    // Decodes the track, prepares the renderer, the target, the cover and the encoder. False with
    // error() set (German) when any of it fails; nothing is left on disk then.
    bool start(const Options& options);
    // Renders frames until the budget is spent (at least one). True while frames remain; false
    // once finished, failed or cancelled (error() is empty after a success).
    bool step(double budgetSeconds);
    // Renders and encodes exactly one frame; false when the encoder refused it.
    bool renderFrame();
    // Stops at once: the encoder is closed and the unfinished file removed; error() "Abgebrochen".
    void cancel();

    // ---- progress ----
    int64_t framesDone() const { return framesDone_; }
    int64_t totalFrames() const { return totalFrames_; }
    double speed() const { return speed_; }  // multiples of real time, 0 before the first measurement
    GLuint previewTexture() const { return target_.texture.id(); }  // rows bottom-up
    int width() const { return size_.width; }
    int height() const { return size_.height; }
    bool finished() const { return finished_; }
    const std::string& error() const { return error_; }
    // The published file after a success, else empty.
    const std::filesystem::path& outputPath() const { return publishedPath_; }

    // ---- measurements and tests ----
    const AnalysisFrame& analysis() const { return analysis_.frame(); }
    ExportStageTimes stageTimes() const;
    uint32_t sampleRate() const { return track_.sampleRate; }
    uint32_t channels() const { return track_.channels; }

private:
    bool prepareGraphics();
    void loadCover();
    bool openOutput();
    void complete();
    void publish();
    // Keeps the first error, marks the export finished and removes the unfinished file.
    void fail(const std::string& text, bool logged = false);
    void closeOutput();

    Overrides overrides_;
    Options options_;
    Settings renderSettings_;  // the settings copy with render_scale 1 and no automatic resolution
    VideoSize size_;

    ExportTrack track_;
    uint64_t consumed_ = 0;  // samples per channel handed to the analysis and the encoder
    int64_t totalFrames_ = 0;
    int64_t framesDone_ = 0;
    std::vector<int16_t> pcm_;     // one frame's samples for the encoder, reused
    std::vector<uint8_t> pixels_;  // one picture, BGRA bottom-up, reused
    OfflineAnalysis analysis_;

    std::unique_ptr<Renderer> renderer_;
    RenderTarget target_;
    std::optional<ImageTexture> cover_;
    PaletteColors coverPalette_{};

    PendingFile file_;
    std::unique_ptr<VideoFileWriter> fileWriter_;     // onto file_
    std::unique_ptr<VideoFileWriter> wrappedWriter_;  // Overrides::wrapWriter around it
    std::unique_ptr<VideoEncoder> encoder_;

    double speed_ = 0;
    bool speedMeasured_ = false;
    bool finished_ = false;
    std::string error_;
    std::filesystem::path publishedPath_;
    ExportStageTimes times_;
};

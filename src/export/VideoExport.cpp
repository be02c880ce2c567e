// VideoExport: start-up (audio, graphics, cover, output), the frame (audio, analysis, picture,
// read-back, encoding), the time slices and the publication of the finished file.
#include "export/VideoExport.h"

#include <algorithm>
#include <chrono>

#include "library/Tags.h"
#include "platform/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The encoder writes into the pending file.
class PendingFileWriter final : public VideoFileWriter {
public:
    // Forwards every call unchanged; `file` must outlive this writer.
    explicit PendingFileWriter(PendingFile& file) : file_(file) {}
    bool write(const uint8_t* data, size_t size) override { return file_.write(data, size); }
    int64_t seek(int64_t offset, int whence) override { return file_.seek(offset, whence); }
    int64_t size() override { return file_.size(); }

private:
    PendingFile& file_;
};

}  // namespace

// The format is clamped first, so values above 2 give the landscape 1920 × 1080 and negative
// values give the square.
VideoSize videoExportSize(int format) {
    switch (std::clamp(format, 0, 2)) {
        case 1:
            return {1080, 1920};
        case 2:
            return {1920, 1080};
        default:
            return {1080, 1080};
    }
}

VideoExport::VideoExport() = default;

VideoExport::VideoExport(Overrides overrides) : overrides_(std::move(overrides)) {}

VideoExport::~VideoExport() {
    closeOutput();
}

// While the encoder exists its live times are reported. After it is released, the copies that
// complete or closeOutput saved in times_ are used.
ExportStageTimes VideoExport::stageTimes() const {
    ExportStageTimes times = times_;
    if (encoder_) {
        times.conversion = encoder_->times().conversion;
        times.encoding = encoder_->times().encoding;
    }
    return times;
}

// =====================================================================================
// Start
// =====================================================================================

bool VideoExport::start(const Options& options) {
    options_ = options;
    // Below 45 becomes 30 and anything else becomes 60: 24 gives 30, 50 gives 60.
    options_.fps = options.fps < 45 ? 30 : 60;
    // The override is used only when both sides are positive; otherwise the size comes from the
    // chosen format.
    size_ = overrides_.width > 0 && overrides_.height > 0 ? VideoSize{overrides_.width, overrides_.height}
                                                          : videoExportSize(options.format);
    renderSettings_ = options.settings;
    clampSettings(renderSettings_);
    // The picture is rendered at exactly the target size with no automatic scaling, so the
    // read-back matches the encoder's width and height.
    renderSettings_.render_scale = 1.0f;
    renderSettings_.auto_resolution = false;

    // The whole track, then its frame count.
    if (const std::string error = decodeTrackForExport(options_.inputPath, overrides_.maxSampleBytes, track_);
        !error.empty()) {
        fail(error);
        return false;
    }
    totalFrames_ = int64_t(offlineFrameCount(track_.frames(), track_.sampleRate, uint32_t(options_.fps)));
    // One frame's samples at most: the reserve keeps the frame free of allocations.
    pcm_.reserve((size_t(track_.sampleRate) / size_t(options_.fps) + 2) * track_.channels);

    analysis_.start(analysisSettingsFrom(renderSettings_), track_.sampleRate, track_.channels, uint32_t(options_.fps));

    if (!prepareGraphics()) {
        fail(kGraphicsUnavailableText);
        return false;
    }
    loadCover();
    if (!openOutput()) return false;
    logInfo("Video-Export: {} Bilder, {}x{} bei {} fps", totalFrames_, size_.width, size_.height, options_.fps);
    return true;
}

bool VideoExport::prepareGraphics() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    renderer_ = std::make_unique<Renderer>();
    // The argument is true for a 4.3 or newer context, so 4.6 passes true and 4.1 passes false; an
    // empty returned text means success.
    if (!renderer_->init(major > 4 || (major == 4 && minor >= 3)).empty()) return false;
    renderer_->setFrameBudgetMs(0);

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Both sides must fit the texture limit: a 1920-wide export needs a GL_MAX_TEXTURE_SIZE of at
    // least 1920.
    if (size_.width > maxSize || size_.height > maxSize) return false;
    target_ = createRenderTarget(GL_RGBA8, size_.width, size_.height);
    glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) return false;
    renderer_->setOutputFramebuffer(target_.framebuffer);
    // Four bytes per pixel: 1920 × 1080 gives 8,294,400 bytes.
    pixels_.resize(size_t(size_.width) * size_t(size_.height) * 4);
    return true;
}

// The cover is optional: a missing or undecodable cover leaves cover_ empty, and the export
// continues with the white palette.
void VideoExport::loadCover() {
    const std::string bytes = readCover(options_.inputPath);
    if (bytes.empty()) return;
    const std::optional<DecodedImage> image =
        decodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!image) {
        logWarn("Video-Export: Cover nicht dekodierbar: {}", options_.inputPath.string());
        return;
    }
    cover_ = uploadImageTexture(*image);
    coverPalette_ = extractCoverPalette(image->rgba, image->width, image->height);
}

bool VideoExport::openOutput() {
    const std::filesystem::path target = options_.output.path();
    if (!file_.create(target).empty()) {
        logWarn("Video-Export: {}: {}", target.string(), file_.error());
        fail(kCannotCreateVideoText);
        return false;
    }
    fileWriter_ = std::make_unique<PendingFileWriter>(file_);
    VideoFileWriter* writer = fileWriter_.get();
    // The wrapper sits between the encoder and the file writer. closeOutput and complete release
    // it after the encoder and before the file writer.
    if (overrides_.wrapWriter) {
        wrappedWriter_ = overrides_.wrapWriter(*fileWriter_);
        writer = wrappedWriter_.get();
    }
    VideoEncoderParams params;
    params.width = size_.width;
    params.height = size_.height;
    params.fps = options_.fps;
    params.sampleRate = track_.sampleRate;
    params.channels = track_.channels;
    encoder_ = makeVideoEncoder();
    if (!encoder_->open(*writer, params)) {
        // The encoder's own text was already logged by its fail, so it is passed on with the
        // logged flag set and not logged again.
        const bool own = !encoder_->error().empty();
        fail(own ? encoder_->error() : std::string(kCannotCreateVideoText), own);
        return false;
    }
    return true;
}

// =====================================================================================
// The frame
// =====================================================================================

bool VideoExport::renderFrame() {
    if (!encoder_ || finished_ || framesDone_ >= totalFrames_) return false;
    const auto start = Clock::now();
    const uint32_t fps = uint32_t(options_.fps);
    const uint64_t n = uint64_t(framesDone_);

    // The samples up to this frame's end go to the analysis and the encoder.
    const uint64_t end = std::min(track_.frames(), offlineFrameEnd(n, track_.sampleRate, fps));
    if (end > consumed_) {
        const uint64_t count = end - consumed_;
        const float* samples = track_.samples.data() + consumed_ * track_.channels;
        analysis_.push(samples, count);
        if (encoder_->hasAudio()) {
            // Stays within the reserve made in start as long as a frame's samples do not exceed
            // it.
            pcm_.resize(size_t(count) * track_.channels);
            toPcm16(std::span(samples, pcm_.size()), pcm_);
            // A refused write makes renderFrame return false; step then takes the encoder's error
            // text.
            if (!encoder_->writeAudio(pcm_.data(), count)) return false;
        }
        consumed_ = end;
    }
    const AnalysisFrame& frame = analysis_.analyzeFrame();
    const auto analysed = Clock::now();

    FrameInput input;
    input.analysis = &frame;
    input.left = analysis_.left();
    input.right = analysis_.right();
    input.view = ViewState{};
    input.settings = &renderSettings_;
    input.time = double(n) / fps;
    input.dt = 1.0f / float(fps);
    if (cover_) {
        input.coverTexture = cover_->texture.id();
        input.coverAspect = float(cover_->width) / float(cover_->height);
        input.coverPalette = coverPalette_;
        // The newCover flag is set only for frame 1, so the cover transition plays at the start of
        // the video.
        input.newCover = n == 1;  // the second frame: the cover transition plays at the start
    } else {
        input.coverPalette = {Color3{1, 1, 1}, Color3{1, 1, 1}, Color3{1, 1, 1}};
    }
    input.brightness = 1;
    renderer_->renderFrame(input, size_.width, size_.height);
    glFinish();  // the read-back waits for the picture anyway; this keeps the measurement honest
    const auto rendered = Clock::now();

    // Rows stay bottom-up: the encoder reads them with a negative stride.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
    // Alignment 1 packs rows tightly, giving exactly width × 4 bytes per row, the stride the
    // encoder assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size_.width, size_.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels_.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Sets every fourth byte, the alpha of each BGRA pixel, to opaque.
    for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
    const auto readBack = Clock::now();

    times_.analysis += secondsBetween(start, analysed);
    times_.render += secondsBetween(analysed, rendered);
    times_.readback += secondsBetween(rendered, readBack);
    // The frame counts as done only after the encoder has accepted its picture.
    if (!encoder_->writeVideoFrame(pixels_.data())) return false;
    ++framesDone_;
    return true;
}

// Renders frames until the budget is spent. It returns true while frames remain and false once the
// export has finished or failed.
bool VideoExport::step(double budgetSeconds) {
    if (finished_ || !encoder_) return false;
    const auto start = Clock::now();
    int64_t rendered = 0;
    while (framesDone_ < totalFrames_) {
        if (!renderFrame()) {
            const bool own = !encoder_->error().empty();
            fail(own ? encoder_->error() : std::string(kExportFailedText), own);
            return false;
        }
        ++rendered;
        // The budget is checked after each frame, so every step renders at least one frame and may
        // overrun by one frame's time.
        if (secondsBetween(start, Clock::now()) > budgetSeconds) break;
    }
    const double elapsed = secondsBetween(start, Clock::now());
    if (rendered > 0 && elapsed > 0) {
        // Seconds of video per second of wall time, smoothed 80/20: 15 frames at 30 fps in 0.25 s
        // measures 0.5 / 0.25 = 2.0.
        const double measured = (double(rendered) / options_.fps) / elapsed;
        speed_ = speedMeasured_ ? 0.8 * speed_ + 0.2 * measured : measured;
        speedMeasured_ = true;
    }
    if (framesDone_ < totalFrames_) return true;
    // After the last frame: complete either publishes or sets an error, and step returns false in
    // both cases.
    complete();
    return false;
}

// =====================================================================================
// End
// =====================================================================================

void VideoExport::complete() {
    if (!encoder_->finish()) {
        const bool own = !encoder_->error().empty();
        fail(own ? encoder_->error() : std::string(kExportFailedText), own);
        return;
    }
    // Copied before the encoder is released, so stageTimes still has them afterwards.
    times_.conversion = encoder_->times().conversion;
    times_.encoding = encoder_->times().encoding;
    finished_ = true;
    // The encoder is done with the file before it is synced and published.
    encoder_.reset();
    wrappedWriter_.reset();
    fileWriter_.reset();
    publish();
}

void VideoExport::publish() {
    // If the file cannot be finished, nothing is published and the failure is logged here before
    // fail.
    if (!file_.finishWriting()) {
        logWarn("Video-Export: {}", file_.error());
        fail(kExportFailedText, true);
        return;
    }
    // Tries the chosen number first, then each higher number up to kMaxVideoNumber; a name taken
    // in the meantime moves on to the next number.
    for (VideoFileName name = options_.output; name.number <= kMaxVideoNumber; ++name.number) {
        const std::filesystem::path candidate = name.path();
        switch (file_.publish(candidate)) {
            case PublishResult::Published:
                publishedPath_ = candidate;
                logInfo("Video-Export fertig: {}", candidate.string());
                return;
            case PublishResult::NameTaken:
                continue;  // taken meanwhile: the next number
            case PublishResult::Failed:
                logWarn("Video-Export: {}: {}", candidate.string(), file_.error());
                fail(kExportFailedText, true);
                return;
        }
    }
    // Reached only when every number up to the limit is taken.
    fail(kNoFreeVideoNameText);
}

void VideoExport::cancel() {
    // A finished export, successful or failed, ignores the cancel.
    if (finished_) return;
    logInfo("Video-Export abgebrochen");
    fail(kExportCancelledText, true);
}

// A later call keeps the first text but still marks the export finished and closes the output.
void VideoExport::fail(const std::string& text, bool logged) {
    if (!logged) logWarn("Video-Export: {}", text);
    if (error_.empty()) error_ = text;
    finished_ = true;
    closeOutput();
}

void VideoExport::closeOutput() {
    // The encoder lets go of the file first; then the unfinished file goes.
    if (encoder_) {
        const EncoderTimes times = encoder_->times();
        times_.conversion = times.conversion;
        times_.encoding = times.encoding;
    }
    // The encoder is released before the writers it writes through. The unfinished file is
    // discarded only after both.
    encoder_.reset();
    wrappedWriter_.reset();
    fileWriter_.reset();
    file_.discard();
}

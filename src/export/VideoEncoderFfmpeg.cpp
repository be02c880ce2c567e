// VideoEncoder with FFmpeg: libx264 through libavcodec (High profile, yuv420p), the native "aac"
// encoder, the "mp4" muxer writing through our VideoFileWriter, and libswscale turning bottom-up
// BGRA into YUV 4:2:0 by reading it with a negative stride.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>

#include "export/EncoderErrors.h"
#include "export/VideoEncoder.h"
#include "platform/Log.h"

namespace {

// x264's speed/quality trade-off at the fixed bit rate: fast enough that a 1080p export runs
// faster than real time on a small machine while the interface keeps drawing.
constexpr const char* kX264Preset = "veryfast";
// Example: 1080 × 1080 × 30 × 0.17 ≈ 5.95 Mbit/s; 1920 × 1080 at 60 fps gives about 21.2 Mbit/s.
constexpr double kBitsPerPixel = 0.17;     // video bit rate = width × height × fps × this
constexpr int64_t kAudioBitRate = 192000;  // bits per second
// Size of the AVIO buffer: the muxer's bytes reach writeOutput in chunks of up to this size.
constexpr int kOutputBufferBytes = 64 * 1024;

std::string libraryMessage(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- the output: FFmpeg's I/O callbacks on our writer ----

int writeOutput(void* opaque, uint8_t* data, int size) {
    auto* writer = static_cast<VideoFileWriter*>(opaque);
    // A negative size or a failed write becomes EIO. AVIO records that in pb->error, which open
    // and finish check after writing.
    return size >= 0 && writer->write(data, size_t(size)) ? size : AVERROR(EIO);
}

int64_t seekOutput(void* opaque, int64_t offset, int whence) {
    auto* writer = static_cast<VideoFileWriter*>(opaque);
    // An AVSEEK_SIZE request only asks for the total size and does not move the position.
    if (whence & AVSEEK_SIZE) return writer->size();
    // AVSEEK_FORCE is a hint bit; once it is removed, only a plain SEEK_SET, SEEK_CUR or SEEK_END
    // is accepted.
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
    const int64_t at = writer->seek(offset, whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2);
    return at < 0 ? AVERROR(EIO) : at;
}

// Calls must go in this order: open, then any mix of writeVideoFrame and writeAudio, then finish.
// The first failure sets error_, and every later write is refused because error_ is no longer
// empty.
class FfmpegEncoder final : public VideoEncoder {
public:
    FfmpegEncoder() = default;
    ~FfmpegEncoder() override;
    FfmpegEncoder(const FfmpegEncoder&) = delete;
    FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

    bool open(VideoFileWriter& output, const VideoEncoderParams& params) override;
    bool writeVideoFrame(const uint8_t* bgra) override;
    bool writeAudio(const int16_t* samples, uint64_t frames) override;
    bool hasAudio() const override { return audio_ != nullptr; }
    bool finish() override;
    const std::string& error() const override { return error_; }
    EncoderTimes times() const override { return times_; }

private:
    // Logs every failure but keeps only the first text. It always returns false, so callers can
    // write `return fail(...)`.
    bool fail(EncoderStep step, int code = 0);
    bool openContainer(VideoFileWriter& output);
    bool openVideo();
    bool openAudio();
    bool sendAudioFrame();
    // Sends `frame` (null drains) and writes every packet the encoder has ready.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, EncoderStep step);

    VideoEncoderParams params_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    SwsContext* converter_ = nullptr;
    // Has no buffer of its own: each writeVideoFrame points it at the caller's pixels and
    // unreferences it right after conversion.
    AVFrame* source_ = nullptr;   // the caller's BGRA picture, borrowed for one conversion
    AVFrame* picture_ = nullptr;  // yuv420p, reused
    AVFrame* sound_ = nullptr;    // fltp, one encoder frame, filled across writeAudio calls
    AVPacket* packet_ = nullptr;
    // Reaches the frame size only for a moment: writeAudio sends the frame and sendAudioFrame
    // resets this to 0.
    int soundFill_ = 0;  // samples per channel in sound_ so far
    // Serves as the next picture's pts in the 1/fps time base.
    int64_t videoFramesWritten_ = 0;
    // Serves as the next audio frame's pts in the 1/sampleRate time base.
    int64_t audioFramesWritten_ = 0;  // samples per channel handed to the encoder
    // Writes and finish are refused until the header is out.
    bool headerWritten_ = false;
    bool finished_ = false;
    std::string error_;
    EncoderTimes times_;
};

// Frees whatever open got as far as creating, so it works after a failure at any stage; the FFmpeg
// free calls accept null.
FfmpegEncoder::~FfmpegEncoder() {
    sws_freeContext(converter_);
    av_frame_free(&source_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    if (format_) {
        // Our own output: the container does not close it.
        if (format_->pb) {
            // AVIO may replace its buffer while running, so the buffer it holds now is freed, not
            // the pointer allocated in openContainer.
            av_freep(&format_->pb->buffer);
            avio_context_free(&format_->pb);
        }
        avformat_free_context(format_);
    }
}

// A code of 0 gives the step's text without a library message.
bool FfmpegEncoder::fail(EncoderStep step, int code) {
    const std::string text = encoderErrorText(step, code ? libraryMessage(code) : std::string());
    logWarn("Video-Export: {}", text);
    if (error_.empty()) error_ = text;
    return false;
}

// =====================================================================================
// Opening
// =====================================================================================

bool FfmpegEncoder::open(VideoFileWriter& output, const VideoEncoderParams& params) {
    // The encoders' statistics would go to standard error; failures come back as our texts.
    av_log_set_level(AV_LOG_ERROR);
    params_ = params;
    // Short-circuits at the first refused stage. Objects made by earlier stages stay and are freed
    // by the destructor.
    if (!openContainer(output) || !openVideo() || !openAudio()) return false;
    packet_ = av_packet_alloc();
    if (!packet_) return fail(EncoderStep::Memory, AVERROR(ENOMEM));
    // The edit lists that trim the AAC priming and padding count in the movie's time scale: at the
    // sample rate they state the exact length (at the default 1/1000 s a few samples go missing).
    AVDictionary* muxerOptions = nullptr;
    // Example: a 48000 Hz track gives a movie time scale of 48000, so one tick equals one sample.
    av_dict_set_int(&muxerOptions, "movie_timescale", params_.sampleRate, 0);
    const int rc = avformat_write_header(format_, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (rc < 0) return fail(EncoderStep::BeginWriting, rc);
    // Set before the buffer check: the header counts as written even if its buffered bytes failed,
    // and error_ then blocks further writes.
    headerWritten_ = true;
    // Failures inside writeOutput do not always come back from avformat_write_header; they show up
    // in pb->error.
    if (format_->pb->error < 0) return fail(EncoderStep::BeginWriting, format_->pb->error);
    return true;
}

bool FfmpegEncoder::openContainer(VideoFileWriter& output) {
    // If a return code is not negative but no context exists, AVERROR_MUXER_NOT_FOUND supplies the
    // message.
    if (const int rc = avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr); rc < 0 || !format_)
        return fail(EncoderStep::CreateFile, rc < 0 ? rc : AVERROR_MUXER_NOT_FOUND);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferBytes));
    if (!buffer) return fail(EncoderStep::CreateFile, AVERROR(ENOMEM));
    // Write flag set and no read callback. `output` becomes the opaque pointer, which is why the
    // writer must outlive the encoder.
    format_->pb = avio_alloc_context(buffer, kOutputBufferBytes, 1, &output, nullptr, writeOutput, seekOutput);
    if (!format_->pb) {
        // The buffer is not yet owned by an AVIO context here, so it is freed by hand.
        av_free(buffer);
        return fail(EncoderStep::CreateFile, AVERROR(ENOMEM));
    }
    // Tells libavformat that pb belongs to the caller, which matches the manual freeing in the
    // destructor.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

bool FfmpegEncoder::openVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return fail(EncoderStep::VideoEncoder, AVERROR_ENCODER_NOT_FOUND);
    video_ = avcodec_alloc_context3(codec);
    // The video stream is created before the audio stream, so it gets index 0 and audio gets index
    // 1.
    videoStream_ = avformat_new_stream(format_, nullptr);
    if (!video_ || !videoStream_) return fail(EncoderStep::VideoEncoder, AVERROR(ENOMEM));

    video_->width = params_.width;
    video_->height = params_.height;
    // A time base of 1/fps lets each picture's pts simply count frames.
    video_->time_base = AVRational{1, params_.fps};
    video_->framerate = AVRational{params_.fps, 1};
    video_->sample_aspect_ratio = AVRational{1, 1};
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->bit_rate = int64_t(double(params_.width) * params_.height * params_.fps * kBitsPerPixel);
    video_->profile = FF_PROFILE_H264_HIGH;
    video_->thread_count = 0;  // x264 chooses from the processor count
    // The picture is converted with the HD matrix into the limited range, and says so.
    video_->colorspace = AVCOL_SPC_BT709;
    video_->color_primaries = AVCOL_PRI_BT709;
    video_->color_trc = AVCOL_TRC_BT709;
    video_->color_range = AVCOL_RANGE_MPEG;
    // The mp4 muxer asks for global headers, so the encoder puts its parameter sets in extradata
    // instead of in every keyframe.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", kX264Preset, 0);
    av_dict_set(&options, "profile", "high", 0);
    const int rc = avcodec_open2(video_, codec, &options);
    av_dict_free(&options);
    if (rc < 0) return fail(EncoderStep::VideoFormat, rc);
    videoStream_->time_base = video_->time_base;
    videoStream_->avg_frame_rate = video_->framerate;
    // Must follow avcodec_open2, because extradata only exists after the encoder is open.
    if (const int copied = avcodec_parameters_from_context(videoStream_->codecpar, video_); copied < 0)
        return fail(EncoderStep::VideoFormat, copied);

    // The conversion runs in slices on every processor: x264 waits for each picture.
    converter_ = sws_alloc_context();
    if (!converter_) return fail(EncoderStep::Memory, AVERROR(ENOMEM));
    av_opt_set_int(converter_, "srcw", params_.width, 0);
    av_opt_set_int(converter_, "srch", params_.height, 0);
    av_opt_set_int(converter_, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(converter_, "dstw", params_.width, 0);
    av_opt_set_int(converter_, "dsth", params_.height, 0);
    av_opt_set_int(converter_, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(converter_, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(converter_, "threads", 0, 0);  // one per processor
    if (const int rc = sws_init_context(converter_, nullptr, nullptr); rc < 0)
        return fail(EncoderStep::VideoFormat, rc);
    // The source is full range (1) and the destination is limited range (0) with BT.709
    // coefficients. Brightness is 0; contrast and saturation are 1 << 16, which is 1.0 in 16.16
    // fixed point.
    sws_setColorspaceDetails(converter_, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0,
                             0, 1 << 16, 1 << 16);

    picture_ = av_frame_alloc();
    source_ = av_frame_alloc();
    if (!picture_ || !source_) return fail(EncoderStep::Memory, AVERROR(ENOMEM));
    picture_->format = AV_PIX_FMT_YUV420P;
    picture_->width = params_.width;
    picture_->height = params_.height;
    // Alignment 0 lets FFmpeg choose the alignment of the YUV planes.
    if (const int got = av_frame_get_buffer(picture_, 0); got < 0) return fail(EncoderStep::Memory, got);
    return true;
}

bool FfmpegEncoder::openAudio() {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return fail(EncoderStep::AudioEncoder, AVERROR_ENCODER_NOT_FOUND);
    audio_ = avcodec_alloc_context3(codec);
    audioStream_ = avformat_new_stream(format_, nullptr);
    if (!audio_ || !audioStream_) return fail(EncoderStep::AudioEncoder, AVERROR(ENOMEM));

    audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;  // the native encoder's only input format
    audio_->sample_rate = int(params_.sampleRate);
    // The default layout for the count: 1 gives mono, 2 gives stereo.
    av_channel_layout_default(&audio_->ch_layout, int(params_.channels));
    audio_->bit_rate = kAudioBitRate;
    // A time base of 1/sampleRate lets the audio pts count samples per channel.
    audio_->time_base = AVRational{1, int(params_.sampleRate)};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int rc = avcodec_open2(audio_, codec, nullptr); rc < 0) return fail(EncoderStep::AudioFormat, rc);
    audioStream_->time_base = audio_->time_base;
    if (const int copied = avcodec_parameters_from_context(audioStream_->codecpar, audio_); copied < 0)
        return fail(EncoderStep::AudioFormat, copied);

    sound_ = av_frame_alloc();
    if (!sound_) return fail(EncoderStep::Memory, AVERROR(ENOMEM));
    sound_->format = AV_SAMPLE_FMT_FLTP;
    sound_->sample_rate = audio_->sample_rate;
    // The opened AAC encoder reports its frame size (1024). The fallback keeps the buffer and
    // writeAudio's frameSize equal if it reports 0.
    sound_->nb_samples = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    if (const int rc = av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout); rc < 0)
        return fail(EncoderStep::Memory, rc);
    if (const int got = av_frame_get_buffer(sound_, 0); got < 0) return fail(EncoderStep::Memory, got);
    return true;
}

// =====================================================================================
// Writing
// =====================================================================================

bool FfmpegEncoder::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, EncoderStep step) {
    // A null frame puts the encoder into draining; after that, receive ends with AVERROR_EOF.
    if (const int rc = avcodec_send_frame(codec, frame); rc < 0) return fail(step, rc);
    for (;;) {
        const int rc = avcodec_receive_packet(codec, packet_);
        // EAGAIN means more input is needed and EOF means draining is complete; both end this call
        // as a success.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return fail(step, rc);
        // avformat_write_header may have set a stream time base other than the codec's, so
        // timestamps are converted per packet.
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // Takes the packet's reference; the muxer interleaves audio and video by time.
        if (const int written = av_interleaved_write_frame(format_, packet_); written < 0) return fail(step, written);
    }
}

bool FfmpegEncoder::writeVideoFrame(const uint8_t* bgra) {
    // Refuses writes after any earlier error, before open has finished, and after finish.
    if (!error_.empty() || !headerWritten_ || finished_) return false;
    const auto start = std::chrono::steady_clock::now();
    // The encoder may still hold a reference to the previous picture. In that case this gives
    // picture_ fresh buffers, so that picture is not overwritten.
    if (const int rc = av_frame_make_writable(picture_); rc < 0) return fail(EncoderStep::Memory, rc);
    // OpenGL's rows run bottom-up: start at the last row and step backwards. The buffer stays the
    // caller's: it is wrapped without a copy and without being freed.
    const int stride = params_.width * 4;
    const size_t bytes = size_t(params_.height) * size_t(stride);
    // The no-op free callback means unreferencing the frame drops only the wrapper and never the
    // caller's pixels.
    source_->buf[0] = av_buffer_create(
        const_cast<uint8_t*>(bgra), bytes, [](void*, uint8_t*) {}, nullptr, 0);
    if (!source_->buf[0]) return fail(EncoderStep::Memory, AVERROR(ENOMEM));
    source_->format = AV_PIX_FMT_BGRA;
    source_->width = params_.width;
    source_->height = params_.height;
    // Example at 1080 × 1080: the stride is 4320 and the size 4,665,600 bytes, so data[0] starts
    // at offset 4,661,280 (the last row) and each step of −4320 moves one row up.
    source_->data[0] = const_cast<uint8_t*>(bgra) + bytes - size_t(stride);
    source_->linesize[0] = -stride;
    // The conversion completes before this method returns, so the caller may reuse its buffer for
    // the next picture.
    const int converted = sws_scale_frame(converter_, picture_, source_);
    av_frame_unref(source_);
    if (converted < 0) return fail(EncoderStep::EncodeVideo, converted);
    const auto encodeStart = std::chrono::steady_clock::now();
    times_.conversion += std::chrono::duration<double>(encodeStart - start).count();
    // Pictures get pts 0, 1, 2, … in the 1/fps time base.
    picture_->pts = videoFramesWritten_++;
    const bool ok = encode(video_, videoStream_, picture_, EncoderStep::EncodeVideo);
    times_.encoding += secondsSince(encodeStart);
    return ok;
}

bool FfmpegEncoder::sendAudioFrame() {
    // Equal to the frame size except for the last, shorter frame sent by finish, after which no
    // more audio is written.
    sound_->nb_samples = soundFill_;
    // Example: with 1024-sample frames the third frame gets pts 2048.
    sound_->pts = audioFramesWritten_;
    audioFramesWritten_ += soundFill_;
    // Reset before encoding, so the next writeAudio starts a new frame and calls
    // av_frame_make_writable first.
    soundFill_ = 0;
    return encode(audio_, audioStream_, sound_, EncoderStep::EncodeAudio);
}

bool FfmpegEncoder::writeAudio(const int16_t* samples, uint64_t frames) {
    if (!error_.empty() || !headerWritten_ || finished_ || !audio_) return false;
    const auto start = std::chrono::steady_clock::now();
    const int frameSize = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    const uint32_t channels = params_.channels;
    bool ok = true;
    while (frames > 0 && ok) {
        if (soundFill_ == 0) {
            // Only at the start of a frame: the encoder may still reference the buffer sent last.
            if (const int rc = av_frame_make_writable(sound_); rc < 0) return fail(EncoderStep::Memory, rc);
        }
        // Example with frame size 1024: if soundFill_ is 1000 and 1600 frames arrive, 24 complete
        // and send a frame, the next 1024 fill and send another, and 552 wait for the next call or
        // for finish.
        const int n = int(std::min<uint64_t>(frames, uint64_t(frameSize - soundFill_)));
        for (uint32_t c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(sound_->extended_data[c]) + soundFill_;
            // Deinterleaves: sample i of channel c sits at i × channels + c. Dividing by 32768
            // maps −32768 to exactly −1.0.
            for (int i = 0; i < n; ++i) plane[i] = float(samples[size_t(i) * channels + c]) * (1.0f / 32768.0f);
        }
        soundFill_ += n;
        samples += size_t(n) * channels;
        frames -= uint64_t(n);
        if (soundFill_ == frameSize) ok = sendAudioFrame();
    }
    times_.encoding += secondsSince(start);
    return ok;
}

bool FfmpegEncoder::finish() {
    // A repeated call writes nothing and reports only whether an error was ever recorded.
    if (finished_) return error_.empty();
    finished_ = true;
    // finished_ is already set, so writes are refused afterwards even when this call fails.
    if (!error_.empty() || !headerWritten_) return false;
    const auto start = std::chrono::steady_clock::now();
    // The last, shorter audio frame, then both encoders drained.
    if (audio_ && soundFill_ > 0 && !sendAudioFrame()) return false;
    if (audio_ && !encode(audio_, audioStream_, nullptr, EncoderStep::Finish)) return false;
    if (!encode(video_, videoStream_, nullptr, EncoderStep::Finish)) return false;
    // The mp4 trailer writes the index at the end and seeks back through seekOutput to patch
    // earlier fields.
    if (const int rc = av_write_trailer(format_); rc < 0) return fail(EncoderStep::Finish, rc);
    // Flushing pushes the last buffered bytes through writeOutput; their failure shows only in
    // pb->error.
    avio_flush(format_->pb);
    if (format_->pb->error < 0) return fail(EncoderStep::Finish, format_->pb->error);
    times_.encoding += secondsSince(start);
    return true;
}

}  // namespace

// Returns an encoder that has not been opened; open must succeed before anything is written.
std::unique_ptr<VideoEncoder> makeVideoEncoder() {
    return std::make_unique<FfmpegEncoder>();
}

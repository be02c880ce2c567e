// Decoder over FFmpeg's libavformat and libavcodec (Ogg Vorbis, AAC, ALAC): float output at the
// native rate, the length the container states (MP4 edit list, last Ogg granule) with the
// encoder padding trimmed to it, and sample-accurate seeking by decoding forward from an earlier
// seek point and dropping frames up to the target.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <string>

#include "platform/Log.h"
#include "player/DecoderBackends.h"
#include "player/PendingFrames.h"

namespace {

std::string hex8(int code) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto value = uint32_t(code);
    std::string text(8, '0');
    for (int i = 0; i < 8; ++i) text[size_t(7 - i)] = kDigits[(value >> (4 * i)) & 15u];
    return text;
}

Speaker speakerOf(AVChannel channel) {
    switch (channel) {
        case AV_CHAN_FRONT_LEFT:
            return Speaker::FrontLeft;
        case AV_CHAN_FRONT_RIGHT:
            return Speaker::FrontRight;
        case AV_CHAN_FRONT_CENTER:
            return Speaker::FrontCenter;
        case AV_CHAN_LOW_FREQUENCY:
            return Speaker::Lfe;
        case AV_CHAN_BACK_LEFT:
            return Speaker::BackLeft;
        case AV_CHAN_BACK_RIGHT:
            return Speaker::BackRight;
        case AV_CHAN_BACK_CENTER:
            return Speaker::BackCenter;
        case AV_CHAN_SIDE_LEFT:
            return Speaker::SideLeft;
        case AV_CHAN_SIDE_RIGHT:
            return Speaker::SideRight;
        default:
            return Speaker::Unknown;
    }
}

// Writes frames [first, first + count) of an FFmpeg frame as interleaved floats. Integer
// samples are scaled exactly (s16 / 2^15, s32 / 2^31) so lossless sources stay bit-exact.
bool convertFrame(const AVFrame* frame, int channels, int first, int count, float* out) {
    const auto fmt = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    auto sampleAt = [&](int c, int i) -> const uint8_t* {
        const int bytes = av_get_bytes_per_sample(fmt);
        return planar ? frame->extended_data[c] + size_t(i) * size_t(bytes)
                      : frame->extended_data[0] + (size_t(i) * size_t(channels) + size_t(c)) * size_t(bytes);
    };
    // The common integer layouts get direct loops; they dominate lossless decoding time.
    if (fmt == AV_SAMPLE_FMT_S16P || fmt == AV_SAMPLE_FMT_S32P) {
        for (int c = 0; c < channels; ++c) {
            float* o = out + c;
            if (fmt == AV_SAMPLE_FMT_S16P) {
                const int16_t* in = reinterpret_cast<const int16_t*>(frame->extended_data[c]) + first;
                for (int i = 0; i < count; ++i) o[size_t(i) * size_t(channels)] = float(in[i]) * (1.0f / 32768.0f);
            } else {
                const int32_t* in = reinterpret_cast<const int32_t*>(frame->extended_data[c]) + first;
                for (int i = 0; i < count; ++i) o[size_t(i) * size_t(channels)] = float(in[i]) * (1.0f / 2147483648.0f);
            }
        }
        return true;
    }
    if (fmt == AV_SAMPLE_FMT_S16) {
        const int16_t* in =
            reinterpret_cast<const int16_t*>(frame->extended_data[0]) + size_t(first) * size_t(channels);
        for (size_t i = 0; i < size_t(count) * size_t(channels); ++i) out[i] = float(in[i]) * (1.0f / 32768.0f);
        return true;
    }
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT:
            if (!planar) {
                std::memcpy(out, frame->extended_data[0] + size_t(first) * size_t(channels) * 4,
                            size_t(count) * size_t(channels) * 4);
                return true;
            }
            for (int c = 0; c < channels; ++c) {
                const float* in = reinterpret_cast<const float*>(frame->extended_data[c]) + first;
                for (int i = 0; i < count; ++i) out[size_t(i) * size_t(channels) + size_t(c)] = in[i];
            }
            return true;
        case AV_SAMPLE_FMT_DBL:
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c) {
                    double v;
                    std::memcpy(&v, sampleAt(c, first + i), 8);
                    out[size_t(i) * size_t(channels) + size_t(c)] = float(v);
                }
            return true;
        case AV_SAMPLE_FMT_S16:
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c) {
                    int16_t v;
                    std::memcpy(&v, sampleAt(c, first + i), 2);
                    out[size_t(i) * size_t(channels) + size_t(c)] = float(v) * (1.0f / 32768.0f);
                }
            return true;
        case AV_SAMPLE_FMT_S32:
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c) {
                    int32_t v;
                    std::memcpy(&v, sampleAt(c, first + i), 4);
                    out[size_t(i) * size_t(channels) + size_t(c)] = float(v) * (1.0f / 2147483648.0f);
                }
            return true;
        case AV_SAMPLE_FMT_U8:
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    out[size_t(i) * size_t(channels) + size_t(c)] =
                        float(int(*sampleAt(c, first + i)) - 128) * (1.0f / 128.0f);
            return true;
        default:
            return false;
    }
}

class FfmpegDecoder final : public AudioDecoder {
public:
    ~FfmpegDecoder() override { close(); }

    // Opens the file and decodes its first frame, which fixes rate and channels.
    // Returns 0, or the FFmpeg error; `stage` tells which step failed (1 open, 2 decoder).
    int open(const std::filesystem::path& path, int& stage) {
        path_ = path;
        stage = 1;
        int rc = avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr);
        if (rc < 0) return rc;
        stage = 2;
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0) {
            // Raw streams (ADTS) state their format only in the first frames.
            if ((rc = avformat_find_stream_info(fmt_, nullptr)) < 0) return rc;
            stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        }
        if (stream_ < 0) return stream_;
        if (!codec) return AVERROR_DECODER_NOT_FOUND;
        AVStream* st = fmt_->streams[stream_];
        for (unsigned i = 0; i < fmt_->nb_streams; ++i)
            if (int(i) != stream_) fmt_->streams[i]->discard = AVDISCARD_ALL;
        codec_ = avcodec_alloc_context3(codec);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!codec_ || !packet_ || !frame_) return AVERROR(ENOMEM);
        if ((rc = avcodec_parameters_to_context(codec_, st->codecpar)) < 0) return rc;
        codec_->pkt_timebase = st->time_base;
        codec_->thread_count = 1;
        if ((rc = avcodec_open2(codec_, codec, nullptr)) < 0) return rc;
        timeBase_ = st->time_base;
        origin_ = st->start_time != AV_NOPTS_VALUE && st->start_time > 0 ? st->start_time : 0;
        // Decoders whose first frame after a jump lacks its overlap need earlier packets.
        preroll_ = codec_->codec_id == AV_CODEC_ID_VORBIS ? 16384 : codec_->codec_id == AV_CODEC_ID_ALAC ? 0 : 4096;
        demuxerSeekIsExact_ = codec_->codec_id != AV_CODEC_ID_VORBIS;
        anchored_ = true;
        if (!refill() || format_.sampleRate == 0) return AVERROR_INVALIDDATA;
        return 0;
    }

    DecodeResult read(float* out, uint64_t frameCount, uint64_t& framesRead) override {
        framesRead = 0;
        const uint32_t ch = format_.channels;
        while (framesRead < frameCount) {
            if (pending_.empty() && !refill()) break;
            framesRead += pending_.takeInto(out + framesRead * ch, frameCount - framesRead);
        }
        cursor_ += framesRead;
        if (framesRead == 0 && frameCount > 0) return failed_ ? DecodeResult::Error : DecodeResult::AtEnd;
        return DecodeResult::Success;
    }

    DecodeResult seek(uint64_t frame) override {
        if (length_ > 0 && frame > length_) return DecodeResult::InvalidArgs;
        if (frame >= cursor_ && frame - cursor_ <= preroll_ && !atEnd_ && anchored_ && !seeking_) {
            // A short step forward: decode on and drop, which is cheaper than any jump.
            const uint64_t step = frame - cursor_;
            if (pending_.skip(step) < step) {
                seekTarget_ = frame;
                seeking_ = true;
            }
        } else if (!demuxerSeekIsExact_) {
            // After a demuxer jump FFmpeg's Ogg Vorbis path hands out frames that differ from a
            // continuous decode, so decode from the start instead: exact, at a cost linear in the
            // target's position.
            if (!restartFromBeginning(frame)) return DecodeResult::Error;
        } else if (!jumpBefore(frame, preroll_)) {
            return DecodeResult::Error;
        }
        cursor_ = frame;
        return DecodeResult::Success;
    }
    const DecodedFormat& format() const override { return format_; }
    uint64_t cursor() const override { return cursor_; }
    DecodeResult length(uint64_t& frames) const override {
        frames = length_;
        return length_ > 0 ? DecodeResult::Success : DecodeResult::NotImplemented;
    }

private:
    // Moves the demuxer to a seek point at least `preroll` frames before `target` and arms the
    // skip to the target; the position is learnt from the first decoded frame's time stamp.
    bool jumpBefore(uint64_t target, uint64_t preroll) {
        const uint64_t from = target > preroll ? target - preroll : 0;
        if (from == 0) return restartFromBeginning(target);
        const int64_t ts = origin_ + av_rescale_q(int64_t(from), AVRational{1, int(format_.sampleRate)}, timeBase_);
        if (av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
        avcodec_flush_buffers(codec_);
        pending_.clear();
        draining_ = atEnd_ = failed_ = false;
        anchored_ = from == 0;  // from the start the count begins at 0 as on open
        nextPos_ = 0;
        seekTarget_ = target;
        seeking_ = true;
        seekPreroll_ = preroll;
        return true;
    }

    // Decodes until a frame leaves samples to hand out; false at the end of the stream.
    bool refill() {
        while (!atEnd_) {
            const int rc = avcodec_receive_frame(codec_, frame_);
            if (rc == 0) {
                const bool got = takeFrame();
                av_frame_unref(frame_);
                if (got) return true;
                continue;
            }
            if (rc != AVERROR(EAGAIN) || draining_) {
                atEnd_ = true;  // end of stream, or the decoder failed for good
                failed_ = rc != AVERROR_EOF && rc != AVERROR(EAGAIN);
                break;
            }
            const int readRc = av_read_frame(fmt_, packet_);
            if (readRc < 0) {
                failed_ = readRc != AVERROR_EOF;
                draining_ = true;
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) {
                // A damaged packet is skipped; the next one decodes on its own.
                avcodec_send_packet(codec_, packet_);
            }
            av_packet_unref(packet_);
        }
        return false;
    }

    // Places the decoded frame on the timeline, drops what lies before a seek target or after
    // the stated length, and converts the rest. True when samples remain.
    bool takeFrame() {
        const int ch = frame_->ch_layout.nb_channels;
        const int n = frame_->nb_samples;
        if (format_.sampleRate == 0) {  // the first frame of the file fixes the format
            if (frame_->sample_rate <= 0 || ch <= 0 || ch > 32) return atEnd_ = true, false;
            format_.sampleRate = uint32_t(frame_->sample_rate);
            format_.channels = uint32_t(ch);
            format_.channelMap.clear();
            for (int c = 0; c < ch; ++c)
                format_.channelMap.push_back(
                    frame_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                        ? speakerOf(av_channel_layout_channel_from_index(&frame_->ch_layout, unsigned(c)))
                        : Speaker::Unknown);
            if (ch <= 2 || frame_->ch_layout.order != AV_CHANNEL_ORDER_NATIVE)
                format_.channelMap = standardChannelMap(uint32_t(ch));
            const AVStream* st = fmt_->streams[stream_];
            if (st->duration > 0 && fmt_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
                length_ = uint64_t(av_rescale_q(st->duration, timeBase_, AVRational{1, frame_->sample_rate}));
        }
        if (uint32_t(ch) != format_.channels || frame_->sample_rate != int(format_.sampleRate) || n <= 0)
            return atEnd_ = true, false;  // a mid-stream format change ends the stream
        if (!anchored_) {
            const int64_t ts = frame_->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) return restartFromBeginning(seekTarget_), false;
            nextPos_ = av_rescale_q(ts - origin_, timeBase_, AVRational{1, int(format_.sampleRate)});
            anchored_ = true;
            if (seeking_ && nextPos_ > int64_t(seekTarget_)) {
                // The demuxer landed behind the target: jump again from further back.
                if (seekPreroll_ < (uint64_t(1) << 24))
                    jumpBefore(seekTarget_, seekPreroll_ * 4 + 65536);
                else
                    restartFromBeginning(seekTarget_);
                return false;
            }
        }
        const int64_t framePos = nextPos_;
        nextPos_ += n;
        int64_t first = framePos < 0 ? -framePos : 0;
        if (seeking_) {
            // Keep dropping across packets until the target frame itself comes up.
            if (nextPos_ <= int64_t(seekTarget_)) return false;
            if (int64_t(seekTarget_) - framePos > first) first = int64_t(seekTarget_) - framePos;
            seeking_ = false;
        }
        int64_t end = n;
        if (length_ > 0) {
            if (framePos >= int64_t(length_)) return atEnd_ = true, false;
            if (int64_t(length_) - framePos < end) end = int64_t(length_) - framePos;
        }
        if (first >= end) return false;
        const int count = int(end - first);
        float* dst = pending_.fill(uint64_t(count), format_.channels);
        if (!convertFrame(frame_, ch, int(first), count, dst)) return pending_.clear(), atEnd_ = true, false;
        return true;
    }

    // Opens the file afresh and drops everything before `target`. A demuxer seek to the start
    // would miss the priming the decoder skips only on a fresh start.
    bool restartFromBeginning(uint64_t target) {
        const DecodedFormat format = format_;
        const uint64_t length = length_;
        close();
        int stage = 0;
        format_ = {};
        // The first frame is decoded again here; it is dropped below when the target is later.
        const bool ok =
            open(path_, stage) == 0 && format_.sampleRate == format.sampleRate && format_.channels == format.channels;
        format_ = format;
        length_ = length;
        if (!ok) {
            atEnd_ = failed_ = true;
            return false;
        }
        // open() left the first frame in pending_; skip into it or past it.
        seekTarget_ = target;
        seeking_ = pending_.skip(target) < target;
        seekPreroll_ = uint64_t(1) << 24;
        return true;
    }

    void close() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&fmt_);
        pending_.clear();
        nextPos_ = 0;
        anchored_ = true;
        seeking_ = draining_ = atEnd_ = failed_ = false;
    }

    std::filesystem::path path_;
    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    AVRational timeBase_{1, 1};
    int64_t origin_ = 0;              // stream start, in the stream's time base
    uint64_t preroll_ = 4096;         // frames decoded before a seek target to rebuild the decoder state
    bool demuxerSeekIsExact_ = true;  // decoding after av_seek_frame matches a continuous decode
    DecodedFormat format_;
    uint64_t length_ = 0;   // 0: the container states no duration
    uint64_t cursor_ = 0;   // frame index of the next frame handed out
    int64_t nextPos_ = 0;   // frame index of the next decoded sample
    bool anchored_ = true;  // nextPos_ is known (false after a jump until a time stamp arrives)
    bool seeking_ = false;  // frames before seekTarget_ are being dropped
    uint64_t seekTarget_ = 0;
    uint64_t seekPreroll_ = 0;
    bool draining_ = false;  // the demuxer is exhausted and the decoder is being flushed
    bool atEnd_ = false;
    bool failed_ = false;    // the stream stopped on a read or decode error
    PendingFrames pending_;  // the last decoded frame, trimmed
};

}  // namespace

std::unique_ptr<AudioDecoder> openFfmpegDecoder(const std::filesystem::path& path, bool logFailures,
                                                DecodeResult& why) {
    auto decoder = std::make_unique<FfmpegDecoder>();
    int stage = 0;
    const int rc = decoder->open(path, stage);
    if (rc == 0) return decoder;
    why = stage == 1 ? DecodeResult::Error : DecodeResult::InvalidFile;
    if (logFailures) {
        if (stage == 1)
            logError("AAC: Datei lässt sich nicht öffnen (0x{}): {}", hex8(rc), path.string());
        else
            logError("AAC: kein Decoder für diese Datei (0x{}): {}", hex8(rc), path.string());
    }
    return nullptr;
}

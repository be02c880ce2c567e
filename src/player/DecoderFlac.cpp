// FLAC decoder over libFLAC: exact integer samples scaled to floats, sample-accurate seeking
// with FLAC__stream_decoder_seek_absolute.
#include <FLAC/stream_decoder.h>

#include "player/DecoderBackends.h"
#include "player/PendingFrames.h"

namespace {

// Wraps libFLAC's callback interface as a pull decoder. libFLAC hands each decoded FLAC frame to
// onWrite, which stores it in pending_ as interleaved floats. read drains pending_ and calls
// refill to decode one more frame whenever pending_ runs dry.
class FlacDecoder final : public AudioDecoder {
public:
    // decoder_ is null if libFLAC cannot allocate a decoder; open then fails instead of using it.
    FlacDecoder() : decoder_(FLAC__stream_decoder_new()) {}
    ~FlacDecoder() override {
        if (decoder_) FLAC__stream_decoder_delete(decoder_);  // finishes the decoder and closes the file
    }

    // Must succeed before any other call. Passing this as the client pointer lets the static
    // callbacks reach the object. Decoding up to the end of the metadata makes onMetadata fill in
    // the format, and the check that follows rejects a stream whose channels, rate or bit depth is
    // still zero.
    bool open(const std::filesystem::path& path) {
        if (!decoder_) return false;
        if (FLAC__stream_decoder_init_file(decoder_, path.c_str(), &FlacDecoder::onWrite, &FlacDecoder::onMetadata,
                                           &FlacDecoder::onError, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return false;
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_)) return false;
        if (format_.channels == 0 || format_.sampleRate == 0 || bitsPerSample_ == 0) return false;
        format_.channelMap = standardChannelMap(format_.channels);
        return true;
    }

    // Several FLAC frames may go into one call. A partial result still returns Success; AtEnd or
    // Error is returned only when no frame at all was produced.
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
        // A totalFrames_ of zero means the length is unknown, so the range check is skipped and
        // libFLAC's own seek decides.
        if (totalFrames_ > 0 && frame > totalFrames_) return DecodeResult::InvalidArgs;
        // Leftover samples from the old position must not be handed out after the seek.
        pending_.clear();
        if (totalFrames_ > 0 && frame == totalFrames_) {  // libFLAC refuses the end itself
            // refill stops at once on atEnd_, so the next read returns AtEnd without decoding.
            atEnd_ = true;
            cursor_ = frame;
            return DecodeResult::Success;
        }
        if (!FLAC__stream_decoder_seek_absolute(decoder_, frame)) {
            // A failed seek leaves libFLAC needing a flush before it decodes again.
            FLAC__stream_decoder_flush(decoder_);
            // Clearing atEnd_ lets refill try again after the flush; cursor_ keeps its old value.
            atEnd_ = false;
            return DecodeResult::Error;
        }
        cursor_ = frame;
        atEnd_ = false;
        return DecodeResult::Success;
    }
    const DecodedFormat& format() const override { return format_; }
    uint64_t cursor() const override { return cursor_; }
    DecodeResult length(uint64_t& frames) const override {
        frames = totalFrames_;
        // A total of zero is reported as an unknown length, not as an empty stream.
        return totalFrames_ > 0 ? DecodeResult::Success : DecodeResult::NotImplemented;
    }

private:
    // Decodes frames until one yields samples; false at the end or on an error.
    bool refill() {
        // A single processing step may consume metadata without producing samples, so the loop
        // goes on until samples arrive or the stream stops.
        while (!atEnd_ && pending_.empty()) {
            if (!FLAC__stream_decoder_process_single(decoder_)) atEnd_ = true;
            const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
            // In libFLAC's state order, every state from the Ogg error onward is an error, abort
            // or uninitialised state. A write callback that returned ABORT therefore counts as a
            // failure, not as the end.
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
                atEnd_ = true;
            else if (state >= FLAC__STREAM_DECODER_OGG_ERROR)
                atEnd_ = failed_ = true;
        }
        return !pending_.empty();
    }

    static FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* client) {
        auto* self = static_cast<FlacDecoder*>(client);
        const uint32_t ch = self->format_.channels;
        // A frame header with zero bits per sample takes its depth from STREAMINFO.
        const uint32_t bits = frame->header.bits_per_sample ? frame->header.bits_per_sample : self->bitsPerSample_;
        // Capping the depth at 32 keeps the shift below in range. Aborting when the channel count
        // changes keeps every pending frame at the width read assumes.
        if (frame->header.channels != ch || bits == 0 || bits > 32) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        const uint32_t n = frame->header.blocksize;
        // Full scale maps to about ±1: at 16 bits, -32768 becomes -1.0 and 32767 becomes about
        // 0.99997.
        const float scale = 1.0f / float(uint64_t(1) << (bits - 1));
        float* out = self->pending_.fill(n, ch);
        for (uint32_t c = 0; c < ch; ++c) {
            const FLAC__int32* in = buffer[c];
            // libFLAC supplies one array per channel; these are interleaved as sample i of channel
            // c at i*ch+c.
            for (uint32_t i = 0; i < n; ++i) out[size_t(i) * ch + c] = float(in[i]) * scale;
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* meta, void* client) {
        auto* self = static_cast<FlacDecoder*>(client);
        // Every metadata block other than STREAMINFO is ignored.
        if (meta->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        self->format_.channels = meta->data.stream_info.channels;
        self->format_.sampleRate = meta->data.stream_info.sample_rate;
        self->bitsPerSample_ = meta->data.stream_info.bits_per_sample;
        self->totalFrames_ = meta->data.stream_info.total_samples;
    }
    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
        // Lost sync and bad frames are skipped by libFLAC; the stream goes on.
    }

    // Owned by this object; deleted in the destructor.
    FLAC__StreamDecoder* decoder_;
    DecodedFormat format_;
    // The fallback depth for frames whose header leaves it out.
    uint32_t bitsPerSample_ = 0;
    // Zero when STREAMINFO gives no sample count.
    uint64_t totalFrames_ = 0;
    uint64_t cursor_ = 0;
    // Once set, refill decodes nothing until a seek clears it.
    bool atEnd_ = false;
    bool failed_ = false;    // decoding stopped on an error, not at the end
    PendingFrames pending_;  // the last decoded FLAC frame
};

}  // namespace

// Any failure in open, including a decoder that could not be allocated, is reported as
// InvalidFile.
std::unique_ptr<AudioDecoder> openFlacDecoder(const std::filesystem::path& path, DecodeResult& why) {
    auto decoder = std::make_unique<FlacDecoder>();
    if (!decoder->open(path)) {
        why = DecodeResult::InvalidFile;
        return nullptr;
    }
    return decoder;
}

// The data source of a radio voice: a tuned station's PCM ring behind the decoder interface, as a
// live source (a short read means nothing has arrived yet, the end comes only when the station
// failed). Read by the voice's decode worker; seeking is the station's own business.
#pragma once

#include "player/Decoder.h"

class RadioStream;

class RadioSource final : public AudioDecoder {
public:
    // The stream must outlive the voice (the player keeps it until the engine freed the voice).
    explicit RadioSource(RadioStream& stream);

    DecodeResult read(float* out, uint64_t frameCount, uint64_t& framesRead) override;
    DecodeResult seek(uint64_t) override { return DecodeResult::InvalidOperation; }
    const DecodedFormat& format() const override { return format_; }
    uint64_t cursor() const override { return cursor_; }
    DecodeResult length(uint64_t&) const override { return DecodeResult::NotImplemented; }
    bool live() const override { return true; }

private:
    RadioStream& stream_;
    DecodedFormat format_;
    uint64_t cursor_ = 0;
    const uint64_t generation_;  // the stream's seek generation this voice was made for
};

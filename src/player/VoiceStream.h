// One voice's stream: a decode worker reads the file, converts channels, resamples to the output
// rate and fills a lock-free ring that the audio thread drains. Seeks are requested by the main
// thread and carried out by the worker; the audio thread never decodes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "player/ChannelMix.h"
#include "player/Decoder.h"

struct soxr;

class VoiceStream {
public:
    // Starts the worker at once, so the ring is full before the voice is started. `blocking`
    // (offline output) makes the audio side wait for the worker instead of playing silence.
    // A live decoder (AudioDecoder::live) puts the stream in live mode: a short read means
    // "nothing yet", the worker waits and tries again instead of queueing silence ahead, and the
    // audio thread plays silence for what the ring lacks, so an underrun adds no lasting delay.
    VoiceStream(std::unique_ptr<AudioDecoder> decoder, uint32_t outputRate, uint32_t outputChannels, bool blocking);
    ~VoiceStream();
    VoiceStream(const VoiceStream&) = delete;
    VoiceStream& operator=(const VoiceStream&) = delete;

    // ---- any thread (immutable after construction) ----
    uint32_t sourceRate() const { return sourceRate_; }
    const DecodedFormat& sourceFormat() const { return sourceFormat_; }
    // Source frames; 0 while unknown (a length the worker measures becomes known later).
    uint64_t sourceLength() const { return sourceLength_.load(std::memory_order_acquire); }
    // Output frames a play from `sourceFrame` to the stated end delivers; 0 when unknown.
    uint64_t outputLengthFrom(uint64_t sourceFrame) const;

    // ---- main thread ----
    // Output frames the play of seek generation `generation` (starting at `sourceFrame`) lasts:
    // where the decoder really ended once the worker met that end, else what the stated length
    // promises; 0 when neither is known.
    uint64_t playLength(uint32_t generation, uint64_t sourceFrame) const;

    // ---- main thread ----
    // Asks the worker to continue at a source frame; returns the seek's generation.
    uint32_t requestSeek(uint64_t sourceFrame);

    // Gapless continuity through the resampler, for a successor of the same rate and layout. A
    // resampler flushed into zeros at the end of one track and another starting from zeros would
    // leave a step where their filter edges meet; instead this stream's resampler runs on into
    // the successor's first frames (`follower`, a decoder of the next file at its start), and the
    // successor's resampler is run in over the last frames of this one first.
    // Null withdraws a follower the worker has not used yet.
    void setFollower(std::unique_ptr<AudioDecoder> follower);
    // Restarts at frame 0 with the resampler run in over [previousStart, previousEnd) of the track
    // before (`previous` decodes it), whose own output began at previousStart; this stream's
    // output then continues that track's output frame-exactly. Returns the seek's generation.
    uint32_t requestPrimedStart(std::unique_ptr<AudioDecoder> previous, uint64_t previousStart, uint64_t previousEnd);

    // ---- audio thread ----
    // Copies up to `frames` output frames into `out`. Returns the frames copied; fewer means an
    // underrun, a pending seek or the end (see atEnd).
    uint32_t pull(float* out, uint32_t frames);
    // The stream delivered its last frame for the current seek generation.
    bool atEnd() const;
    // Output frames pulled since the last completed seek (or the start).
    uint64_t cursor() const { return cursor_; }
    // Any thread: pulls that came back short although the stream had neither ended nor a seek
    // pending (the decode worker fell behind the device).
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    uint64_t cursorBase() const { return cursorBase_; }  // source frame the cursor counts from
    uint32_t completedSeek() const { return consumedGen_; }

private:
    void work(std::stop_token stop);
    void serveSeeksAfterFailure(const std::stop_token& stop);  // worker: every generation ends at once
    bool produce(const std::stop_token& stop);                 // worker: one block; false when nothing could be done
    void writeDecoded(uint64_t frames);                        // worker: decodeBuffer_ → channels, resampler, ring
    void finishAtEnd(const std::stop_token& stop);  // worker: flush the resampler, pad or trim to the exact length
    void announceEnd(uint64_t outputFrames);        // worker: the current generation's real length
    uint64_t outputFrames(uint64_t sourceFrames) const;
    void primeResampler(AudioDecoder& previous, uint64_t previousStart, uint64_t previousEnd);  // worker
    bool feedFollower(AudioDecoder& follower, const std::stop_token& stop);                     // worker
    bool awaitFollower(const std::stop_token& stop);                 // worker: false when stopped or seeking
    uint64_t resample(const float* frames, uint64_t count);          // worker: into resampleBuffer_, after the discard
    bool waitForRoom(uint64_t frames, const std::stop_token& stop);  // worker; false when stopped or seeking
    void writeRing(const float* frames, uint64_t count);             // worker
    uint64_t ringFree() const;                                       // worker

    std::unique_ptr<AudioDecoder> decoder_;  // worker only after construction
    const DecodedFormat sourceFormat_;
    const uint32_t sourceRate_;
    const uint32_t sourceChannels_;
    const uint32_t outputRate_;
    const uint32_t outputChannels_;
    std::atomic<uint64_t> sourceLength_{0};  // stated at construction or measured once by the worker
    const bool blocking_;
    const bool live_;
    // Live reads that came back short: the worker counts, an offline pull waits for a fresh one.
    std::atomic<uint64_t> starvedReads_{0};
    std::atomic<uint64_t> underruns_{0};  // audio thread counts
    ChannelMatrix matrix_;                // immutable after construction
    soxr* resampler_ = nullptr;           // worker only; null without rate change

    // Ring of output frames: written by the worker, read by the audio thread.
    std::vector<float> ring_;  // capacity × outputChannels; storage immutable after construction
    uint64_t capacity_ = 0;
    uint64_t stepRoom_ = 0;              // free frames the worker needs for one step; immutable after construction
    std::atomic<uint64_t> writePos_{0};  // frames; worker stores, audio thread loads
    std::atomic<uint64_t> readPos_{0};   // frames; audio thread stores, worker loads

    // Seek hand-shake: main thread → worker → audio thread.
    std::atomic<uint64_t> seekTarget_{0};    // main thread stores before requestedGen_
    std::atomic<uint32_t> requestedGen_{0};  // main thread
    std::atomic<uint64_t> flushFrom_{0};     // worker: ring position where the new generation begins
    std::atomic<uint64_t> genStart_{0};      // worker: source frame the new generation begins with
    std::atomic<uint32_t> doneGen_{0};       // worker: last generation it carried out
    std::atomic<uint32_t> endedGen_{~0u};    // worker: generation whose last frame is in the ring
    std::atomic<bool> holdingTail_{false};   // worker: all decoded, the filter's tail held back
    // The real end of a generation, known as soon as its decoder ends (before the ring drains).
    // The main thread reads it only for the generation it asked for last, which no later write of
    // the worker can belong to.
    std::atomic<uint64_t> endLength_{0};      // output frames of that generation
    std::atomic<uint32_t> endKnownGen_{~0u};  // stored after endLength_

    // Hand-over of the gapless neighbours: main thread stores, worker takes.
    std::mutex neighboursMutex_;
    std::unique_ptr<AudioDecoder> follower_;        // guarded by neighboursMutex_
    std::unique_ptr<AudioDecoder> previous_;        // guarded by neighboursMutex_
    uint64_t previousStart_ = 0, previousEnd_ = 0;  // guarded by neighboursMutex_
    uint32_t primedGen_ = 0;                        // guarded by neighboursMutex_: generation to prime

    // Worker only.
    std::vector<float> decodeBuffer_, mixBuffer_, resampleBuffer_;
    uint64_t discardOutput_ = 0;  // resampler output still to drop after priming
    uint32_t workerGen_ = 0;
    uint64_t genSourceStart_ = 0;  // source frame the current generation began at
    uint64_t expectedOutput_ = 0;  // output frames of this generation; 0 = unknown
    uint64_t producedOutput_ = 0;
    bool workerEnded_ = false;

    // Audio thread only (read by the engine on the audio thread).
    uint32_t consumedGen_ = 0;
    uint64_t cursor_ = 0;
    uint64_t cursorBase_ = 0;

    std::jthread worker_;  // declared last: joined before the buffers go away
};

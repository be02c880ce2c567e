// The decode thread of a station: waits for the first bytes, runs libmpg123 over the store,
// fills the PCM ring in chunks, places titles on their frames, measures the byte rate and
// serves seek requests by restarting the decoder elsewhere in the store.
#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/ThreadName.h"
#include "radio/MpegSync.h"
#include "radio/RadioStream.h"
#include "radio/RadioTexts.h"
#include "radio/StreamDecoder.h"

namespace {

constexpr size_t kMaxMpegFrameSamples = 1152;
constexpr auto kStartPoll = std::chrono::milliseconds(20);
constexpr auto kRingFullWait = std::chrono::milliseconds(10);
constexpr double kByteRateAfterSeconds = 4.0;
constexpr uint64_t kSeekSyncBytes = 8192;  // room for two frames of any bit rate

}  // namespace

void RadioStream::decodeLoop() {
    setCurrentThreadName("radio-decode");
    while (!stop_.load() && state() != RadioState::Failed) {
        if (store_.liveEnd() - store_.oldest() >= radio::kMinStartBytes) break;
        std::this_thread::sleep_for(kStartPoll);
    }
    bool started = false;
    while (!stop_.load() && state() != RadioState::Failed) {
        StreamDecoder decoder(store_, decodePosition_.load(std::memory_order_acquire), stop_);
        if (!decoder.start()) {
            if (!stop_.load()) fail(kNoMp3StreamText);
            return;
        }
        if (!started) {
            started = true;
            const uint32_t rate = decoder.sampleRate();
            try {
                ringStorage_ = std::make_unique<PcmRing>(size_t(radio::kRingSeconds * rate));
            } catch (const std::bad_alloc&) {
                fail(kNoBufferMemoryText);
                return;
            }
            sampleRate_.store(rate, std::memory_order_release);
            ring_.store(ringStorage_.get(), std::memory_order_release);
            int32_t connecting = int32_t(RadioState::Connecting);
            state_.compare_exchange_strong(connecting, int32_t(RadioState::Buffering), std::memory_order_acq_rel);
            logInfo("Radio: MP3-Stream, {} Hz", rate);
        }
        if (decodeFrom(decoder) == DecodeEnd::Finished) break;
    }
    if (!stop_.load() && state() != RadioState::Failed) fail(kStreamEndedText);
}

RadioStream::DecodeEnd RadioStream::decodeFrom(StreamDecoder& decoder) {
    const uint32_t rate = sampleRate();
    std::vector<float> chunk((radio::kDecodeChunkFrames + kMaxMpegFrameSamples) * 2);
    size_t filled = 0;
    uint64_t decoded = 0;    // PCM frames since this start
    uint64_t firstByte = 0;  // where the first frame of this start began
    uint64_t chunkEnd = 0;   // about where the last frame of the chunk ends
    while (!stop_.load()) {
        if (seekPending()) {
            serveSeek();
            return DecodeEnd::Seek;
        }
        bool ended = false;
        while (filled < radio::kDecodeChunkFrames) {
            StreamDecoder::Frame frame;
            if (!decoder.next(frame)) {
                ended = true;
                break;
            }
            const size_t frames = std::min(frame.frames, kMaxMpegFrameSamples);
            {
                std::lock_guard lock(titlesMutex_);
                titles_.frameDecoded(frame.startByte, nextFrameIndex_ + filled);
            }
            // Bytes between two frame starts over the PCM frames decoded between them: exact for a
            // constant bit rate, the average over more than 4 s for a variable one.
            if (decoded == 0)
                firstByte = frame.startByte;
            else if (double(decoded) > kByteRateAfterSeconds * rate && frame.startByte > firstByte)
                bytesPerSecond_.store(double(rate) * double(frame.startByte - firstByte) / double(decoded),
                                      std::memory_order_release);
            const double bps = bytesPerSecond_.load(std::memory_order_acquire);
            chunkEnd = frame.startByte + uint64_t(bps * double(frames) / rate);
            std::copy(frame.pcm, frame.pcm + frames * 2, chunk.begin() + long(filled * 2));
            filled += frames;
            decoded += frames;
        }
        if (filled > 0) {
            if (!writeToRing(chunk.data(), filled)) {
                if (stop_.load()) return DecodeEnd::Finished;
                serveSeek();
                return DecodeEnd::Seek;
            }
            nextFrameIndex_ += filled;
            filled = 0;
            decodedThrough_.store(chunkEnd, std::memory_order_release);
        }
        if (ended) return DecodeEnd::Finished;
    }
    return DecodeEnd::Finished;
}

bool RadioStream::writeToRing(const float* frames, size_t count) {
    PcmRing& ring = *ring_.load(std::memory_order_acquire);
    size_t done = 0;
    while (true) {
        done += ring.write(frames + done * 2, count - done);
        // Enough is buffered to play on: only while no seek waits, whose frames would be dropped.
        if (state() == RadioState::Buffering && !seekPending() && bufferedSeconds() >= radio::kPlayingSeconds) {
            int32_t buffering = int32_t(RadioState::Buffering);
            state_.compare_exchange_strong(buffering, int32_t(RadioState::Playing), std::memory_order_acq_rel);
        }
        if (done == count) return true;
        if (stop_.load() || seekPending()) return false;
        std::this_thread::sleep_for(kRingFullWait);
    }
}

void RadioStream::serveSeek() {
    int64_t target = seekRequest_.exchange(-1, std::memory_order_acq_rel);
    if (target < 0) return;
    // Start on a frame: from inside one, libmpg123 may take data for a header and decode garbage
    // or silence for several frames before it finds the real ones.
    const std::string ahead = store_.copy(uint64_t(target), uint64_t(target) + kSeekSyncBytes);
    if (const size_t frame = findMpegFrame(ahead); frame != std::string::npos) target += int64_t(frame);
    if (PcmRing* ring = ring_.load(std::memory_order_acquire)) ring->discardAll();
    std::string inForce;
    std::vector<std::pair<uint64_t, std::string>> later;
    for (TitleMark& mark : store_.titleMarks()) {
        if (mark.position <= uint64_t(target))
            inForce = std::move(mark.title);
        else
            later.emplace_back(mark.position, std::move(mark.title));
    }
    nextFrameIndex_ = handedOut_.load(std::memory_order_acquire);
    {
        std::lock_guard lock(titlesMutex_);
        titles_.reset(std::move(inForce), nextFrameIndex_, std::move(later));
    }
    decodePosition_.store(uint64_t(target), std::memory_order_release);
    decodedThrough_.store(uint64_t(target), std::memory_order_release);
}

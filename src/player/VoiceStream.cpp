// Decode worker and ring of one voice. The ring is single-producer (worker) single-consumer
// (audio thread); positions only grow, and the seek hand-shake tells the consumer where a new
// generation's frames begin so it can drop the old ones without touching the producer's side.
#include "player/VoiceStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <numeric>
#include <utility>

#include <soxr.h>

#include "platform/Log.h"

namespace {

constexpr uint64_t kRingFrames = 32768;   // about 0.7 s at 48 kHz
constexpr uint64_t kDecodeFrames = 1024;  // source frames per worker step
// Source frames of a neighbouring track run through the resampler at a gapless join: far more
// than the filter reaches, so the output near the join is what one long stream would give.
constexpr uint64_t kNeighbourFrames = 8192;
constexpr auto kIdleWait = std::chrono::milliseconds(3);
// A live stream arrives in real time at best, so its worker looks again less often.
constexpr auto kLiveIdleWait = std::chrono::milliseconds(40);
// Offline rendering waits for the worker on every block, so the worker looks again sooner.
constexpr auto kOfflineIdleWait = std::chrono::microseconds(200);

}  // namespace

VoiceStream::VoiceStream(std::unique_ptr<AudioDecoder> decoder, uint32_t outputRate, uint32_t outputChannels,
                         bool blocking)
    : decoder_(std::move(decoder)),
      sourceFormat_(decoder_->format()),
      sourceRate_(decoder_->format().sampleRate),
      sourceChannels_(decoder_->format().channels),
      outputRate_(outputRate),
      outputChannels_(outputChannels),
      blocking_(blocking),
      live_(decoder_->live()),
      matrix_(makeChannelMatrix(decoder_->format(), outputChannels)) {
    uint64_t length = 0;
    if (decoder_->length(length) == DecodeResult::Success) sourceLength_.store(length, std::memory_order_relaxed);
    capacity_ = kRingFrames;
    ring_.assign(capacity_ * outputChannels_, 0.0f);
    decodeBuffer_.resize(kDecodeFrames * sourceChannels_);
    mixBuffer_.resize(kDecodeFrames * outputChannels_);
    if (sourceRate_ != outputRate_) {
        soxr_error_t error = nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        resampler_ = soxr_create(sourceRate_, outputRate_, outputChannels_, &error, &io, &quality, nullptr);
        if (error) {
            logError("Resampler nicht verfügbar ({} → {} Hz): {}", sourceRate_, outputRate_, error);
            resampler_ = nullptr;
        }
    }
    // Room for one block at the output rate plus what the resampler may flush at the end.
    uint64_t resampled = uint64_t(std::ceil(double(kDecodeFrames) * outputRate_ / std::max(sourceRate_, 1u))) + 4096;
    resampleBuffer_.resize(resampled * outputChannels_);
    stepRoom_ = resampled;
    expectedOutput_ = outputLengthFrom(0);
    worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
}

VoiceStream::~VoiceStream() {
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    if (resampler_) soxr_delete(resampler_);
}

uint64_t VoiceStream::outputFrames(uint64_t sourceFrames) const {
    if (sourceRate_ == outputRate_ || !resampler_) return sourceFrames;
    return uint64_t(std::llround(double(sourceFrames) * outputRate_ / sourceRate_));
}

uint64_t VoiceStream::outputLengthFrom(uint64_t sourceFrame) const {
    const uint64_t length = sourceLength();
    if (length == 0 || sourceFrame >= length) return 0;
    return outputFrames(length - sourceFrame);
}

uint64_t VoiceStream::playLength(uint32_t generation, uint64_t sourceFrame) const {
    if (endKnownGen_.load(std::memory_order_acquire) == generation) return endLength_.load(std::memory_order_relaxed);
    return outputLengthFrom(sourceFrame);
}

uint32_t VoiceStream::requestSeek(uint64_t sourceFrame) {
    seekTarget_.store(sourceFrame, std::memory_order_relaxed);
    return requestedGen_.fetch_add(1, std::memory_order_release) + 1;
}

void VoiceStream::setFollower(std::unique_ptr<AudioDecoder> follower) {
    std::unique_ptr<AudioDecoder> old;
    std::lock_guard lock(neighboursMutex_);
    old = std::exchange(follower_, std::move(follower));
}

uint32_t VoiceStream::requestPrimedStart(std::unique_ptr<AudioDecoder> previous, uint64_t previousStart,
                                         uint64_t previousEnd) {
    std::lock_guard lock(neighboursMutex_);
    previous_ = std::move(previous);
    previousStart_ = previousStart;
    previousEnd_ = previousEnd;
    // The generation the seek below gets; only this thread asks for seeks.
    primedGen_ = requestedGen_.load(std::memory_order_relaxed) + 1;
    return requestSeek(0);
}

// ---- worker ----

void VoiceStream::work(std::stop_token stop) {
    try {
        if (decoder_->measureLength()) {
            uint64_t length = 0;
            if (decoder_->length(length) == DecodeResult::Success) {
                sourceLength_.store(length, std::memory_order_release);
                if (workerGen_ == 0 && producedOutput_ == 0) expectedOutput_ = outputLengthFrom(0);
            }
        }
        while (!stop.stop_requested()) {
            if (!produce(stop))
                std::this_thread::sleep_for(blocking_ ? kOfflineIdleWait : live_ ? kLiveIdleWait : kIdleWait);
        }
    } catch (const std::exception& e) {
        logError("Wiedergabe: Dekodierfehler ({}), Titel endet hier", e.what());
        serveSeeksAfterFailure(stop);
    }
}

void VoiceStream::serveSeeksAfterFailure(const std::stop_token& stop) {
    // What is in the ring still plays; the voice then ends, and so does every later seek.
    announceEnd(producedOutput_);
    workerEnded_ = true;
    endedGen_.store(workerGen_, std::memory_order_release);
    while (!stop.stop_requested()) {
        const uint32_t gen = requestedGen_.load(std::memory_order_acquire);
        if (gen != workerGen_) {
            workerGen_ = gen;
            producedOutput_ = 0;
            flushFrom_.store(writePos_.load(std::memory_order_relaxed), std::memory_order_relaxed);
            genStart_.store(seekTarget_.load(std::memory_order_relaxed), std::memory_order_relaxed);
            announceEnd(0);
            endedGen_.store(gen, std::memory_order_release);
            doneGen_.store(gen, std::memory_order_release);
        }
        std::this_thread::sleep_for(kIdleWait);
    }
}

void VoiceStream::announceEnd(uint64_t outputFrames) {
    endLength_.store(outputFrames, std::memory_order_relaxed);
    endKnownGen_.store(workerGen_, std::memory_order_release);
}

uint64_t VoiceStream::ringFree() const {
    return capacity_ - (writePos_.load(std::memory_order_relaxed) - readPos_.load(std::memory_order_acquire));
}

void VoiceStream::writeRing(const float* frames, uint64_t count) {
    uint64_t pos = writePos_.load(std::memory_order_relaxed);
    while (count > 0) {
        uint64_t index = pos % capacity_;
        uint64_t run = std::min(count, capacity_ - index);
        std::memcpy(&ring_[index * outputChannels_], frames, run * outputChannels_ * sizeof(float));
        frames += run * outputChannels_;
        count -= run;
        pos += run;
    }
    writePos_.store(pos, std::memory_order_release);
}

bool VoiceStream::waitForRoom(uint64_t frames, const std::stop_token& stop) {
    while (ringFree() < frames) {
        // A seek must not wait for a ring nobody drains (a paused voice).
        if (stop.stop_requested() || requestedGen_.load(std::memory_order_acquire) != workerGen_) return false;
        std::this_thread::sleep_for(kIdleWait);
    }
    return true;
}

bool VoiceStream::produce(const std::stop_token& stop) {
    uint32_t gen = requestedGen_.load(std::memory_order_acquire);
    if (gen != workerGen_) {
        uint64_t target = seekTarget_.load(std::memory_order_relaxed);
        if (const uint64_t length = sourceLength(); length > 0) target = std::min(target, length);
        if (decoder_->seek(target) != DecodeResult::Success)
            logWarn("Wiedergabe: Sprung auf Frame {} fehlgeschlagen", target);
        if (resampler_) soxr_clear(resampler_);
        discardOutput_ = 0;
        std::unique_ptr<AudioDecoder> previous;
        uint64_t previousStart = 0, previousEnd = 0;
        {
            std::lock_guard lock(neighboursMutex_);
            if (primedGen_ == gen) {
                previous = std::move(previous_);
                previousStart = previousStart_;
                previousEnd = previousEnd_;
            }
        }
        if (previous && resampler_ && decoder_->cursor() == 0) primeResampler(*previous, previousStart, previousEnd);
        workerGen_ = gen;
        expectedOutput_ = outputLengthFrom(decoder_->cursor());
        producedOutput_ = 0;
        workerEnded_ = false;
        genSourceStart_ = decoder_->cursor();
        flushFrom_.store(writePos_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        genStart_.store(decoder_->cursor(), std::memory_order_relaxed);
        doneGen_.store(gen, std::memory_order_release);
        return true;
    }
    if (workerEnded_) return false;
    if (ringFree() < stepRoom_) return false;

    uint64_t got = 0;
    DecodeResult result = decoder_->read(decodeBuffer_.data(), kDecodeFrames, got);
    const bool nothingYet = live_ && result == DecodeResult::Success && got == 0;
    if (!nothingYet && (result != DecodeResult::Success || got == 0)) {
        if (result != DecodeResult::AtEnd && result != DecodeResult::Success)
            logWarn("Wiedergabe: Dekodierfehler, Titel endet hier");
        finishAtEnd(stop);
        return true;
    }
    if (got > 0) writeDecoded(got);
    if (live_ && got < kDecodeFrames) {
        // The live source ran short: look again after a pause rather than fill the ring with silence.
        starvedReads_.fetch_add(1, std::memory_order_release);
        return false;
    }
    return true;
}

void VoiceStream::writeDecoded(uint64_t got) {
    convertChannels(matrix_, decodeBuffer_.data(), mixBuffer_.data(), got);
    const float* out = mixBuffer_.data();
    uint64_t outFrames = got;
    if (resampler_) {
        outFrames = resample(mixBuffer_.data(), got);
        out = resampleBuffer_.data();
    }
    if (expectedOutput_ > 0)
        outFrames = std::min(outFrames, expectedOutput_ - std::min(expectedOutput_, producedOutput_));
    writeRing(out, outFrames);
    producedOutput_ += outFrames;
}

void VoiceStream::finishAtEnd(const std::stop_token& stop) {
    // A stream that ends before its stated length (a truncated file) ends where its audio does,
    // and so does one of unknown length; padding covers only the resampler's rounding. Announced
    // before the ring drains, so a gapless successor can be moved to the real end in time.
    const uint64_t reached = decoder_->cursor();
    const uint64_t length = sourceLength();
    if (length == 0 || reached < length) expectedOutput_ = outputFrames(reached - std::min(reached, genSourceStart_));
    announceEnd(expectedOutput_);
    std::unique_ptr<AudioDecoder> follower;
    if (resampler_) {
        if (!awaitFollower(stop)) return;
        std::lock_guard lock(neighboursMutex_);
        follower = std::move(follower_);
    }
    // With a gapless successor the filter runs on into its first frames instead of into zeros.
    if (follower && !feedFollower(*follower, stop)) return;
    if (resampler_ && producedOutput_ < expectedOutput_) {
        // Drain the filter's tail.
        while (true) {
            size_t made = 0;
            soxr_process(resampler_, nullptr, 0, nullptr, resampleBuffer_.data(),
                         resampleBuffer_.size() / outputChannels_, &made);
            if (made == 0) break;
            const uint64_t keep =
                std::min<uint64_t>(made, expectedOutput_ - std::min(expectedOutput_, producedOutput_));
            if (!waitForRoom(keep, stop)) return;
            writeRing(resampleBuffer_.data(), keep);
            producedOutput_ += keep;
        }
    }
    // The voice lasts exactly as long as announced, so a scheduled successor meets it frame-exactly.
    while (expectedOutput_ > producedOutput_) {
        uint64_t pad = std::min<uint64_t>(expectedOutput_ - producedOutput_, mixBuffer_.size() / outputChannels_);
        if (!waitForRoom(pad, stop)) return;
        std::fill_n(mixBuffer_.data(), pad * outputChannels_, 0.0f);
        writeRing(mixBuffer_.data(), pad);
        producedOutput_ += pad;
    }
    workerEnded_ = true;
    endedGen_.store(workerGen_, std::memory_order_release);
}

uint64_t VoiceStream::resample(const float* frames, uint64_t count) {
    size_t used = 0, made = 0;
    soxr_process(resampler_, frames, count, &used, resampleBuffer_.data(), resampleBuffer_.size() / outputChannels_,
                 &made);
    const uint64_t drop = std::min<uint64_t>(discardOutput_, made);
    if (drop > 0) {
        std::memmove(resampleBuffer_.data(), resampleBuffer_.data() + drop * outputChannels_,
                     (made - drop) * outputChannels_ * sizeof(float));
        discardOutput_ -= drop;
    }
    return made - drop;
}

void VoiceStream::primeResampler(AudioDecoder& previous, uint64_t previousStart, uint64_t previousEnd) {
    if (previousEnd <= previousStart) return;
    // The previous track's output frame k lies at source position k / ratio from previousStart.
    // Running in from a source frame that is a whole number of rate periods after previousStart
    // puts this resampler's output on the same grid; what it makes before the join is dropped.
    const uint64_t common = std::gcd(uint64_t(sourceRate_), uint64_t(outputRate_));
    const uint64_t period = sourceRate_ / common, periodOutput = outputRate_ / common;
    const uint64_t span = previousEnd - previousStart;
    uint64_t from = span > kNeighbourFrames ? span - kNeighbourFrames : 0;
    from -= from % period;
    if (previous.seek(previousStart + from) != DecodeResult::Success) return;
    const uint64_t before = outputFrames(span) - from / period * periodOutput;  // output frames up to the join
    uint64_t made = 0;
    for (uint64_t left = span - from; left > 0;) {
        uint64_t got = 0;
        if (previous.read(decodeBuffer_.data(), std::min(left, kDecodeFrames), got) != DecodeResult::Success ||
            got == 0)
            break;
        convertChannels(matrix_, decodeBuffer_.data(), mixBuffer_.data(), got);
        made += resample(mixBuffer_.data(), got);
        left -= got;
        if (left == 0 && made <= before) {
            discardOutput_ = before - made;
            return;
        }
    }
    // The track before ended early or the filter ran past the join: start from zeros as usual.
    soxr_clear(resampler_);
    discardOutput_ = 0;
}

bool VoiceStream::awaitFollower(const std::stop_token& stop) {
    // A gapless successor may be planned after this stream was decoded to its end (a seek close to
    // the end). The filter's tail waits for it while enough is buffered to play on.
    const uint64_t keepPlaying = std::max<uint64_t>(outputRate_ / 20, 2 * kDecodeFrames);
    holdingTail_.store(true, std::memory_order_release);
    bool carryOn = true;
    while (true) {
        {
            std::lock_guard lock(neighboursMutex_);
            if (follower_) break;
        }
        const uint64_t buffered = writePos_.load(std::memory_order_relaxed) - readPos_.load(std::memory_order_acquire);
        if (buffered <= keepPlaying) break;
        if (stop.stop_requested() || requestedGen_.load(std::memory_order_acquire) != workerGen_) {
            carryOn = false;
            break;
        }
        std::this_thread::sleep_for(blocking_ ? kOfflineIdleWait : kIdleWait);
    }
    holdingTail_.store(false, std::memory_order_release);
    return carryOn;
}

bool VoiceStream::feedFollower(AudioDecoder& follower, const std::stop_token& stop) {
    if (follower.format().channels != sourceChannels_ || follower.format().sampleRate != sourceRate_) return true;
    for (uint64_t fed = 0; fed < kNeighbourFrames && producedOutput_ < expectedOutput_;) {
        uint64_t got = 0;
        if (follower.read(decodeBuffer_.data(), kDecodeFrames, got) != DecodeResult::Success || got == 0) break;
        fed += got;
        convertChannels(matrix_, decodeBuffer_.data(), mixBuffer_.data(), got);
        const uint64_t keep =
            std::min(resample(mixBuffer_.data(), got), expectedOutput_ - std::min(expectedOutput_, producedOutput_));
        if (!waitForRoom(keep, stop)) return false;
        writeRing(resampleBuffer_.data(), keep);
        producedOutput_ += keep;
    }
    return true;
}

// ---- audio thread ----

uint32_t VoiceStream::pull(float* out, uint32_t frames) {
    uint32_t done = 0;
    const uint64_t starvedBefore = live_ ? starvedReads_.load(std::memory_order_acquire) : 0;
    while (true) {
        done = doneGen_.load(std::memory_order_acquire);
        if (done != consumedGen_) {
            // The worker finished a seek: drop what it wrote before it, so it has room again.
            uint64_t from = flushFrom_.load(std::memory_order_relaxed);
            readPos_.store(std::max(readPos_.load(std::memory_order_relaxed), from), std::memory_order_release);
            consumedGen_ = done;
            cursor_ = 0;
            cursorBase_ = genStart_.load(std::memory_order_relaxed);
        }
        if (!blocking_) break;
        // Offline rendering waits for the worker, so a test hears no underrun, and lets it fill the
        // ring as far as it would while a device plays: the end of a stream becomes known as early
        // as in real time, whatever the speed of the two threads.
        const bool seeking = requestedGen_.load(std::memory_order_acquire) != done;
        const bool ended = endedGen_.load(std::memory_order_acquire) == done;
        const uint64_t available = writePos_.load(std::memory_order_acquire) - readPos_.load(std::memory_order_relaxed);
        const bool full = capacity_ - available < stepRoom_;
        const bool holding = holdingTail_.load(std::memory_order_acquire);
        if (live_) {
            // A live source is waited for until the ring holds the block or a read the worker
            // began after this pull found the source short: a test hears the source's underruns.
            const bool starved = starvedReads_.load(std::memory_order_acquire) >= starvedBefore + 2;
            if (!seeking && (ended || available >= frames || starved)) break;
        } else if (!seeking && (ended || (available >= frames && (full || holding)))) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (requestedGen_.load(std::memory_order_acquire) != done) return 0;  // a seek is pending
    uint64_t read = readPos_.load(std::memory_order_relaxed);
    uint64_t available = writePos_.load(std::memory_order_acquire) - read;
    uint32_t count = uint32_t(std::min<uint64_t>(available, frames));
    uint32_t left = count;
    while (left > 0) {
        uint64_t index = read % capacity_;
        uint64_t run = std::min<uint64_t>(left, capacity_ - index);
        std::memcpy(out, &ring_[index * outputChannels_], run * outputChannels_ * sizeof(float));
        out += run * outputChannels_;
        read += run;
        left -= uint32_t(run);
    }
    readPos_.store(read, std::memory_order_release);
    cursor_ += count;
    if (count < frames && endedGen_.load(std::memory_order_acquire) != done)
        underruns_.fetch_add(1, std::memory_order_relaxed);
    return count;
}

bool VoiceStream::atEnd() const {
    uint32_t done = doneGen_.load(std::memory_order_acquire);
    return done == consumedGen_ && requestedGen_.load(std::memory_order_acquire) == done &&
           endedGen_.load(std::memory_order_acquire) == done &&
           readPos_.load(std::memory_order_relaxed) == writePos_.load(std::memory_order_acquire);
}

// Mixer of the player: command queue, the audio-thread mix with scheduled starts, stops and
// fades, the processing stage, master volume and the analysis tap.
#include "player/AudioEngine.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/Log.h"
#include "player/VoiceStream.h"

namespace {

// head and tail are free-running 32-bit counters taken modulo this capacity, which stays
// consistent across their wraparound only because the capacity divides 2^32.
constexpr uint32_t kCommandCapacity = 256;  // a power of two

enum class CommandKind : uint8_t { Attach, Detach, Start, Stop, Fade, Volume };

}  // namespace

// For Start, Stop and Fade, `a` is the engine frame (0 means the frame current when the audio
// thread applies it); `b` is the fade length and `value` the fade target or volume.
struct AudioEngine::Command {
    CommandKind kind = CommandKind::Start;
    int slot = 0;
    VoiceStream* stream = nullptr;
    uint64_t a = 0, b = 0;
    float value = 0;
};

// Audio-thread state of one voice.
struct AudioEngine::Slot {
    VoiceStream* stream = nullptr;
    bool started = false;
    uint64_t startAt = 0;
    uint64_t stopAt = kNeverFrame;
    float volume = 1;
    float fadeFrom = 1, fadeTo = 1;
    uint64_t fadeStart = 0, fadeLength = 0;
    VoiceState state = VoiceState::Idle;

    // Linear over [fadeStart, fadeStart + fadeLength): from 1 to 0 starting at frame 1000 over 400
    // frames gives 0.5 at frame 1200; with length 0, every t from the start on returns fadeTo and
    // nothing is divided.
    float fadeGain(uint64_t t) const {
        if (t < fadeStart) return fadeFrom;
        if (t >= fadeStart + fadeLength) return fadeTo;
        return fadeFrom + (fadeTo - fadeFrom) * float(double(t - fadeStart) / double(fadeLength));
    }
};

// Seqlock-protected copy of a VoiceClock: odd `sequence` while the audio thread writes.
struct alignas(64) AudioEngine::Published {
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint64_t> engineTime{0}, cursor{0}, cursorBase{0};
    std::atomic<uint32_t> completedSeek{0};
    std::atomic<int32_t> state{0};
    std::atomic<float> gain{1};
};

// With no output the format keeps OutputFormat's defaults, so the tap and buffers are still sized
// and only available() reports the difference.
AudioEngine::AudioEngine(std::unique_ptr<AudioOutput> output)
    : output_(std::move(output)),
      tap_(std::make_unique<AudioSource>(kPlayerSourceName)),
      commands_(new Command[kCommandCapacity]),
      slots_(new Slot[kMaxVoices]),
      published_(new Published[kMaxVoices]) {
    if (output_) {
        format_ = output_->format();
        realtime_ = output_->realtime();
    }
    tap_->sampleRate.store(int32_t(format_.sampleRate));
    tap_->stereo.store(format_.channels > 1);
    // Sized once for the largest block so mix never allocates.
    block_.assign(size_t(kBlockFrames) * std::max(format_.channels, 1u), 0.0f);
    voiceBuffer_.assign(block_.size(), 0.0f);
    // A device that refuses to start is dropped, which makes addVoice refuse every decoder.
    if (output_ && !output_->start(&AudioEngine::renderCallback, this)) output_.reset();
    tap_->state.store(output_ ? kSourceRunning : kSourceFailed);
}

AudioEngine::~AudioEngine() {
    if (output_) output_->stop();
    // No callback runs any more: voices can go.
    for (auto& stream : owned_) stream.reset();
}

std::string AudioEngine::deviceName() const {
    return output_ ? output_->deviceName() : std::string();
}

// ---- main thread ----

bool AudioEngine::push(const Command& command) {
    // Only the main thread writes head, so a relaxed load suffices; the acquire on tail pairs with
    // the audio thread's release after it has read the slots it frees.
    uint32_t head = commandHead_.load(std::memory_order_relaxed);
    // A full queue means the audio thread is not running; wait briefly for it rather than lose
    // a start or stop (offline outputs drain it here).
    for (int attempt = 0; head - commandTail_.load(std::memory_order_acquire) >= kCommandCapacity; ++attempt) {
        // Offline, nothing else drains the queue, so the caller applies the commands itself; in
        // realtime mode it sleeps 1 ms per try and gives up after about 200 tries.
        if (!realtime_)
            applyCommands();
        else if (attempt > 200) {
            logError("Audio: Befehlswarteschlange voll");
            return false;
        } else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    commands_[head % kCommandCapacity] = command;
    // The slot is written before head is released, so applyCommands, which acquires head, never
    // reads a half-written command.
    commandHead_.store(head + 1, std::memory_order_release);
    return true;
}

VoiceStream* AudioEngine::streamOf(VoiceId id) const {
    // Null for an out-of-range slot, a serial left over from an earlier voice in that slot, or a
    // voice already passed to removeVoice, so calls with such ids do nothing.
    if (id.slot < 0 || id.slot >= kMaxVoices || serials_[size_t(id.slot)] != id.serial || retiring_[size_t(id.slot)])
        return nullptr;
    return owned_[size_t(id.slot)].get();
}

VoiceId AudioEngine::addVoice(std::unique_ptr<AudioDecoder> decoder) {
    if (!output_ || !decoder) return {};
    collect();
    for (int i = 0; i < kMaxVoices; ++i) {
        // A slot counts as free only once collect has reset its stream, after the audio thread has
        // applied Detach.
        if (owned_[size_t(i)]) continue;
        auto stream =
            std::make_unique<VoiceStream>(std::move(decoder), format_.sampleRate, format_.channels, !realtime_);
        // The audio thread does not publish a detached slot, so the main thread may reset it.
        Published& p = published_[size_t(i)];
        // The reset follows the seqlock protocol, so a racing voiceClock sees either the old
        // values or the fresh ones (Idle, cursor 0, the current time), never a mix of both.
        uint32_t seq = p.sequence.load(std::memory_order_relaxed);
        p.sequence.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        p.engineTime.store(time(), std::memory_order_relaxed);
        p.cursor.store(0, std::memory_order_relaxed);
        p.cursorBase.store(0, std::memory_order_relaxed);
        p.completedSeek.store(0, std::memory_order_relaxed);
        p.state.store(int32_t(VoiceState::Idle), std::memory_order_relaxed);
        p.gain.store(1.0f, std::memory_order_relaxed);
        p.sequence.store(seq + 2, std::memory_order_release);
        // Only the audio thread's Detach clears this flag, and collect waits for that before it
        // frees the stream.
        attached_[size_t(i)].store(true, std::memory_order_release);
        Command c{CommandKind::Attach, i, stream.get()};
        owned_[size_t(i)] = std::move(stream);
        // Bumping the serial makes ids from the slot's previous occupant fail streamOf.
        VoiceId id{i, ++serials_[size_t(i)]};
        push(c);
        return id;
    }
    logError("Audio: keine freie Stimme");
    return {};
}

void AudioEngine::removeVoice(VoiceId id) {
    if (!streamOf(id)) return;
    // Marked at once, so further calls with this id are ignored while the stream lives on until
    // the audio thread has applied Detach.
    retiring_[size_t(id.slot)] = true;
    push(Command{CommandKind::Detach, id.slot});
    // Offline, collect applies the Detach itself and frees the stream at once; in realtime mode it
    // is freed by the first collect after the audio thread lets go.
    collect();
}

void AudioEngine::collect() {
    if (!realtime_) applyCommands();
    for (int i = 0; i < kMaxVoices; ++i) {
        // The acquire pairs with the release in Detach, so once this reads false the audio thread
        // no longer touches the stream.
        if (!retiring_[size_t(i)] || attached_[size_t(i)].load(std::memory_order_acquire)) continue;
        owned_[size_t(i)].reset();  // joins the decode worker
        retiring_[size_t(i)] = false;
    }
}

bool AudioEngine::holdsVoice(VoiceId id) const {
    return id.slot >= 0 && id.slot < kMaxVoices && serials_[size_t(id.slot)] == id.serial &&
           owned_[size_t(id.slot)] != nullptr;
}

void AudioEngine::startVoice(VoiceId id, uint64_t at) {
    if (streamOf(id)) push(Command{CommandKind::Start, id.slot, nullptr, at});
}

void AudioEngine::stopVoice(VoiceId id, uint64_t at) {
    if (streamOf(id)) push(Command{CommandKind::Stop, id.slot, nullptr, at});
}

void AudioEngine::fadeVoice(VoiceId id, float to, uint64_t start, uint64_t length) {
    if (streamOf(id)) push(Command{CommandKind::Fade, id.slot, nullptr, start, length, to});
}

void AudioEngine::setVoiceVolume(VoiceId id, float gain) {
    if (streamOf(id)) push(Command{CommandKind::Volume, id.slot, nullptr, 0, 0, gain});
}

uint32_t AudioEngine::seekVoice(VoiceId id, uint64_t sourceFrame) {
    VoiceStream* stream = streamOf(id);
    // Seeks bypass the command queue and go straight to the stream.
    return stream ? stream->requestSeek(sourceFrame) : 0;
}

void AudioEngine::setVoiceFollower(VoiceId id, std::unique_ptr<AudioDecoder> follower) {
    if (VoiceStream* stream = streamOf(id)) stream->setFollower(std::move(follower));
}

uint32_t AudioEngine::primeVoice(VoiceId id, std::unique_ptr<AudioDecoder> previous, uint64_t previousStart,
                                 uint64_t previousEnd) {
    VoiceStream* stream = streamOf(id);
    return stream ? stream->requestPrimedStart(std::move(previous), previousStart, previousEnd) : 0;
}

DecodedFormat AudioEngine::voiceFormat(VoiceId id) const {
    VoiceStream* stream = streamOf(id);
    return stream ? stream->sourceFormat() : DecodedFormat{};
}

VoiceClock AudioEngine::voiceClock(VoiceId id) const {
    VoiceClock clock;
    if (!streamOf(id)) return clock;
    const Published& p = published_[size_t(id.slot)];
    // Seqlock read: it retries while the sequence is odd or has changed across the loads; the
    // fence keeps the field loads before the second sequence load.
    while (true) {
        uint32_t before = p.sequence.load(std::memory_order_acquire);
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        clock.engineTime = p.engineTime.load(std::memory_order_relaxed);
        clock.cursor = p.cursor.load(std::memory_order_relaxed);
        clock.cursorBase = p.cursorBase.load(std::memory_order_relaxed);
        clock.completedSeek = p.completedSeek.load(std::memory_order_relaxed);
        clock.state = VoiceState(p.state.load(std::memory_order_relaxed));
        clock.gain = p.gain.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (p.sequence.load(std::memory_order_relaxed) == before) return clock;
    }
}

uint32_t AudioEngine::voiceSourceRate(VoiceId id) const {
    VoiceStream* s = streamOf(id);
    return s ? s->sourceRate() : 0;
}

uint64_t AudioEngine::voiceSourceLength(VoiceId id) const {
    VoiceStream* s = streamOf(id);
    return s ? s->sourceLength() : 0;
}

uint64_t AudioEngine::voiceOutputLength(VoiceId id, uint32_t generation, uint64_t sourceFrame) const {
    VoiceStream* s = streamOf(id);
    return s ? s->playLength(generation, sourceFrame) : 0;
}

void AudioEngine::setMasterVolume(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    // Squaring the clamped value: v 0.5 gives gain 0.25, about -12 dB.
    masterGain_.store(v * v, std::memory_order_relaxed);
}

void AudioEngine::renderOffline(float* out, uint32_t frames) {
    if (!output_ || realtime_) return;
    mix(out, frames);
    collect();
}

// ---- audio thread ----

void AudioEngine::renderCallback(void* self, float* out, uint32_t frames) {
    static_cast<AudioEngine*>(self)->mix(out, frames);
}

void AudioEngine::applyCommands() {
    // `now` is the first frame of the coming block, so a 0 time in Start, Stop or Fade acts from
    // that frame.
    const uint64_t now = time_.load(std::memory_order_relaxed);
    uint32_t tail = commandTail_.load(std::memory_order_relaxed);
    const uint32_t head = commandHead_.load(std::memory_order_acquire);
    for (; tail != head; ++tail) {
        const Command& c = commands_[tail % kCommandCapacity];
        Slot& s = slots_[size_t(c.slot)];
        switch (c.kind) {
            case CommandKind::Attach:
                // Attach and Detach reset every schedule and gain field, so a reused slot inherits
                // nothing from its previous voice.
                s = Slot{};
                s.stream = c.stream;
                break;
            case CommandKind::Detach:
                s = Slot{};
                attached_[size_t(c.slot)].store(false, std::memory_order_release);
                break;
            case CommandKind::Start:
                s.started = true;
                s.startAt = c.a == 0 ? now : c.a;
                s.stopAt = kNeverFrame;
                s.state = VoiceState::Idle;  // the mix finds out again whether the stream has ended
                break;
            case CommandKind::Stop:
                s.stopAt = c.a == 0 ? now : c.a;
                break;
            case CommandKind::Fade: {
                uint64_t start = c.a == 0 ? now : c.a;
                // The new fade starts from the gain at arrival, so there is no jump: halfway
                // through a fade from 1 to 0, a fade to 1 starts from 0.5.
                s.fadeFrom = s.fadeGain(now);
                s.fadeTo = c.value;
                s.fadeStart = start;
                s.fadeLength = c.b;
                break;
            }
            case CommandKind::Volume:
                s.volume = c.value;
                break;
        }
    }
    // Releasing the tail tells push that these command slots may be reused.
    commandTail_.store(tail, std::memory_order_release);
}

void AudioEngine::mixVoice(Slot& s, uint64_t blockStart, uint32_t frames, float* block) {
    if (!s.stream || !s.started || s.state == VoiceState::Ended) return;
    const uint64_t blockEnd = blockStart + frames;
    // This clips the block to the voice's window: for block 1000–2024 with startAt 1500 and stopAt
    // 1800, 300 frames are pulled and written from offset 500.
    const uint64_t begin = std::max(blockStart, s.startAt);
    const uint64_t end = std::min(blockEnd, s.stopAt);
    if (begin < end) {
        const uint32_t want = uint32_t(end - begin);
        const uint64_t shortBefore = s.stream->underruns();
        const uint32_t got = s.stream->pull(voiceBuffer_.data(), want);
        if (s.stream->underruns() != shortBefore) underruns_.fetch_add(1, std::memory_order_relaxed);
        const uint32_t ch = format_.channels;
        float* dst = block + (begin - blockStart) * ch;
        const float* src = voiceBuffer_.data();
        // Only `got` frames are added; on a short pull, the rest of the window keeps what the
        // other voices wrote.
        for (uint32_t f = 0; f < got; ++f) {
            const float gain = s.volume * s.fadeGain(begin + f);
            for (uint32_t c = 0; c < ch; ++c) dst[c] += src[c] * gain;
            dst += ch;
            src += ch;
        }
        if (got > 0) s.state = VoiceState::Playing;
        // A short pull alone is only an underrun; a short pull at the stream's end marks the voice
        // Ended, and it is then skipped until the next Start.
        if (got < want && s.stream->atEnd()) s.state = VoiceState::Ended;
    }
    // Stopped is set once the block reaches stopAt, even if the window was empty.
    if (s.state != VoiceState::Ended && blockEnd >= s.stopAt && s.stopAt != kNeverFrame) s.state = VoiceState::Stopped;
}

void AudioEngine::publish(int index) {
    const Slot& s = slots_[size_t(index)];
    Published& p = published_[size_t(index)];
    uint32_t seq = p.sequence.load(std::memory_order_relaxed);
    p.sequence.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const uint64_t now = time_.load(std::memory_order_relaxed);
    p.engineTime.store(now, std::memory_order_relaxed);
    p.cursor.store(s.stream->cursor(), std::memory_order_relaxed);
    p.cursorBase.store(s.stream->cursorBase(), std::memory_order_relaxed);
    p.completedSeek.store(s.stream->completedSeek(), std::memory_order_relaxed);
    p.state.store(int32_t(s.state), std::memory_order_relaxed);
    // The published fade gain is for the end of the block just mixed.
    p.gain.store(s.fadeGain(now), std::memory_order_relaxed);
    p.sequence.store(seq + 2, std::memory_order_release);
}

void AudioEngine::mix(float* out, uint32_t frames) {
    // Commands are applied once per call, so every block sees the same schedule; a 2500-frame call
    // is mixed as 1024, 1024 and 452 frames.
    applyCommands();
    const uint32_t ch = format_.channels;
    MixStage* stage = stage_.load(std::memory_order_acquire);
    // The stage and master gain are read once per call, so a change takes effect from the next
    // call.
    const float master = masterGain_.load(std::memory_order_relaxed);
    uint64_t t = time_.load(std::memory_order_relaxed);
    while (frames > 0) {
        const uint32_t n = std::min(frames, kBlockFrames);
        float* block = block_.data();
        std::fill_n(block, size_t(n) * ch, 0.0f);
        for (int i = 0; i < kMaxVoices; ++i) mixVoice(slots_[size_t(i)], t, n, block);
        if (stage) stage->process(block, n, ch);
        for (size_t k = 0; k < size_t(n) * ch; ++k) out[k] = block[k] * master;
        writeInterleaved(*tap_, out, n, int(ch));
        out += size_t(n) * ch;
        frames -= n;
        t += n;
    }
    // time_ advances only after the whole call, so time() and the next `now` both name the first
    // frame not yet mixed.
    time_.store(t, std::memory_order_release);
    // Every slot that holds a stream is published, stopped and ended voices included, so their
    // clocks stay current.
    for (int i = 0; i < kMaxVoices; ++i)
        if (slots_[size_t(i)].stream) publish(i);
}

// Internet radio: one tuned station. Given a stream or playlist address, `RadioStream` connects
// with the ICY metadata protocol, keeps the received MP3 bytes in its `StreamStore`, decodes them
// to stereo float PCM at the stream's rate and hands that PCM to the player; song titles become
// current when their audio is heard. Lost connections are retried a few times; a failure ends in
// one user-readable text and nothing restarts by itself. Two threads of its own: `networkLoop`
// and `decodeLoop`; the player's side only reads state and the PCM, and asks for seeks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "radio/PcmRing.h"
#include "radio/RadioCapture.h"
#include "radio/StreamStore.h"
#include "radio/TitleQueue.h"

class StreamDecoder;

enum class RadioState : int32_t { Connecting = 0, Buffering = 1, Playing = 2, Failed = 3 };

namespace radio {
inline constexpr uint64_t kMinStartBytes = 16384;     // stored before the decoder starts
inline constexpr uint64_t kDecoderReadAhead = 17408;  // bytes the decoder may have read beyond what it decoded
inline constexpr double kRingSeconds = 8.0;           // PCM decoded ahead at most
inline constexpr size_t kDecodeChunkFrames = 2048;    // frames written into the ring at once
inline constexpr double kPlayingSeconds = 1.5;        // buffered before Buffering becomes Playing
inline constexpr size_t kPlaylistLimitBytes = 65536;  // largest playlist downloaded
inline constexpr int kPlaylistSteps = 3;              // nested playlists followed
inline constexpr int kReconnects = 5;                 // per station, for its whole life
inline constexpr double kReconnectPauseSeconds = 2.0;
}  // namespace radio

class RadioStream {
public:
    // Starts both threads at once.
    explicit RadioStream(std::string url);
    // Stop flag, close the store, join the network thread, then the decode thread.
    ~RadioStream();
    RadioStream(const RadioStream&) = delete;
    RadioStream& operator=(const RadioStream&) = delete;

    // ---- any thread ----
    RadioState state() const { return RadioState(state_.load(std::memory_order_acquire)); }
    std::string errorText() const;    // the first failure; empty before one
    std::string stationName() const;  // "icy-name" of the last accepted response, UTF-8
    std::string streamUrl() const;    // the given address, or the stream a playlist named
    uint32_t sampleRate() const { return sampleRate_.load(std::memory_order_acquire); }  // 0 until known
    double bufferedSeconds() const;                                                      // PCM waiting in the ring
    // The data source asked for more frames than there were since the last call.
    bool takeUnderrun() { return underrun_.exchange(false, std::memory_order_acq_rel); }
    uint64_t receivedBytes() const { return store_.liveEnd(); }  // audio bytes since creation
    double bytesPerSecond() const { return bytesPerSecond_.load(std::memory_order_acquire); }  // 0 until known
    uint64_t decodeBytePosition() const { return decodePosition_.load(std::memory_order_acquire); }
    const StreamStore& store() const { return store_; }

    // The delay behind live that buffering alone causes, −1 until taken (the time machine's).
    double liveDelayBaseline() const { return liveDelayBaseline_.load(std::memory_order_acquire); }
    void setLiveDelayBaseline(double seconds) { liveDelayBaseline_.store(seconds, std::memory_order_release); }

    // ---- the player's frame loop ----
    // The listener has heard `heardFrames` of the frames handed out: advances the title queue.
    // True when the current title changed.
    bool advanceTitle(uint64_t heardFrames);
    std::string currentTitle() const;
    // Asks the decoder to restart at a stored byte: clamped to [oldest, live end − 2 s] (the oldest
    // byte while the byte rate is unknown); the state becomes Buffering unless Failed.
    void requestSeek(uint64_t bytePosition);
    // Counts the seeks asked for: a voice made before the last one reads nothing more.
    uint64_t seekGeneration() const { return seekGeneration_.load(std::memory_order_acquire); }
    // The store byte up to which decoded PCM went into the ring (the seek target right after a seek).
    uint64_t decodedThroughByte() const { return decodedThrough_.load(std::memory_order_acquire); }
    // The song at play byte `playback`, its bytes still shared with the store.
    PendingCapture captureAt(uint64_t playback) const;

    // ---- the data source (the player's voice worker) ----
    // Copies up to `frames` stereo frames from the ring; fewer (and the underrun flag) when it runs
    // short. Never pads with silence: the caller decides what a short read means.
    size_t readFrames(float* out, size_t frames);
    // Frames handed out since creation: the play position the titles are placed against.
    uint64_t framesHandedOut() const { return handedOut_.load(std::memory_order_acquire); }
    // No frame will come any more: failed and the ring is empty.
    bool finished() const;

private:
    void networkLoop();
    void decodeLoop();
    // Network thread.
    bool followPlaylist(std::string& url, int& steps, bool byContentType);
    void onAudio(std::string_view bytes);
    void onTitle(std::string_view raw);
    void waitBeforeReconnect();
    // Decode thread.
    enum class DecodeEnd { Finished, Seek };
    DecodeEnd decodeFrom(StreamDecoder& decoder);
    bool writeToRing(const float* frames, size_t count);  // false when stopped or a seek arrived
    void serveSeek();
    // Any thread.
    void fail(const std::string& text);
    bool seekPending() const { return seekRequest_.load(std::memory_order_acquire) >= 0; }

    const std::string givenUrl_;
    std::atomic<int32_t> state_{int32_t(RadioState::Connecting)};
    std::atomic<bool> stop_{false};      // set once by the destructor; every loop and wait reads it
    std::atomic<bool> underrun_{false};  // set by the data source
    StreamStore store_;

    mutable std::mutex stateMutex_;
    std::string error_;        // guarded by stateMutex_; the first failure only
    std::string stationName_;  // guarded by stateMutex_
    std::string resolvedUrl_;  // guarded by stateMutex_

    mutable std::mutex titlesMutex_;
    TitleQueue titles_;  // guarded by titlesMutex_

    std::atomic<uint32_t> sampleRate_{0};      // decode thread stores once, before ring_
    std::unique_ptr<PcmRing> ringStorage_;     // decode thread creates it once
    std::atomic<PcmRing*> ring_{nullptr};      // published after creation
    std::atomic<uint64_t> handedOut_{0};       // data source
    std::atomic<uint64_t> decodePosition_{0};  // store byte the decoder (re)started at
    std::atomic<int64_t> seekRequest_{-1};     // frame loop stores, decode thread takes
    std::atomic<double> bytesPerSecond_{0};
    std::atomic<double> liveDelayBaseline_{-1};
    std::atomic<uint64_t> seekGeneration_{0};
    std::atomic<uint64_t> decodedThrough_{0};

    // Network thread only.
    bool audioReceived_ = false;  // for the object's lifetime
    int reconnects_ = 0;          // for the object's lifetime
    // Decode thread only.
    uint64_t nextFrameIndex_ = 0;  // handed-out position of the next frame written into the ring

    std::thread network_, decode_;  // declared last: started when everything else exists
};

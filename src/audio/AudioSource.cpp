// AudioSource lifetime, the producer's block writers and the level readers.
#include "audio/AudioSource.h"

#include <algorithm>
#include <array>
#include <cmath>

AudioSource::~AudioSource() {
    // Only a source that ran startWorker has a worker; the stop request lets its body see
    // stop_requested and return, so join does not wait forever.
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

std::string AudioSource::name() const {
    // The name is set by the producer thread and read by others, so both sides lock; name() hands
    // out a copy.
    std::lock_guard lock(nameMutex_);
    return name_;
}

void AudioSource::setName(std::string name) {
    std::lock_guard lock(nameMutex_);
    name_ = std::move(name);
}

void AudioSource::startWorker(std::function<void(std::stop_token, AudioSource&)> body) {
    // The lambda holds `this`; the destructor joins the thread before any member goes away.
    worker_ = std::jthread([this, body = std::move(body)](std::stop_token stop) { body(stop, *this); });
}

void writeFrames(AudioSource& source, std::span<const float> mono, std::span<const float> left,
                 std::span<const float> right, bool stereo) {
    appendToRing(source.mono, mono);
    appendToRing(source.left, left);
    appendToRing(source.right, right);
    // Stored relaxed after the three rings: the flag orders nothing against the ring contents.
    source.stereo.store(stereo, std::memory_order_relaxed);
}

void writeInterleaved(AudioSource& source, const float* interleaved, int64_t frames, int channels) {
    // Zero or negative channels would make `scale` infinite or negative; such calls write nothing.
    if (channels <= 0) return;
    // One block per channel role on the stack keeps the write free of allocation; longer input is
    // split into several writeFrames calls.
    std::array<float, 3 * kMaxWriteFrames> buffer;  // mono, left, right of one block
    float* mono = buffer.data();
    float* left = mono + kMaxWriteFrames;
    float* right = left + kMaxWriteFrames;
    const float scale = 1.0f / static_cast<float>(channels);
    while (frames > 0) {
        // For frames = 2.5 × kMaxWriteFrames this yields two full blocks and a half block.
        const int block = static_cast<int>(std::min<int64_t>(frames, kMaxWriteFrames));
        // Null input: zeros go out each block and `interleaved` is not advanced.
        if (!interleaved) {
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        } else {
            for (int f = 0; f < block; ++f) {
                const float* frame = interleaved + static_cast<int64_t>(f) * channels;
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c) sum += frame[c];
                mono[f] = sum * scale;
                // With more than two channels left and right take only channels 0 and 1, while
                // mono averages all; six channels give mono = sum / 6.
                left[f] = channels > 1 ? frame[0] : mono[f];
                right[f] = channels > 1 ? frame[1] : mono[f];
            }
            interleaved += static_cast<int64_t>(block) * channels;
        }
        writeFrames(source, {mono, static_cast<size_t>(block)}, {left, static_cast<size_t>(block)},
                    {right, static_cast<size_t>(block)}, channels > 1);
        frames -= block;
    }
}

float peakLevel(const AudioSource& source) {
    std::array<float, 1024> recent;
    // The array is filled with the newest mono samples; the reader never blocks the producer.
    snapshot(source.mono, recent);
    float peak = 0.0f;
    // fabs lets negative excursions count as much as positive ones.
    for (float v : recent) peak = std::max(peak, std::fabs(v));
    return peak;
}

float rmsLevel(const AudioSource& source) {
    std::array<float, 2048> recent;
    snapshot(source.mono, recent);
    return rootMeanSquare(recent);
}

float rootMeanSquare(std::span<const float> samples) {
    // Empty input returns 0 instead of dividing by zero.
    if (samples.empty()) return 0.0f;
    // Eight independent partial sums: the compiler may keep them in one vector register, where a
    // single running sum would wait on each addition.
    std::array<float, 8> partial{};
    size_t i = 0;
    // With 2050 samples, 256 groups of 8 cover 2048 and the last 2 go through the double tail
    // loop.
    for (; i + 8 <= samples.size(); i += 8)
        for (size_t lane = 0; lane < 8; ++lane) partial[lane] += samples[i + lane] * samples[i + lane];
    double sum = 0.0;
    for (; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
    for (float p : partial) sum += p;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

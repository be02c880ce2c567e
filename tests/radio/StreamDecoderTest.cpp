// libmpg123 over the stream store: each decoded frame names the store byte its MPEG frame began
// at, mono streams come out as stereo, the decoder waits for bytes still to come, and bytes that
// are no MP3 do not start it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "media/MediaTools.h"
#include "radio/Mp3Frames.h"
#include "radio/StreamDecoder.h"

namespace {

// A sine tone made by sox, encoded by lame without an Info frame (as stations send it).
std::string makeMp3(const fs::path& dir, uint32_t rate, uint32_t channels, double seconds,
                    const std::vector<std::string>& lameArgs) {
    // Both files go in the caller's directory, so each call overwrites the previous tone; the MP3
    // bytes are read back before returning.
    const fs::path wav = dir / "tone.wav", mp3 = dir / "tone.mp3";
    media::mustRun({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), wav.string(), "synth",
                    std::to_string(seconds), "sine", "440", "vol", "0.7"});
    // The fixed options come first and the two paths last, so lameArgs only adds encoder settings
    // between them.
    std::vector<std::string> lame = {"lame", "--quiet", "-t"};
    lame.insert(lame.end(), lameArgs.begin(), lameArgs.end());
    lame.push_back(wav.string());
    lame.push_back(mp3.string());
    media::mustRun(lame);
    return media::readFile(mp3);
}

TEST(StreamDecoder, EachFrameNamesTheStoreByteItsMpegFrameBeganAt) {
    TempDir dir;
    const std::string mp3 = makeMp3(dir.path(), 44100, 2, 3, {"--cbr", "-b", "128"});
    // These offsets count from the start of the MP3 alone; in the store every frame sits 777 junk
    // bytes later, which the loop adds back.
    const auto offsets = mp3::frameOffsets(mp3);
    // Three seconds at 44100 Hz is 132300 samples, about 115 MPEG frames of 1152 samples, so more
    // than 100 offsets shows the parser found the stream.
    ASSERT_GT(offsets.size(), 100u);
    StreamStore store;
    const std::string junk(777, 'j');  // what a connection might deliver before the first frame
    store.append(junk);
    store.append(mp3);
    // After the close, next() returns false at the end of the bytes instead of waiting for more,
    // which ends the loop below.
    store.close();
    std::atomic<bool> stop{false};
    StreamDecoder decoder(store, 0, stop);
    ASSERT_TRUE(decoder.start());
    EXPECT_EQ(decoder.sampleRate(), 44100u);
    StreamDecoder::Frame frame;
    size_t count = 0;
    while (decoder.next(frame)) {
        // Checked before indexing offsets, so an extra decoded frame fails the test instead of
        // reading past the vector.
        ASSERT_LT(count, offsets.size());
        ASSERT_EQ(frame.startByte, junk.size() + offsets[count]) << "frame " << count;
        ASSERT_EQ(frame.frames, mp3::kSamplesPerFrame);
        ++count;
    }
    EXPECT_EQ(count, offsets.size());
    // After the last frame the reader has consumed every store byte, the junk included: 777 plus
    // the MP3's size.
    EXPECT_EQ(decoder.readPosition(), junk.size() + mp3.size());
}

TEST(StreamDecoder, MonoComesOutAsStereoAtTheStreamsRate) {
    TempDir dir;
    // "-m m" makes lame write a mono stream, at 48 kHz and a constant 64 kbit/s.
    const std::string mp3 = makeMp3(dir.path(), 48000, 1, 1, {"-m", "m", "--cbr", "-b", "64"});
    StreamStore store;
    store.append(mp3);
    store.close();
    std::atomic<bool> stop{false};
    StreamDecoder decoder(store, 0, stop);
    ASSERT_TRUE(decoder.start());
    EXPECT_EQ(decoder.sampleRate(), 48000u);
    StreamDecoder::Frame frame;
    float peak = 0;
    while (decoder.next(frame))
        for (size_t i = 0; i < frame.frames; ++i) {
            // pcm interleaves two floats per sample frame, left at i*2 and right at i*2+1; equal
            // pairs show the one channel was copied to both.
            ASSERT_EQ(frame.pcm[i * 2], frame.pcm[i * 2 + 1]);
            peak = std::max(peak, std::abs(frame.pcm[i * 2]));
        }
    // sox made the tone at volume 0.7, so a peak above 0.5 shows real audio came through rather
    // than silence.
    EXPECT_GT(peak, 0.5f);
}

TEST(StreamDecoder, WaitsForBytesThatAreStillToCome) {
    TempDir dir;
    const std::string mp3 = makeMp3(dir.path(), 44100, 2, 2, {"--cbr", "-b", "128"});
    const size_t frames = mp3::frameOffsets(mp3).size();
    StreamStore store;
    // Only the first 5000 bytes are there when start() runs; the rest arrives in 3000-byte pieces
    // every 10 ms from another thread.
    store.append(mp3.substr(0, 5000));
    std::thread network([&] {
        // substr clamps the last piece to what is left, so the final append may be shorter than
        // 3000 bytes.
        for (size_t at = 5000; at < mp3.size(); at += 3000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            store.append(mp3.substr(at, 3000));
        }
        store.close();
    });
    std::atomic<bool> stop{false};
    StreamDecoder decoder(store, 0, stop);
    ASSERT_TRUE(decoder.start());
    StreamDecoder::Frame frame;
    size_t count = 0;
    while (decoder.next(frame)) ++count;
    network.join();
    // Every frame is decoded despite the gaps, so next() waited whenever the store ran dry instead
    // of taking that as the end.
    EXPECT_EQ(count, frames);
}

TEST(StreamDecoder, BytesThatAreNoMp3DoNotStartIt) {
    StreamStore store;
    // About 100 KB of HTML text and no MPEG frame: start() must fail on it, and next() then yields
    // nothing.
    std::string page = "<html><head><title>Anmeldung</title></head><body>";
    while (page.size() < 100000) page += "Bitte melden Sie sich an. ";
    store.append(page);
    store.close();
    std::atomic<bool> stop{false};
    StreamDecoder decoder(store, 0, stop);
    EXPECT_FALSE(decoder.start());
    StreamDecoder::Frame frame;
    EXPECT_FALSE(decoder.next(frame));
}

}  // namespace

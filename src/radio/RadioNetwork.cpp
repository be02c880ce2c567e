// The network thread of a station: playlists, the stream request with ICY metadata, the decision
// on the response head, and the reconnects after a lost connection.
#include <algorithm>
#include <chrono>
#include <thread>

#include "net/Http.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"
#include "radio/IcyDemux.h"
#include "radio/RadioStream.h"
#include "radio/RadioTexts.h"
#include "radio/StreamAddress.h"

namespace {

constexpr size_t kTrickleBytes = 4096;
constexpr auto kTrickleWait = std::chrono::milliseconds(100);

}  // namespace

void RadioStream::networkLoop() {
    setCurrentThreadName("radio-net");
    std::string url = givenUrl_;
    int playlistSteps = 0;
    // A failure is final: after it (also the decoder's) nothing is asked of the server any more.
    while (!stop_.load() && state() != RadioState::Failed) {
        if (isPlaylistAddress(url)) {
            if (!followPlaylist(url, playlistSteps, false)) return;
            continue;
        }
        http::Request request;
        request.url = url;
        request.headers = {{"Icy-MetaData", "1"}, {"Accept", "*/*"}};
        request.acceptIcyStatus = true;
        HeadDecision decision;
        IcyDemux demux;
        const IcyAudioSink audio = [this](std::string_view bytes) { onAudio(bytes); };
        const IcyTitleSink title = [this](std::string_view raw) { onTitle(raw); };
        const std::string error = http::stream(
            request,
            [&](const http::ResponseInfo& head) {
                decision = decideHead(head);
                if (decision.kind != HeadDecision::Kind::Stream) return false;
                if (!head.icyName.empty()) {
                    std::string name = stationText(head.icyName);
                    std::lock_guard lock(stateMutex_);
                    stationName_ = std::move(name);
                }
                demux = IcyDemux(uint32_t(std::max(head.icyMetaint, 0)));
                return true;
            },
            [&](std::string_view chunk) {
                demux.feed(chunk, audio, title);
                // Keeping up with live, bytes trickle in a few hundred at a time; taking them in
                // batches saves most of the wake-ups (the socket holds what arrives meanwhile).
                if (chunk.size() < kTrickleBytes) std::this_thread::sleep_for(kTrickleWait);
                return !stop_.load() && state() != RadioState::Failed;
            },
            stop_);
        if (stop_.load() || state() == RadioState::Failed) return;
        if (decision.kind == HeadDecision::Kind::Playlist) {
            if (!followPlaylist(url, playlistSteps, true)) return;
            continue;
        }
        if (decision.kind == HeadDecision::Kind::Refused) {
            fail(decision.failure);
            return;
        }
        // A station that never sent audio is not asked again; one that did gets a few more tries
        // over the whole time it is tuned.
        if (!audioReceived_ || reconnects_ >= radio::kReconnects) {
            fail(error.empty() ? std::string(kStreamEndedText) : error);
            return;
        }
        ++reconnects_;
        logWarn("Radio: Verbindung verloren ({}), Versuch {}", error.empty() ? std::string("Ende") : error,
                reconnects_);
        waitBeforeReconnect();
    }
}

bool RadioStream::followPlaylist(std::string& url, int& steps, bool byContentType) {
    ++steps;
    std::string body;
    const std::string error = http::fetch(url, body, radio::kPlaylistLimitBytes, stop_);
    if (stop_.load()) return false;
    // A playlist named by its address reports why its download failed; one that only turned out
    // to be a playlist from its content type gets the playlist text for every failure.
    if (!error.empty()) {
        fail(byContentType ? std::string(kNoPlayableStreamText) : error);
        return false;
    }
    std::string found = pickStreamUrl(body);
    if (found.empty() || steps > radio::kPlaylistSteps) {
        fail(kNoPlayableStreamText);
        return false;
    }
    url = found;
    std::lock_guard lock(stateMutex_);
    resolvedUrl_ = std::move(found);
    return true;
}

void RadioStream::onAudio(std::string_view bytes) {
    audioReceived_ = true;
    store_.append(bytes);
}

void RadioStream::onTitle(std::string_view raw) {
    std::string title = stationText(raw);
    store_.addTitle(title);
    const uint64_t position = store_.liveEnd();
    std::lock_guard lock(titlesMutex_);
    titles_.addAtByte(position, std::move(title));
}

void RadioStream::waitBeforeReconnect() {
    using namespace std::chrono;
    const auto until =
        steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(radio::kReconnectPauseSeconds));
    while (!stop_.load() && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(50));
}

// Offline output: no device and no thread; the engine renders when a test or benchmark asks.
#include "player/AudioOutput.h"

namespace {

class OfflineOutput final : public AudioOutput {
public:
    explicit OfflineOutput(OutputFormat format) : format_(format) {}
    OutputFormat format() const override { return format_; }
    bool realtime() const override { return false; }
    std::string deviceName() const override { return "Offline"; }
    bool start(RenderCallback, void*) override { return true; }
    void stop() override {}

private:
    OutputFormat format_;
};

}  // namespace

std::unique_ptr<AudioOutput> openOfflineOutput(OutputFormat format) {
    if (format.sampleRate == 0 || format.channels == 0 || format.channels > 2) format = OutputFormat{};
    return std::make_unique<OfflineOutput>(format);
}

// What the analysis hears: the capture object made for `audio_source` (system sound or the demo
// signal), replaced when the setting changes, or the player's own ring when the capture misses it.
#include "app/App.h"
#include "audio/Sources.h"

void App::updateAudioSource() {
    if (audioSource_ && settings_.audio_source == audioSourceSetting_) return;
    audioSource_.reset();  // stops and joins the old producer first
    audioSourceSetting_ = settings_.audio_source;
    audioSource_ = makeAudioSource(audioSourceSetting_);
}

void App::analyzeAudio(float dt) {
    const AnalysisSettings config = analysisSettingsFrom(settings_);
    // The player's own ring stands in when the capture hears nothing of it.
    AudioSource& playerRing = media_->playerRing();
    const AnalysisInput input =
        chooseAnalysisInput(settings_.audio_source, media_->isPlaying(), audioSource_->state.load() == kSourceRunning,
                            peakLevel(*audioSource_), peakLevel(playerRing));
    analysis_.run(input == AnalysisInput::PlayerRing ? playerRing : *audioSource_, config, dt);
}

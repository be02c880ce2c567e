// What the analysis hears: the capture object made for `audio_source` (system sound or the demo
// signal), replaced when the setting changes, or the player's own ring when the capture misses it;
// and the microphone, mixed into the music or analysed as a voice of its own.
#include "app/App.h"
#include "audio/Sources.h"

void App::updateAudioSource() {
    if (audioSource_ && settings_.audio_source == audioSourceSetting_) return;
    audioSource_.reset();  // stops and joins the old producer first
    audioSourceSetting_ = settings_.audio_source;
    audioSource_ = makeAudioSource(audioSourceSetting_);
}

void App::analyzeAudio(double t, float dt) {
    const AnalysisSettings config = analysisSettingsFrom(settings_);
    // The player's own ring stands in when the capture hears nothing of it.
    AudioSource& playerRing = media_->playerRing();
    const AnalysisInput input =
        chooseAnalysisInput(settings_.audio_source, media_->isPlaying(), audioSource_->state.load() == kSourceRunning,
                            peakLevel(*audioSource_), peakLevel(playerRing));
    const AudioSource& music = input == AnalysisInput::PlayerRing ? playerRing : *audioSource_;

    // The microphone records at the rate of what the music analysis reads.
    microphone_.update(settings_.listen_mic, settings_.audio_source, music.sampleRate.load(), t);
    const VoiceUse use = chooseVoiceUse(microphone_.running(), settings_.mic_style, options_.voiceDemo);
    analysis_.run(music, config, dt, use == VoiceUse::MixIntoMusic ? &microphone_.source()->mono : nullptr);

    const VoiceRecord* record = nullptr;
    if (use == VoiceUse::Detect) record = voice_.detect(*microphone_.source(), analysis_.monoRms(), dt);
    if (use == VoiceUse::Demo) record = &voice_.demo(t);
    hasVoice_ = record != nullptr;
    if (record) frameVoice_ = {record->level, record->pulse, record->pitch, record->presence, record->bands};
}

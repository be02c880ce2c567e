// Creating and filling the analysis textures.
#include "render/AnalysisTextures.h"

#include <algorithm>
#include <span>

#include "analysis/AnalysisFrame.h"

void AnalysisTextures::create() {
    waveform_ = Texture(GL_TEXTURE_1D);
    allocateTexture(waveform_, GL_R32F, kWaveformTexels, 1);
    setTextureSampling(waveform_, GL_NEAREST, GL_CLAMP_TO_EDGE);
    waveformLR_ = Texture(GL_TEXTURE_1D);
    allocateTexture(waveformLR_, GL_RG32F, kWaveformTexels, 1);
    setTextureSampling(waveformLR_, GL_NEAREST, GL_CLAMP_TO_EDGE);

    history_ = Texture(GL_TEXTURE_2D);
    allocateTexture(history_, GL_RGBA16F, kHistoryColumns, kHistoryRows);
    setTextureSampling(history_, GL_LINEAR, GL_CLAMP_TO_EDGE);
    // Rows wrap with GL_REPEAT so the history ring can be read across its seam, while columns
    // still clamp.
    setTextureParameter(history_, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The history is zero-filled once, so rows the ring has not written yet read as silence.
    std::vector<float> zero(size_t(kHistoryColumns) * kHistoryRows * 4, 0.0f);
    uploadTexture(history_, 0, 0, kHistoryColumns, kHistoryRows, GL_RGBA, GL_FLOAT, zero.data());

    voice_ = Texture(GL_TEXTURE_1D);
    allocateTexture(voice_, GL_R32F, kVoiceTexels, 1);
    setTextureSampling(voice_, GL_LINEAR, GL_CLAMP_TO_EDGE);

    black_ = Texture(GL_TEXTURE_2D);
    allocateTexture(black_, GL_R11F_G11F_B10F, 1, 1);
    setTextureSampling(black_, GL_NEAREST, GL_CLAMP_TO_EDGE);
    const float black[3] = {0, 0, 0};
    uploadTexture(black_, 0, 0, 1, 1, GL_RGB, GL_FLOAT, black);
    // -1 never equals a real band count, so the first upload always calls recreateSpectra.
    bandCount_ = -1;
}

void AnalysisTextures::recreateSpectra(int bands) {
    bandCount_ = bands;
    // With zero bands each texture still gets one texel, and bandCount_ becomes 0, so later frames
    // without bands do not re-create them.
    const int width = std::max(bands, 1);
    spectrum_ = Texture(GL_TEXTURE_1D);
    allocateTexture(spectrum_, GL_RG16F, width, 1);
    setTextureSampling(spectrum_, GL_LINEAR, GL_CLAMP_TO_EDGE);
    spectrumLR_ = Texture(GL_TEXTURE_1D);
    allocateTexture(spectrumLR_, GL_RGBA16F, width, 1);
    setTextureSampling(spectrumLR_, GL_LINEAR, GL_CLAMP_TO_EDGE);
    // One buffer serves both uses: four floats per band for the stereo spectrum and two per sample
    // for the stereo waveform. With 64 bands that is max(256, 1024) = 1024 floats.
    scratch_.assign(size_t(std::max(width * 4, kWaveformTexels * 2)), 0.0f);
}

void AnalysisTextures::upload(const FrameInput& input, HistoryRing& history) {
    const AnalysisFrame& mono = *input.analysis;
    const int bands = int(mono.bands.size());
    if (bands != bandCount_) recreateSpectra(bands);
    const bool stereo = stereoPairValid(input);
    const AnalysisFrame& left = stereo ? *input.left : mono;
    const AnalysisFrame& right = stereo ? *input.right : mono;
    // Missing entries read as 0, so peak or stereo lists shorter than the mono bands are never
    // read past their end.
    auto at = [](std::span<const float> values, int i) { return i < int(values.size()) ? values[size_t(i)] : 0.0f; };

    if (bands > 0) {
        for (int i = 0; i < bands; ++i) {
            scratch_[size_t(i * 2)] = mono.bands[size_t(i)];
            scratch_[size_t(i * 2 + 1)] = at(mono.peaks, i);
        }
        // Band and peak are interleaved to match RG; the same scratch is then overwritten for the
        // RGBA stereo layout.
        uploadTexture(spectrum_, 0, 0, bands, 1, GL_RG, GL_FLOAT, scratch_.data());
        for (int i = 0; i < bands; ++i) {
            float* texel = scratch_.data() + i * 4;
            texel[0] = at(left.bands, i);
            texel[1] = at(left.peaks, i);
            texel[2] = at(right.bands, i);
            texel[3] = at(right.peaks, i);
        }
        uploadTexture(spectrumLR_, 0, 0, bands, 1, GL_RGBA, GL_FLOAT, scratch_.data());
    }

    // A shorter waveform updates only its first texels, and the rest keep older samples.
    const int samples = std::min(int(mono.waveform.size()), kWaveformTexels);
    if (samples > 0) uploadTexture(waveform_, 0, 0, samples, 1, GL_RED, GL_FLOAT, mono.waveform.data());
    // The loop indexes left and right up to kWaveformTexels, so it runs only at exactly that
    // length. A valid stereo pair has both sides checked, and otherwise both are mono.
    if (mono.waveform.size() == size_t(kWaveformTexels)) {
        for (int i = 0; i < kWaveformTexels; ++i) {
            scratch_[size_t(i * 2)] = left.waveform[size_t(i)];
            scratch_[size_t(i * 2 + 1)] = right.waveform[size_t(i)];
        }
        uploadTexture(waveformLR_, 0, 0, kWaveformTexels, 1, GL_RG, GL_FLOAT, scratch_.data());
    }

    // Every row that advanceHistory owes gets the same freshly built content, at positions first,
    // first+1, and so on, modulo kHistoryRows.
    const HistoryRows rows = advanceHistory(history, input.dt);
    if (rows.count > 0) {
        buildHistoryRow(mono.bands, left.bands, right.bands, std::span<float, kHistoryColumns * 4>(historyRow_));
        for (int n = 0; n < rows.count; ++n)
            uploadTexture(history_, 0, (rows.first + n) % kHistoryRows, kHistoryColumns, 1, GL_RGBA, GL_FLOAT,
                          historyRow_.data());
    }

    if (input.voice && !input.voice->spectrum.empty()) {
        const int k = int(input.voice->spectrum.size());
        float values[kVoiceTexels];
        // Nearest-band resampling onto 32 texels: with 64 bands texel 5 takes band 320/32 = 10,
        // and with 10 bands texel 31 takes band 9.
        for (int i = 0; i < kVoiceTexels; ++i)
            values[i] = input.voice->spectrum[size_t(std::min(k * i / kVoiceTexels, k - 1))];
        uploadTexture(voice_, 0, 0, kVoiceTexels, 1, GL_RED, GL_FLOAT, values);
    }
}

void AnalysisTextures::bind(unsigned coverTexture) const {
    bindTextureUnit(0, spectrum_);
    bindTextureUnit(1, waveform_);
    bindTextureUnit(2, history_);
    bindTextureUnit(8, spectrumLR_);
    bindTextureUnit(9, waveformLR_);
    // A zero cover handle binds the 1 × 1 black texture instead.
    if (coverTexture)
        bindTextureUnit(11, GLuint(coverTexture));
    else
        bindTextureUnit(11, black_);
}

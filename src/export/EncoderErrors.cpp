// One table: each encoder step with its text.
#include "export/EncoderErrors.h"

#include <utility>

namespace {

// Which FFmpeg calls fail into which text:
//   CreateFile    avformat_alloc_output_context2("mp4"), the buffer and avio_alloc_context
//   VideoEncoder  avcodec_find_encoder_by_name("libx264"), avcodec_alloc_context3, avformat_new_stream
//   VideoFormat   avcodec_open2 (H.264 High, yuv420p, size, rate, bit rate), avcodec_parameters_from_context,
//                 sws_getContext (BGRA → yuv420p)
//   AudioEncoder  avcodec_find_encoder_by_name("aac"), avcodec_alloc_context3, avformat_new_stream
//   AudioFormat   avcodec_open2 (fltp, rate, channels, 192 kbit/s), avcodec_parameters_from_context
//   BeginWriting  avformat_write_header
//   Memory        av_frame_alloc, av_packet_alloc, av_frame_get_buffer, av_frame_make_writable
//   EncodeVideo   avcodec_send_frame, avcodec_receive_packet, av_interleaved_write_frame (video)
//   EncodeAudio   the same for audio
//   Finish        the draining sends and receives, av_write_trailer, the output's last write
constexpr std::pair<EncoderStep, const char*> kTexts[] = {
    {EncoderStep::CreateFile, "Videodatei kann nicht angelegt werden"},
    {EncoderStep::VideoEncoder, "Kein H.264-Encoder"},
    {EncoderStep::VideoFormat, "H.264-Encoder nimmt das Bildformat nicht an"},
    {EncoderStep::AudioEncoder, "Kein AAC-Encoder"},
    {EncoderStep::AudioFormat, "AAC-Encoder nimmt das Tonformat nicht an"},
    {EncoderStep::BeginWriting, "Video kann nicht geschrieben werden"},
    {EncoderStep::Memory, "Zu wenig Speicher"},
    {EncoderStep::EncodeVideo, "Bild konnte nicht kodiert werden"},
    {EncoderStep::EncodeAudio, "Ton konnte nicht kodiert werden"},
    {EncoderStep::Finish, "Video konnte nicht abgeschlossen werden"},
};

}  // namespace

const char* encoderStepText(EncoderStep step) {
    for (const auto& [s, text] : kTexts)
        if (s == step) return text;
    return "Export fehlgeschlagen";
}

std::string encoderErrorText(EncoderStep step, const std::string& libraryMessage) {
    std::string text = encoderStepText(step);
    if (!libraryMessage.empty()) text += ": " + libraryMessage;
    return text;
}

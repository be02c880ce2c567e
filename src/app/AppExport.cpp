// The video export in the frame loop: starting one (for the playing file, or the --export-video
// file on the second frame), its time slice in place of the live picture, cancelling, and the end
// with its toast (and, in an --export-video run, the printed result and the end of the run).
#include <cstdio>

// OpenGL comes from glad (through the renderer); GLFW must not pull in the system GL header.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/App.h"
#include "library/Tags.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "ui/Language.h"

namespace {

constexpr double kExportSliceSeconds = 0.12;

std::string translated(std::string_view german) {
    return std::string(tr(german));
}

}  // namespace

// Videos/Pulsoria; a --fresh run writes to the temporary folder's "Pulsoria-fresh/Videos", which is
// not its throw-away data folder, so the video outlives the run.
std::filesystem::path App::videoFolder() const {
    if (!options_.fresh) return videoDir();
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / "Pulsoria-fresh" / "Videos";
    ensureFolder(folder);
    return folder;
}

ExportProgress App::videoExportProgress() const {
    ExportProgress progress;
    if (!videoExport_) return progress;
    progress.running = true;
    progress.framesDone = videoExport_->framesDone();
    progress.totalFrames = videoExport_->totalFrames();
    progress.speed = videoExport_->speed();
    progress.previewTexture = videoExport_->previewTexture();
    progress.width = videoExport_->width();
    progress.height = videoExport_->height();
    return progress;
}

void App::handleExportRequests(const UiRequests& requests) {
    if (requests.cancelVideoExport && videoExport_) cancelVideoExport();
    if (requests.startVideoExport && !videoExport_) exportCurrentTrack();
    // The --export-video file starts on the second frame, once the window shows.
    if (!options_.exportVideoPath.empty() && frameCounter_ == 1 && !videoExport_)
        startVideoExport(options_.exportVideoPath, options_.exportFormat, options_.exportFps);
}

void App::exportCurrentTrack() {
    const Player& player = media_->player();
    const bool playing = player.state() == PlayerState::Playing || player.state() == PlayerState::Paused;
    if (!playing || player.kind() != SourceKind::File || player.track().path.empty()) {
        logInfo("Video-Export: kein Titel des Players läuft");
        return;
    }
    startVideoExport(player.track().path, settings_.video_format, settings_.video_fps);
}

bool App::startVideoExport(const std::filesystem::path& input, int format, int fps) {
    if (videoExport_) return false;  // one export at a time
    const TrackTags tags = readTags(input);
    VideoFileName name;
    name.folder = videoFolder();
    name.stem = videoBaseName(tags.artist, tags.title) + videoFormatSuffix(format);
    const std::optional<VideoFileName> free = firstFreeVideoName(name, [](const std::filesystem::path& path) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    });
    std::string error;
    if (!free) {
        error = kNoFreeVideoNameText;
        logWarn("Video-Export: {}", error);
    } else {
        auto videoExport = std::make_unique<VideoExport>();
        VideoExport::Options exportOptions;
        exportOptions.inputPath = input;
        exportOptions.output = *free;
        exportOptions.format = format;
        exportOptions.fps = fps;
        exportOptions.settings = settings_;
        if (videoExport->start(exportOptions)) {
            videoExport_ = std::move(videoExport);
            return true;
        }
        error = videoExport->error();
    }
    showToast(translated("Video-Export: ") + translated(error));
    reportExportRun(translated(error), true);
    return false;
}

void App::stepVideoExport(int fbWidth, int fbHeight) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbWidth, fbHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const bool more = videoExport_->step(kExportSliceSeconds);
    // The interface draws into the window next.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbWidth, fbHeight);
    if (!more) endVideoExport();
}

void App::endVideoExport() {
    const std::string error = videoExport_->error();
    if (error.empty()) {
        const std::filesystem::path path = videoExport_->outputPath();
        showToast(translated("Video gespeichert: ") + path.filename().string());
        reportExportRun(path.string(), false);
    } else {
        showToast(translated("Video-Export: ") + translated(error));
        reportExportRun(translated(error), true);
    }
    videoExport_.reset();
}

void App::cancelVideoExport() {
    videoExport_->cancel();  // closes the encoder, then removes the unfinished file
    videoExport_.reset();
    showToast(translated("Video-Export abgebrochen"));
    reportExportRun(translated(kExportCancelledText), true);
}

// An --export-video run prints its result on standard output and ends; a failure ends it with 1.
void App::reportExportRun(const std::string& line, bool failed) {
    if (options_.exportVideoPath.empty()) return;
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (failed) exitCode_ = 1;
    glfwSetWindowShouldClose(window_, GLFW_TRUE);
}

// The progress window of a running video export: the picture being encoded, how far it is, how
// fast it runs, and the button that cancels it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include <imgui.h>

#include "ui/Language.h"
#include "ui/Ui.h"
#include "ui/UiStyle.h"

void Ui::drawExportWindow(const UiContext& context, UiRequests& requests) {
    const ExportProgress& progress = context.videoExport;
    if (!progress.running) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(viewport->WorkPos.x + viewport->WorkSize.x / 2, viewport->WorkPos.y + viewport->WorkSize.y / 2),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    const std::string title = std::string(tr("Video wird erstellt …")) + "##export";
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);

    // The picture fits a square box; OpenGL's rows run bottom-up, so the texture is shown flipped.
    const float box = std::min({300.0f * scale_, viewport->WorkSize.x * 0.6f, viewport->WorkSize.y * 0.5f});
    const float aspect = progress.height > 0 ? float(progress.width) / float(progress.height) : 1.0f;
    const ImVec2 size = aspect >= 1 ? ImVec2(box, box / aspect) : ImVec2(box * aspect, box);
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(progress.previewTexture)), size, ImVec2(0, 1),
                 ImVec2(1, 0));

    const float fraction = progress.totalFrames > 0
                               ? std::clamp(float(progress.framesDone) / float(progress.totalFrames), 0.0f, 1.0f)
                               : 0.0f;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%d %%", int(fraction * 100));
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, kAccent);
    ImGui::ProgressBar(fraction, ImVec2(size.x, 0), percent);
    ImGui::PopStyleColor();
    if (progress.speed > 0) {
        char speed[64];
        std::snprintf(speed, sizeof speed, std::string(tr("%.1f-fache Echtzeit")).c_str(), progress.speed);
        ImGui::TextUnformatted(speed);
    }
    if (ImGui::Button(std::string(tr("Abbrechen")).c_str())) requests.cancelVideoExport = true;
    ImGui::End();
}

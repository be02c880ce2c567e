// The interface's look.
#include "ui/UiStyle.h"

void applyPulsoriaStyle(ImGuiStyle& style) {
    // Starts from the dark preset and overrides only the rounding, the spacing and the colours
    // below.
    ImGui::StyleColorsDark(&style);
    style.WindowRounding = 10;
    style.ChildRounding = 8;
    style.FrameRounding = 6;
    style.GrabRounding = 6;
    style.PopupRounding = 8;
    style.TabRounding = 6;
    style.WindowPadding = ImVec2(14, 12);
    style.FramePadding = ImVec2(8, 5);
    style.ItemSpacing = ImVec2(8, 7);
    style.WindowBorderSize = 0;
    // c points into style.Colors, so each assignment changes the style directly.
    ImVec4* c = style.Colors;
    c[ImGuiCol_WindowBg] = ImVec4(0.06f, 0.07f, 0.12f, 0.92f);
    c[ImGuiCol_ChildBg] = ImVec4(0.09f, 0.10f, 0.17f, 0.70f);
    c[ImGuiCol_PopupBg] = ImVec4(0.07f, 0.08f, 0.14f, 0.96f);
    // Both title states get the same colour, so focus does not change the title bar.
    c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = ImVec4(0.10f, 0.10f, 0.20f, 1.0f);
    c[ImGuiCol_FrameBg] = ImVec4(0.16f, 0.17f, 0.28f, 0.85f);
    c[ImGuiCol_FrameBgHovered] = ImVec4(0.24f, 0.24f, 0.40f, 0.90f);
    c[ImGuiCol_FrameBgActive] = ImVec4(0.30f, 0.28f, 0.52f, 1.0f);
    c[ImGuiCol_Button] = ImVec4(0.20f, 0.20f, 0.34f, 0.80f);
    c[ImGuiCol_ButtonHovered] = ImVec4(0.36f, 0.32f, 0.70f, 0.90f);
    // The accent marks the pressed state of buttons and headers and fills histograms.
    c[ImGuiCol_ButtonActive] = kAccent;
    c[ImGuiCol_Header] = ImVec4(0.32f, 0.28f, 0.66f, 0.70f);
    c[ImGuiCol_HeaderHovered] = ImVec4(0.38f, 0.34f, 0.76f, 0.80f);
    c[ImGuiCol_HeaderActive] = kAccent;
    c[ImGuiCol_CheckMark] = ImVec4(0.70f, 0.66f, 1.0f, 1.0f);
    c[ImGuiCol_SliderGrab] = ImVec4(0.60f, 0.55f, 1.0f, 1.0f);
    c[ImGuiCol_SliderGrabActive] = ImVec4(0.75f, 0.70f, 1.0f, 1.0f);
    c[ImGuiCol_Separator] = ImVec4(0.30f, 0.30f, 0.45f, 0.6f);
    c[ImGuiCol_PlotHistogram] = kAccent;
}

// The heading font applies only to the heading; a spacing line above and a separator below set it
// off.
void sectionHeading(ImFont* font, const char* text) {
    ImGui::Spacing();
    ImGui::PushFont(font);
    ImGui::TextUnformatted(text);
    ImGui::PopFont();
    ImGui::Separator();
}

void hintText(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, kMutedText);
    // The text is passed as an argument, never as a format, so a percent sign in it is printed as
    // it is.
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

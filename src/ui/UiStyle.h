// The interface's look: dark translucent panels with a violet-blue accent.
#pragma once

#include <imgui.h>

inline const ImVec4 kAccent(0.50f, 0.45f, 1.00f, 1.00f);
inline const ImVec4 kMutedText(0.66f, 0.70f, 0.80f, 1.00f);

void applyPulsoriaStyle(ImGuiStyle& style);
// A section heading in the heading font with a thin line under it.
void sectionHeading(ImFont* font, const char* text);
// Wrapped explanatory text in the muted colour.
void hintText(const char* text);

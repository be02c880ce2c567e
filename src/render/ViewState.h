// The mouse view of the picture: yaw, pitch and zoom that follow their targets smoothly. The
// picture's input handling feeds it once per frame; modes read it through the frame block.
#pragma once

struct ViewState {
    float yaw = 0, pitch = 0, zoom = 1;                    // current (radians, radians, factor)
    float targetYaw = 0, targetPitch = 0, targetZoom = 1;  // where the current values are heading
};

// What the mouse did over the picture this frame.
struct ViewInput {
    bool modeChanged = false;      // back to the neutral view
    bool dragging = false;         // left button held on the picture
    float dragDx = 0, dragDy = 0;  // mouse movement in pixels while dragging
    float wheelSteps = 0;          // wheel over the picture
    bool reset = false;            // middle click or R
    float uiScale = 1;
};

inline constexpr float kViewPitchLimit = 1.35f;
inline constexpr float kViewZoomMin = 0.4f;
inline constexpr float kViewZoomMax = 5.0f;

void updateView(ViewState& view, const ViewInput& input, float dt);

// `--view Y,P,Z` at start.
void applyViewOption(ViewState& view, float yaw, float pitch, float zoom);

// Whether the "reset view" button should be offered.
bool viewIsModified(const ViewState& view);

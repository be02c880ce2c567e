// What the interface asks of the frame loop after drawing a frame; the loop carries it out.
#pragma once

#include <string>

enum class FileDialogKind { None, FilesToPlay, FolderToPlay, MusicFolder, ImportStations, ExportStations };

struct UiRequests {
    bool toggleFullscreen = false;
    bool takeScreenshot = false;
    bool newCover = false;  // a new cover arrived this frame
    FileDialogKind fileDialog = FileDialogKind::None;
    std::string stationListPath;     // path of the station list to import or export
    std::string stationImportGroup;  // group given to imported stations that have none
    bool installUpdate = false;      // install the downloaded update and restart
    int sleepTimerMinutes = -1;      // -1 no change, 0 off, n > 0 set to n minutes
    bool alarmSnooze = false;
    bool alarmStop = false;
    bool startVideoExport = false;
    bool cancelVideoExport = false;
    // Player keys, carried out by the loop on the media controller.
    bool togglePlayPause = false;
    int trackStep = 0;       // +1 next track, −1 previous track
    int seekSeconds = 0;     // Shift+arrows: seek (file) or move the time machine (radio)
    bool resetView = false;  // R or the reset button: the mouse view returns to neutral
};

// App and the updater: leftovers and the Updater at start-up, the daily check, the highest
// offered version kept in the settings, and the restart into an installed update.
#include <chrono>
#include <cstdlib>

// OpenGL comes from glad (through the renderer); GLFW must not pull in the system GL header.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/App.h"
#include "platform/Log.h"
#include "ui/Language.h"

namespace {

constexpr double kCheckTickSeconds = 60.0;
constexpr double kCheckIntervalSeconds = 86400.0;
constexpr double kFirstCheckAfterSeconds = 8.0;

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void App::startUpdater() {
    const char* url = std::getenv("PULSORIA_UPDATE_URL");
    const bool urlGiven = url && *url;
    // A capture or export run tries the updater only against a test server, and at once.
    if (options_.isAutomationRun()) {
        if (!urlGiven) return;
    } else {
        update::removeLeftovers();
    }
    update::UpdaterSetup setup = update::defaultUpdaterSetup();
    setup.seenVersion = settings_.update_seen;
    updater_ = std::make_unique<update::Updater>(std::move(setup));
    if (options_.isAutomationRun()) updater_->check();
}

void App::updateAutomaticCheck(double t) {
    if (!updater_) return;
    // A replayed older manifest must not be offered after the next start either.
    if (const int seen = updater_->seenVersion(); seen > settings_.update_seen) settings_.update_seen = seen;
    if (!settings_.update_check || options_.fresh || t < kFirstCheckAfterSeconds) return;
    if (t - lastUpdateCheckTick_ < kCheckTickSeconds) return;
    lastUpdateCheckTick_ = t;
    const double now = secondsSince1970();
    const double since = now - settings_.update_last_check;
    if (since <= kCheckIntervalSeconds && since >= 0) return;
    settings_.update_last_check = now;
    updater_->check();
}

void App::restartIntoUpdate() {
    if (!updater_) return;
    if (persistData_) {
        Settings toSave = settings_;
        clampSettings(toSave);
        if (saveSettings(toSave, settingsPath_)) savedSettings_ = settings_;
    }
    if (update::restartAfterUpdate()) {
        glfwSetWindowShouldClose(window_, GLFW_TRUE);
        return;
    }
    showToast(std::string(tr("Neustart fehlgeschlagen – bitte Pulsoria selbst neu starten.")));
}

// Start-up failure report.
#include "app/FatalError.h"

#include "platform/ErrorBox.h"
#include "platform/Log.h"

void showFatalError(std::string_view message) {
    // The message is logged before the modal box opens.
    logError("{}", message);
    showErrorBox("Pulsoria", message);
}

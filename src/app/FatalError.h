// Start-up failures: logged and shown in a modal error box.
#pragma once

#include <string_view>

// Logs the message at error level and shows it in an error box captioned "Pulsoria".
void showFatalError(std::string_view message);

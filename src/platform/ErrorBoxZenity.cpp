// Error box through zenity or kdialog, started with an argument vector (never a shell).
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/ErrorBox.h"
#include "platform/Process.h"

namespace {

// Splits PATH at colons and checks each folder for an executable file named `program`; false when
// PATH is unset.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t start = 0;
    // The <= also checks the entry after the last colon, where find returns npos and end becomes
    // the string's size.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

void showErrorBox(std::string_view title, std::string_view message) {
    // Without either display variable, neither dialog tool is tried.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;
    if (onPath("zenity")) {
        // Title and text each go in as one argument, and --no-markup makes zenity show the message
        // as plain text rather than markup.
        runProgramAndWait(
            {"zenity", "--error", "--no-markup", "--title=" + std::string(title), "--text=" + std::string(message)});
    } else if (onPath("kdialog")) {
        runProgramAndWait({"kdialog", "--title", std::string(title), "--error", std::string(message)});
    }
}

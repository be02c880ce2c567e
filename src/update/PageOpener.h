// Opens a release's download page in the user's browser ("xdg-open"), for https addresses only.
// The opener owns the helper processes it starts and reaps them without ever blocking the
// frame loop.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace update {

// Only "https://" addresses may reach the desktop's opener; anything else from a manifest could
// name a local file or another handler.
bool isOpenableUrl(const std::string& url);

class PageOpener {
public:
    PageOpener() = default;
    ~PageOpener();  // reaps the helpers that ended; running ones are left to finish on their own
    PageOpener(const PageOpener&) = delete;
    PageOpener& operator=(const PageOpener&) = delete;

    // Starts "xdg-open URL" with no descriptor beyond 0–2. A refused address logs
    // "URL abgelehnt (nur https erlaubt)" and returns false, as does a failed start.
    bool open(const std::string& url);

private:
    void reapFinished();
    std::vector<pid_t> running_;  // UI thread only
};

}  // namespace update

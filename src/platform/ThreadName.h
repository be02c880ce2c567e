// Names the calling thread for the system's tools (top -H, debuggers, /proc/<pid>/task/*/comm),
// so each worker of the program can be told apart and measured.
#pragma once

#include <string_view>

// At most 15 bytes are kept; a name the system refuses is ignored.
void setCurrentThreadName(std::string_view name);

// Starting helper programs (message boxes, dialogs) with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

// Runs `args` (args[0] is looked up on PATH) and waits for it to end. The program inherits
// standard input, output and error only, whatever else this process has open. Returns its exit
// status, or -1 when it could not be started or did not end normally.
int runProgramAndWait(std::vector<std::string> args);

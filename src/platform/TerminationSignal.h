// SIGINT and SIGTERM end the program in order (settings saved, log closed) instead of killing it.
#pragma once

void installTerminationHandler();
bool terminationRequested();

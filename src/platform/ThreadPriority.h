// Background priority for worker threads whose work may wait (loudness measurement): the system
// runs them only when nothing else wants the CPU or the disk.
#pragma once

// Lowers the calling thread's CPU and I/O priority to idle. Returns false when the system refused
// either (the thread carries on at its old priority).
bool lowerCurrentThreadToBackground();

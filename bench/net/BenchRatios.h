// Runs the registered benchmarks and prints, after the table, one line per pair: our time
// against the peer's time measured in the same run.
#pragma once

#include <string>
#include <utility>
#include <vector>

// pairs: (our benchmark name, peer benchmark name, label of the figure)
struct RatioPair {
    std::string ours;
    std::string peer;
    std::string label;
    bool compareCpu = false;  // also compare CPU time (both run in this process)
};

int runWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs);

// Runs the registered benchmarks and prints, after them, one line per pair: our time against the
// peer's time measured in the same run.
#pragma once

#include <string>
#include <vector>

struct RatioPair {
    std::string ours;         // our benchmark's name (without the options libbenchmark appends)
    std::string peer;         // the peer's benchmark name
    std::string label;        // what the figure compares
    bool compareCpu = false;  // also compare CPU time (both run in this process)
    // What the benchmarks' real time measures: benchmarks with a manual clock say which.
    std::string clock = "wall clock";
};

// Honours libbenchmark's flags. With repetitions, each side's fastest repetition is compared: on a
// shared machine the fastest run is the one least disturbed by other load. The ratio lines go to
// standard output after a console table, to standard error when the table is JSON (so the JSON
// stays readable), each as "<label>: ours <time>, peer <time>, ratio ours/peer <ratio> (wall clock)".
int runWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs);

#pragma once
// Running whole processes for the side-by-side benchmarks, and summing up their times.
#include <QString>
#include <string>
#include <vector>

// Steady time is the system's monotonic clock, one for all processes, so a moment a child
// prints compares with the parent's own readings.
long long NowNs();
// The CPU time the calling thread used so far.
long long ThreadCpuNs();

// The moments a process started and ended.
struct TRun {
  long long Started = 0;
  long long Ended = 0;
  double Ms() const { return static_cast<double>(Ended - Started) / 1e6; }
};

// Runs the program with the extra environment and its output (when wanted) in the string; a
// program that fails ends the benchmark.
TRun Run(const std::vector<std::string> &args, const std::vector<std::string> &environment,
         std::string *output);

// The median of the values with their minimum and maximum.
struct TSpread {
  double Median = 0, Min = 0, Max = 0;
};
TSpread SpreadOf(std::vector<double> values);
// "median [min-max]"
std::string Cell(const TSpread &s);

// The options of a user who lists every event and checks for no update, in a home of its own;
// returns the environment that runs the program offscreen in that home.
std::vector<std::string> ProgramHome(const QString &home);

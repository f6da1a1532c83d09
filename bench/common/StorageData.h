#pragma once
// Generates projects for the storage benchmarks: events with mixed repetitions and Czech
// descriptions with line breaks, all in one database.
#include <memory>

class TQvFiles;

// A project with one database of the given number of events (not yet saved anywhere).
std::unique_ptr<TQvFiles> GenerateProject(int events);

// Filling the event list as a database load does: each event is added, then its task time is set,
// which moves it to its place. A file written by the program lists its events in task-time order,
// and loading it must grow linearly with the number of events.
#include "BenchSupport.h"

#include "u_Field.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

std::vector<TDateTime> TaskTimes(std::int64_t count, bool shuffled) {
  std::vector<TDateTime> times;
  times.reserve(static_cast<size_t>(count));
  const TDateTime start = DateTime::EncodeDateTime(2030, 1, 1, 8, 0, 0, 0);
  for (std::int64_t i = 0; i < count; ++i)
    times.push_back(start + static_cast<double>(i / 3) / 1440); // some equal times
  if (shuffled)
    std::shuffle(times.begin(), times.end(), std::mt19937(20101004));
  return times;
}

void Load(benchmark::State &state, bool shuffled) {
  const std::vector<TDateTime> times = TaskTimes(state.range(0), shuffled);
  for (auto _ : state) {
    TQvFields fields;
    int changes = 0;
    for (const TDateTime time : times) {
      TQvField *field = fields.Add();
      field->SetOnChange([&changes] { ++changes; });
      field->SetFileID(0);
      field->SetTaskTime(time);
    }
    benchmark::DoNotOptimize(changes);
  }
  Finish(state);
}

void BM_LoadInFileOrder(benchmark::State &state) {
  Load(state, false);
}
void BM_LoadInRandomOrder(benchmark::State &state) {
  Load(state, true);
}

} // namespace

BENCHMARK(BM_LoadInFileOrder)->Apply(OverEventCounts)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadInRandomOrder)->Apply(OverEventCounts);

BENCHMARK_MAIN();

// Filling the event list as a database load does: each event is added, then its task time is set,
// which moves it to its place. A file written by the program lists its events in task-time order,
// and loading it must grow linearly with the number of events.
//
// The expiry pass after two days away: one event in a thousand repeats every minute and expires a
// minute after its task, so it moves on by 2880 steps past the events of those two days; another
// one in a thousand happened once and is deleted. The pass must grow with the list and the steps,
// not with their product.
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

void FillTwoDaysAway(TQvFields &fields, std::int64_t count, TDateTime now) {
  for (std::int64_t i = 0; i < count; ++i) {
    TQvField *field = fields.Add();
    field->SetFileID(0);
    field->SetTaskTime(now - 2 + 3.0 * static_cast<double>(i) / static_cast<double>(count));
    if (i % 1000 == 0) {
      field->SetTaskTime(now - 2);
      field->SetRepetitionPeriodType(qvfptMinutes);
      field->SetRepetitionPeriodNumber(1);
      field->SetRepetitionEndType(qvfretPermanent);
      field->SetRepetitionActive(true);
    }
    if (i % 1000 <= 1) {
      field->SetAfterType(qvfatRelative);
      field->SetAfterRelativeNumber(1);
      field->SetAfterRelativeType(qvfptMinutes);
      field->SetAfterActive(true);
    }
  }
}

void BM_ExpiryPassAfterTwoDays(benchmark::State &state) {
  const TDateTime now = DateTime::EncodeDateTime(2030, 1, 3, 8, 0, 0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    auto fields = std::make_unique<TQvFields>();
    FillTwoDaysAway(*fields, state.range(0), now);
    state.ResumeTiming();
    const TQvFields::TExpiryPass pass = fields->DoneExpired(now, [](int) {});
    benchmark::DoNotOptimize(pass.Changed);
    state.PauseTiming();
    fields.reset();
    state.ResumeTiming();
  }
  Finish(state);
}

} // namespace

BENCHMARK(BM_ExpiryPassAfterTwoDays)->Apply(OverEventCounts);
BENCHMARK(BM_LoadInFileOrder)->Apply(OverEventCounts)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadInRandomOrder)->Apply(OverEventCounts);

BENCHMARK_MAIN();

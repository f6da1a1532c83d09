// What raising one of the program's errors costs, now that each takes the stack of its raise,
// against an error of a library, which takes none: both thrown through the given number of
// calls and caught at the top, as a reader's error is caught by the load that called it. A
// load that meets a value it refuses raises one per refused value.
#include "Errors.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace {

// Each call does work after the one below returns, so the compiler cannot fold the calls into a
// loop: the raise unwinds through every one of them.
template <typename TError> [[gnu::noinline]] int RaiseThrough(int depth) {
  if (depth == 0)
    throw TError("refused");
  int below = RaiseThrough<TError>(depth - 1);
  benchmark::DoNotOptimize(below);
  return below + 1;
}

template <typename TError> void BM_Raise(benchmark::State &state) {
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(RaiseThrough<TError>(depth));
    } catch (const std::exception &e) {
      benchmark::DoNotOptimize(&e);
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// A program error is made from a QString, a library's from a plain text.
struct TProgramError : EConvertError {
  explicit TProgramError(const char *text) : EConvertError(QString::fromLatin1(text)) {}
};

void Depths(benchmark::internal::Benchmark *registered) {
  registered->Arg(5)->Arg(20)->Arg(60)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_Raise<TProgramError>)->Apply(Depths);
BENCHMARK(BM_Raise<std::runtime_error>)->Apply(Depths);

BENCHMARK_MAIN();

// The main window's refresh over the reminders of the Remind comparison, every event listed: the
// first one, which fills the list, and then one in which nothing changed, which is what the
// program does every minute while it idles in the tray and must cost next to nothing.
#include "BenchSupport.h"
#include "PeerData.h"

#include "u_Files.h"
#include "u_frmMain.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>

namespace {

struct TPrepared {
  QTemporaryDir Dir;
  TfrmMain Window;
};

// The windows must go before the application object does.
std::map<int, std::unique_ptr<TPrepared>> &Cache() {
  static std::map<int, std::unique_ptr<TPrepared>> cache;
  return cache;
}

TPrepared &Prepared(int events) {
  auto &slot = Cache()[events];
  if (!slot) {
    slot = std::make_unique<TPrepared>();
    const TPeerFiles files = WritePeerFiles(slot->Dir.path(), events, QDate::currentDate());
    slot->Window.Files()->LoadFromFile(files.Project);
  }
  return *slot;
}

void BM_FirstRefresh(benchmark::State &state) {
  const QString project = Prepared(static_cast<int>(state.range(0))).Window.Files()->FileName();
  for (auto _ : state) {
    TfrmMain window;
    window.Files()->LoadFromFile(project);
    const auto start = std::chrono::steady_clock::now();
    window.Refresh();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  Finish(state);
}

void BM_RefreshWithoutChange(benchmark::State &state) {
  TfrmMain &window = Prepared(static_cast<int>(state.range(0))).Window;
  window.Refresh();
  for (auto _ : state)
    window.Refresh();
  Finish(state);
}

} // namespace

BENCHMARK(BM_FirstRefresh)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_RefreshWithoutChange)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Cache().clear();
  return 0;
}

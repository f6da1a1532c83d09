// The main window's refresh over a user's reminders of the Remind comparison (half of them due,
// read from a file in no order, so the events lie scattered over the heap), every event listed:
// the first one, which fills the list, and then one in which nothing changed, which is what the
// program does every minute while it idles in the tray and must cost next to nothing, up to
// 1,000,000 events.
#include "BenchSupport.h"
#include "PeerData.h"

#include "u_Files.h"
#include "u_frmMain.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

struct TPrepared {
  explicit TPrepared(int events) {
    const TPeerFiles files =
        WritePeerFiles(Dir.path(), events, QDate::currentDate(), TPeerKind::User);
    Window.Files()->LoadFromFile(files.Project);
  }

  QTemporaryDir Dir;
  TfrmMain Window;
};

void BM_FirstRefresh(benchmark::State &state) {
  const QString project = Prepared<TPrepared>(state).Window.Files()->FileName();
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
  TfrmMain &window = Prepared<TPrepared>(state).Window;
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
BENCHMARK(BM_RefreshWithoutChange)->Apply(OverEventCounts)->Arg(1000000);

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The windows must go before the application object does.
  PreparedCache<TPrepared>().clear();
  return 0;
}

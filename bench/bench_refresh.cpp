// The main window's refresh over a user's reminders of the Remind comparison (half of them due,
// read from a file in no order, so the events lie scattered over the heap), every event listed:
// the first one, which fills the list, and then one in which nothing changed, which is what the
// program does every minute while it idles in the tray and must cost next to nothing, up to
// 1,000,000 events. Then what the user does in a long list: a letter typed into the text filter
// (the first, which filters every event, and a second that narrows what the first let through),
// the due-only switch flipped, and the selection moved by a row, each timed from the refresh or
// the selection change it causes.
#include "BenchSupport.h"
#include "PeerData.h"

#include "u_Files.h"
#include "u_frmMain.h"
#include "ui_frmMain.h"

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

// A window on screen, as the user has it: the list lays its rows out and paints them.
struct TShown {
  explicit TShown(int events) : Prepared(events) {
    Prepared.Window.resize(1000, 700);
    Prepared.Window.show();
    Settle();
  }
  // The refresh a change asks for runs when the window thread is idle, and the view lays out and
  // paints after it: each step posts the next.
  static void Settle() {
    for (int i = 0; i < 4; ++i)
      QCoreApplication::processEvents();
  }
  TPrepared Prepared;
};

// Times what the window thread does after `change`, the refresh it asks for and the list's
// layout and paint; `undo` then restores the state each run starts from, untimed.
template <typename Change, typename Undo>
void TimeAction(benchmark::State &state, Change change, Undo undo) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    change();
    TShown::Settle();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    undo();
    TShown::Settle();
  }
  Finish(state);
}

Ui::frmMain *ShownUi(const benchmark::State &state) {
  return Prepared<TShown>(state).Prepared.Window.ui();
}

// Every event's description holds its number, so "7" lets about a third of 100,000 through.
void BM_FilterFirstLetter(benchmark::State &state) {
  Ui::frmMain *ui = ShownUi(state);
  QLineEdit *text = ui->txtFilterText;
  ui->cbFilterTextActive->setChecked(true);
  text->clear();
  TShown::Settle();
  TimeAction(
      state, [text] { text->setText(QStringLiteral("7")); }, [text] { text->clear(); });
}

void BM_FilterNarrowingLetter(benchmark::State &state) {
  Ui::frmMain *ui = ShownUi(state);
  QLineEdit *text = ui->txtFilterText;
  ui->cbFilterTextActive->setChecked(true);
  text->setText(QStringLiteral("7"));
  TShown::Settle();
  TimeAction(
      state, [text] { text->setText(QStringLiteral("77")); },
      [text] { text->setText(QStringLiteral("7")); });
  text->clear();
  TShown::Settle();
}

// Half of the events are due: "due only" takes half of the rows out of the list, and off again
// puts them back; both are timed.
void BM_DueOnlyOnOff(benchmark::State &state) {
  QCheckBox *dueOnly = ShownUi(state)->cbFilterTimeActive;
  TimeAction(
      state, [dueOnly] { dueOnly->click(); }, [] {});
  if (dueOnly->isChecked())
    dueOnly->click();
  TShown::Settle();
}

// A row near the end of the list selected in place of the one next to it.
void BM_SelectionMove(benchmark::State &state) {
  QTreeWidget *list = ShownUi(state)->lwFields;
  const int last = list->topLevelItemCount() - 1;
  int row = last;
  TimeAction(
      state,
      [&] {
        row = row == last ? last - 1 : last;
        list->setCurrentItem(list->topLevelItem(row));
      },
      [] {});
}

} // namespace

BENCHMARK(BM_FirstRefresh)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_RefreshWithoutChange)->Apply(OverEventCounts)->Arg(1000000);
BENCHMARK(BM_FilterFirstLetter)->Apply(OverEventCounts)->UseManualTime();
BENCHMARK(BM_FilterNarrowingLetter)->Apply(OverEventCounts)->UseManualTime();
BENCHMARK(BM_DueOnlyOnOff)->Apply(OverEventCounts)->UseManualTime();
BENCHMARK(BM_SelectionMove)->Apply(OverEventCounts)->Unit(benchmark::kMicrosecond)->UseManualTime();

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The windows must go before the application object does.
  PreparedCache<TShown>().clear();
  PreparedCache<TPrepared>().clear();
  return 0;
}

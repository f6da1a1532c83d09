// What a user waits for, in whole processes: each is timed from its start to its exit, so process
// start, Qt's start-up and the teardown at exit all count, on both sides alike.
//
// Load and first refresh against Remind on the same reminders: for each size and kind of data
// the reminders are written for both, then each round starts Remind on its file for today and
// this program's loader on the project, one after the other, each in a fresh process, so both
// pay for starting up and neither finds a warm heap. The loader does what the program does
// before its first refresh is shown and then ends as the program ends.
//
// The program itself (peer_start), offscreen: from its start to the title with the due counts,
// and from the exit command to the end of the process, the command given at the title and, as a
// user quits a program that has been open a while, after it idled a few seconds.
//
// Times are the median of the rounds with their minimum and maximum; the ratio is the median of
// the rounds' ratios, so a round that the machine slowed down weighs on both sides of its own.
//
//   peer_remind [--rounds R] [events...]   (default: 7 rounds of 10000 and 100000 events)
//   peer_remind --load PROJECT             (one load; prints resident and peak kB)
//   peer_remind --write FOLDER EVENTS      (a user's reminders for both, as of today, and the
//                                          program's options with FOLDER as its home)
#include "PeerData.h"
#include "PeerRun.h"

#include "u_Field.h"
#include "u_Files.h"
#include "u_Parallel.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lines of /proc/self/status such as "VmRSS:  123 kB", in kB, read at one moment (-1 for a key
// that is not there). One read: the loader's own measuring is timed with its load.
std::vector<long> StatusKB(const std::vector<QByteArray> &keys) {
  std::vector<long> values(keys.size(), -1);
  QFile status(QStringLiteral("/proc/self/status"));
  status.open(QIODevice::ReadOnly);
  for (const QByteArray &line : status.readAll().split('\n'))
    for (size_t k = 0; k < keys.size(); ++k)
      if (line.startsWith(keys[k]))
        values[k] = line.mid(keys[k].size()).trimmed().split(' ').first().toLong();
  return values;
}

// What a refresh asks of the model, as the main window asks it, at one reading of the clock:
// the expired events, the due marks, and in one more walk the counts and the nearest due event
// for the title and the tray and the next moment to wake up; like the window, it walks a long
// list on every core and asks for the events' memory ahead. The due count is returned, so the
// work cannot be left out.
int FirstRefresh(TQvFields &fields) {
  const TDateTime now = DateTime::Now();
  const size_t expired =
      fields
          .IndicesWhere([now](const TQvField &f) { return f.AfterActive() && now > f.AfterTime(); })
          .size();
  fields.WalkInParts([&](int, int from, int to) {
    for (int i = from; i < to; ++i) {
      if (i + static_cast<int>(PrefetchDistance) < to)
        PrefetchField(*fields.Items(i + static_cast<int>(PrefetchDistance)));
      TQvField *f = fields.Items(i);
      f->SetReminded(f->RemindTime() <= now);
    }
  });
  const TQvFields::TDueState state = fields.DueState(now);
  return state.CountDueRemind + static_cast<int>(expired) + (state.MinFutureRemindTime > now);
}

// Starts as the program starts, loads and refreshes; prints the resident size and its peak after
// the first refresh, and the due count, which nobody reads; then leaves the events to the end of
// the process, as the program does.
int LoadOnce(const QString &project) {
  TQvFiles files;
  files.LoadFromFile(project);
  const int due = FirstRefresh(*files.Fields());
  const std::vector<long> kb = StatusKB({"VmRSS:", "VmHWM:"});
  std::printf("%ld %ld %d\n", kb[0], kb[1], due);
  files.Fields()->LeaveToExit();
  return 0;
}

const char *KindName(TPeerKind kind) {
  return kind == TPeerKind::User ? "user's: half due, shuffled" : "all ahead, sorted";
}

void CompareLoads(const std::string &self, int events, TPeerKind kind, int rounds) {
  QTemporaryDir dir;
  const QDate today = QDate::currentDate();
  const TPeerFiles files = WritePeerFiles(dir.path(), events, today, kind);
  const std::vector<std::string> remind{"remind", "-q", files.Remind.toStdString(),
                                        today.toString(Qt::ISODate).toStdString()};
  const std::vector<std::string> load{self, "--load", files.Project.toStdString()};
  std::vector<double> theirs, ours, ratios, resident, peak;
  for (int r = -1; r < rounds; ++r) { // round -1 warms the page cache
    const double remindMs = Run(remind, {}, nullptr).Ms();
    std::string line;
    const double ms = Run(load, {}, &line).Ms();
    long rss = 0, hwm = 0;
    std::sscanf(line.c_str(), "%ld %ld", &rss, &hwm);
    if (r < 0)
      continue;
    theirs.push_back(remindMs);
    ours.push_back(ms);
    ratios.push_back(ms / remindMs);
    resident.push_back(static_cast<double>(rss));
    peak.push_back(static_cast<double>(hwm));
  }
  const double fileMB = static_cast<double>(QFileInfo(files.Database).size()) / 1048576.0;
  const double peakMB = SpreadOf(peak).Median / 1024.0;
  std::printf("  %-27s %7d  %s  %s  %5.2fx  %9.1f  %7.1f  %7.1f  %5.2fx\n", KindName(kind), events,
              Cell(SpreadOf(theirs)).c_str(), Cell(SpreadOf(ours)).c_str(), SpreadOf(ratios).Median,
              SpreadOf(resident).Median / 1024.0, peakMB, fileMB, peakMB / fileMB);
  std::fflush(stdout);
}

// How long the program idles before the second exit command of a round.
constexpr int IdleBeforeQuitMs = 3000;

// Each round starts the program twice: given the exit command at its counted title, and after it
// idled IdleBeforeQuitMs.
void TimeStarts(const std::string &program, int events, int rounds) {
  QTemporaryDir dir;
  const TPeerFiles files =
      WritePeerFiles(dir.path(), events, QDate::currentDate(), TPeerKind::User);
  const std::vector<std::string> environment = ProgramHome(dir.path());
  std::vector<double> shown, quitting, quittingIdle, whole;
  for (int r = -1; r < rounds; ++r)
    for (const int idleMs : {0, IdleBeforeQuitMs}) {
      std::string line;
      const TRun run =
          Run({program, files.Project.toStdString(), std::to_string(idleMs)}, environment, &line);
      long long titleNs = 0, exitNs = 0;
      std::sscanf(line.c_str(), "%lld %lld", &titleNs, &exitNs);
      if (r < 0)
        continue;
      shown.push_back(static_cast<double>(titleNs - run.Started) / 1e6);
      (idleMs ? quittingIdle : quitting).push_back(static_cast<double>(run.Ended - exitNs) / 1e6);
      if (!idleMs)
        whole.push_back(run.Ms());
    }
  std::printf("  %7d  %s  %s  %s  %s\n", events, Cell(SpreadOf(shown)).c_str(),
              Cell(SpreadOf(quitting)).c_str(), Cell(SpreadOf(quittingIdle)).c_str(),
              Cell(SpreadOf(whole)).c_str());
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
    Parallel::GrowHeapsInLargeSteps();
    Parallel::StartHelpers();
  }
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 2 && args.first() == QLatin1String("--load"))
    return LoadOnce(args.at(1));
  if (args.size() == 3 && args.first() == QLatin1String("--write")) {
    WritePeerFiles(args.at(1), args.at(2).toInt(), QDate::currentDate(), TPeerKind::User);
    ProgramHome(args.at(1));
    return 0;
  }
  int rounds = 7;
  std::vector<int> sizes;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
      rounds = args.at(++i).toInt();
    else
      sizes.push_back(args.at(i).toInt());
  }
  if (sizes.empty())
    sizes = {10000, 100000};
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  std::printf("Whole processes, alternating, %d rounds: median [min-max] ms; ratio: the median of "
              "the rounds' ratios\n\n",
              rounds);
  std::printf("Load and first refresh against `remind -q FILE TODAY`\n");
  std::printf("  data                         events  remind ms               this prog ms        "
              "      ratio  refresh MB  peak MB  file MB  peak/file\n");
  for (const TPeerKind kind : {TPeerKind::User, TPeerKind::Ahead})
    for (const int events : sizes)
      CompareLoads(self, events, kind, rounds);
  std::printf(
      "  (refresh MB: resident at the first refresh, before the free memory of the load goes "
      "back; the idling program's is below)\n");
  std::printf("\nThe program, offscreen, on a user's data: start to the counted title, exit "
              "command to the end, given at the title or after %d s idle\n",
              IdleBeforeQuitMs / 1000);
  std::printf("   events  start to title ms       quitting ms             quitting, idle ms       "
              "whole process ms\n");
  const std::string program =
      (QCoreApplication::applicationDirPath() + QStringLiteral("/peer_start")).toStdString();
  for (const int events : sizes)
    TimeStarts(program, events, rounds);
  return 0;
}

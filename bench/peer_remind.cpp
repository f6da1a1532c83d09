// Load and first refresh against Remind on the same reminders, in one run: for each size the
// reminders are written for both, then each round starts Remind on its file for today and this
// program's loader on the project, each in a fresh process, so both pay for starting up and
// neither finds a warm heap. The medians and their ratio are printed, with this program's
// resident memory after the load and its peak against the database file's size.
//
//   peer_remind [--rounds R] [events...]      (default: 5 rounds of 10000 and 100000 events)
//   peer_remind --load PROJECT                (one timed load; prints ms, resident and peak kB)
//   peer_remind --write FOLDER EVENTS         (writes the reminders for both, starting today)
#include "PeerData.h"

#include "u_Field.h"
#include "u_Files.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double MSecsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A line of /proc/self/status such as "VmHWM:  123 kB", in kB.
long StatusKB(const char *key) {
  QFile status(QStringLiteral("/proc/self/status"));
  status.open(QIODevice::ReadOnly);
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(static_cast<qsizetype>(std::strlen(key)))
          .trimmed()
          .split(' ')
          .first()
          .toLong();
  return -1;
}

// What a refresh asks of the model, as the main window asks it, at one reading of the clock:
// the expired events, the due marks, and in one more walk the counts and the nearest due event
// for the title and the tray and the next moment to wake up. The due count is returned, so the
// work cannot be left out.
int FirstRefresh(TQvFields &fields) {
  const TDateTime now = DateTime::Now();
  int expired = 0;
  for (int i = 0; i < fields.Count(); ++i) {
    TQvField *f = fields.Items(i);
    expired += f->AfterActive() && now > f->AfterTime();
    f->SetReminded(f->RemindTime() <= now);
  }
  const TQvFields::TDueState state = fields.DueState(now);
  return state.CountDueRemind + expired + (state.MinFutureRemindTime > now);
}

// Prints the time, the resident size and its peak, and the due count, which nobody reads.
int LoadOnce(const QString &project) {
  const Clock::time_point start = Clock::now();
  TQvFiles files;
  files.LoadFromFile(project);
  const int due = FirstRefresh(*files.Fields());
  const double ms = MSecsSince(start);
  std::printf("%.3f %ld %ld %d\n", ms, StatusKB("VmRSS:"), StatusKB("VmHWM:"), due);
  return 0;
}

// Runs the program with its output (when wanted) in the string; the wall time in ms.
double Run(const std::vector<std::string> &args, std::string *output) {
  std::vector<char *> argv;
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  char outName[] = "/tmp/peer_remind.XXXXXX";
  const int out = output ? mkstemp(outName) : open("/dev/null", O_WRONLY);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = MSecsSince(start);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    QFile file(QString::fromLocal8Bit(outName));
    file.open(QIODevice::ReadOnly);
    *output = file.readAll().toStdString();
    unlink(outName);
  }
  close(out);
  return ms;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Compare(const std::string &self, int events, int rounds) {
  QTemporaryDir dir;
  const QDate today = QDate::currentDate();
  const TPeerFiles files = WritePeerFiles(dir.path(), events, today);
  const std::vector<std::string> remind{"remind", "-q", files.Remind.toStdString(),
                                        today.toString(Qt::ISODate).toStdString()};
  const std::vector<std::string> load{self, "--load", files.Project.toStdString()};
  std::vector<double> theirs, ours, resident, peak;
  for (int r = -1; r < rounds; ++r) { // round -1 warms the page cache
    const double remindMs = Run(remind, nullptr);
    std::string line;
    Run(load, &line);
    double ms = 0;
    long rss = 0, hwm = 0;
    std::sscanf(line.c_str(), "%lf %ld %ld", &ms, &rss, &hwm);
    if (r < 0)
      continue;
    theirs.push_back(remindMs);
    ours.push_back(ms);
    resident.push_back(static_cast<double>(rss));
    peak.push_back(static_cast<double>(hwm));
  }
  const double fileMB = static_cast<double>(QFileInfo(files.Database).size()) / 1048576.0;
  const double peakMB = Median(peak) / 1024.0;
  std::printf("%8d  %10.1f  %12.1f  %6.2fx  %9.1f  %8.1f  %8.1f  %5.2fx\n", events, Median(theirs),
              Median(ours), Median(ours) / Median(theirs), Median(resident) / 1024.0, peakMB,
              fileMB, peakMB / fileMB);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 2 && args.first() == QLatin1String("--load"))
    return LoadOnce(args.at(1));
  if (args.size() == 3 && args.first() == QLatin1String("--write")) {
    WritePeerFiles(args.at(1), args.at(2).toInt(), QDate::currentDate());
    return 0;
  }
  int rounds = 5;
  std::vector<int> sizes;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
      rounds = args.at(++i).toInt();
    else
      sizes.push_back(args.at(i).toInt());
  }
  if (sizes.empty())
    sizes = {10000, 100000};
  std::printf("Load and first refresh against `remind -q FILE TODAY`, medians of %d rounds\n",
              rounds);
  std::printf("  events   remind ms  this prog ms   ratio  resident MB  peak MB   file MB   "
              "peak/file\n");
  for (const int events : sizes)
    Compare(QCoreApplication::applicationFilePath().toStdString(), events, rounds);
  return 0;
}

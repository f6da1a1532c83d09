// One change at 100,000 events, as a user makes it and as the model alone makes it, each in a
// fresh process on the same project, taken in turns with an fsync'ed write of the database's
// bytes and with the floor: the database copied by dd with blocks of 4 MiB and an fsync, timed
// from its start to its end. Each side times the same stretch inside its process: for the
// program, offscreen, from "Hotovo" on the event at the top of its list (the question answered
// "Ano") until the database has been renamed in place and the window is idle again; for the
// model, from marking the same event done to the end of its changed-only save; for the write, the
// bytes of the database written to a new file and synced. The ratios are the medians of the
// rounds' ratios, so a round the machine slowed down weighs on both sides of its own. The model
// also tells its memory: resident once loaded, at most while it saves, and resident after.
//
//   peer_change [--rounds R] [EVENTS]     (default: 7 rounds of 100000 events)
//   peer_change --program PROJECT         (prints wall and thread CPU ms and the event's index)
//   peer_change --model PROJECT INDEX     (prints wall and thread CPU ms, and resident kB once
//                                          loaded, at most during the save, and after it)
//   peer_change --write DATABASE          (prints wall ms)
//   peer_change --files FOLDER [EVENTS]   (writes the project and its database into FOLDER and
//                                          prints their names, to time the sides by hand)
#include "PeerData.h"
#include "PeerRun.h"

#include "MessageBox.h"
#include "ProgramBlock.h"
#include "u_Field.h"
#include "u_Files.h"
#include "u_Parallel.h"
#include "u_frmMain.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// How long the program idles after its counted title before the change, so the start-up's
// leftovers are done.
constexpr int SettleMs = 2000;

// The file as it stands: a file renamed in place has another inode or write time (a second
// save may get the first one's inode back).
std::pair<ino_t, long long> FileIdOf(const QString &fileName) {
  struct stat s {};
  if (::stat(QFile::encodeName(fileName).constData(), &s) != 0)
    return {0, 0};
  return {s.st_ino, static_cast<long long>(s.st_mtim.tv_sec) * 1000000000LL + s.st_mtim.tv_nsec};
}

bool ZeroTimerActive() {
  QList<QObject *> owners{qApp};
  for (QWidget *widget : QApplication::topLevelWidgets())
    owners.append(widget);
  for (QObject *owner : owners)
    for (const QTimer *timer : owner->findChildren<QTimer *>())
      if (timer->isActive() && timer->interval() == 0)
        return true;
  return false;
}

// Idle: two turns of the event loop in a row found no work queued for the next turn.
void WhenIdle(QObject *context, const std::function<void()> &then, int quietTurns = 2) {
  QTimer::singleShot(0, context, [context, then, quietTurns] {
    if (ZeroTimerActive())
      WhenIdle(context, then);
    else if (quietTurns > 1)
      WhenIdle(context, then, quietTurns - 1);
    else
      then();
  });
}

void MarkTopEventDone(TfrmMain &window, const QString &database) {
  QTreeWidget *list = window.ui()->lwFields;
  list->setCurrentItem(list->topLevelItem(0));
  const TQvFields *fields = window.GetFields();
  const int index = fields->IndexOf(fields->FindByID(window.GetSelectedFieldID()));
  Platform::SetMessageBoxHandler(
      [](const Platform::TMessageRequest &) { return Platform::TMsgResult::Yes; });
  const auto before = FileIdOf(database);
  const long long wall = NowNs();
  const long long cpu = ThreadCpuNs();
  window.ui()->actFieldDone->trigger();
  WhenIdle(&window, [&window, database, before, wall, cpu, index] {
    const long long wallNs = NowNs() - wall;
    const long long cpuNs = ThreadCpuNs() - cpu;
    if (FileIdOf(database) == before) {
      std::fprintf(stderr, "peer_change: the database was not replaced\n");
      std::exit(1);
    }
    std::printf("%.3f %.3f %d\n", static_cast<double>(wallNs) / 1e6,
                static_cast<double>(cpuNs) / 1e6, index);
    std::fflush(stdout);
    window.actFileExitExecute();
  });
}

int RunChangeInProgram(char **argv) {
  const QString project = QString::fromLocal8Bit(argv[2]);
  char open[] = "/Open";
  char *args[] = {argv[0], open, argv[2], nullptr};
  int count = 3;
  return RunProgram(count, args, [project](TfrmMain &window) {
    QObject::connect(&window, &QWidget::windowTitleChanged, &window,
                     [&window, project, done = false](const QString &title) mutable {
                       if (done || title.isEmpty() || !title.front().isDigit())
                         return;
                       done = true;
                       const QString database = window.Files()->GetItem(0)->FileName();
                       QTimer::singleShot(SettleMs, &window, [&window, database] {
                         MarkTopEventDone(window, database);
                       });
                     });
  });
}

// A figure of the process's memory in kB ("VmRSS", "VmHWM").
long long MemoryKb(const char *key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(key) && line.size() > qsizetype(std::strlen(key)) &&
        line[qsizetype(std::strlen(key))] == ':')
      return line.mid(qsizetype(std::strlen(key)) + 1).trimmed().split(' ').first().toLongLong();
  return 0;
}

// From here on the peak counts only what follows, not the load before.
void ResetPeakMemory() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly))
    clear.write("5");
}

int RunChangeInModel(const QString &project, int index) {
  TQvFiles files;
  files.LoadFromFile(project);
  TQvFields *fields = files.Fields();
  TQvField *field = fields->Items(index);
  const int id = field->ID();
  const long long loadedKb = MemoryKb("VmRSS");
  ResetPeakMemory();
  const long long wall = NowNs();
  const long long cpu = ThreadCpuNs();
  if (field->Done(false))
    fields->DeleteID(id);
  files.SaveToFile(QString(), true);
  std::printf("%.3f %.3f %lld %lld %lld\n", static_cast<double>(NowNs() - wall) / 1e6,
              static_cast<double>(ThreadCpuNs() - cpu) / 1e6, loadedKb, MemoryKb("VmHWM"),
              MemoryKb("VmRSS"));
  fields->LeaveToExit();
  return 0;
}

int RunSyncedWrite(const QString &database) {
  QFile source(database);
  source.open(QIODevice::ReadOnly);
  const QByteArray bytes = source.readAll();
  const long long wall = NowNs();
  QFile file(database + QStringLiteral(".written"));
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes);
  file.flush();
  ::fsync(file.handle());
  file.close();
  std::printf("%.3f\n", static_cast<double>(NowNs() - wall) / 1e6);
  return 0;
}

// Synced, so the side that runs next does not wait for the system to write these bytes out
// while it writes its own.
void Restore(const QString &fileName, const QByteArray &bytes) {
  QFile file(fileName);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes);
  file.flush();
  ::fsync(file.handle());
}

int Compare(const std::string &self, int events, int rounds) {
  QTemporaryDir dir;
  const TPeerFiles files =
      WritePeerFiles(dir.path(), events, QDate::currentDate(), TPeerKind::User);
  const std::vector<std::string> environment = ProgramHome(dir.path());
  QFile pristine(files.Database);
  pristine.open(QIODevice::ReadOnly);
  const QByteArray bytes = pristine.readAll();
  pristine.close();
  std::vector<double> program, programCpu, model, modelCpu, written, toModel, toWrite, modelToWrite;
  std::vector<double> floor, programToFloor, modelToFloor, loadedMB, peakMB, afterMB, peakToAfter;
  const std::string copy = files.Database.toStdString() + ".copied";
  for (int r = -1; r < rounds; ++r) { // round -1 warms the page cache
    Restore(files.Database, bytes);
    std::string line;
    Run({self, "--program", files.Project.toStdString()}, environment, &line);
    double ms = 0, cpuMs = 0;
    int index = 0;
    std::sscanf(line.c_str(), "%lf %lf %d", &ms, &cpuMs, &index);
    Restore(files.Database, bytes);
    Run({self, "--model", files.Project.toStdString(), std::to_string(index)}, {}, &line);
    double modelMs = 0, modelCpuMs = 0, loadedKb = 0, peakKb = 0, afterKb = 0;
    std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf", &modelMs, &modelCpuMs, &loadedKb, &peakKb,
                &afterKb);
    Run({self, "--write", files.Database.toStdString()}, {}, &line);
    double writeMs = 0;
    std::sscanf(line.c_str(), "%lf", &writeMs);
    const double floorMs = Run({"dd", "if=" + files.Database.toStdString(), "of=" + copy, "bs=4M",
                                "conv=fsync", "status=none"},
                               {}, nullptr)
                               .Ms();
    if (r < 0)
      continue;
    floor.push_back(floorMs);
    programToFloor.push_back(ms / floorMs);
    modelToFloor.push_back(modelMs / floorMs);
    loadedMB.push_back(loadedKb / 1024);
    peakMB.push_back(peakKb / 1024);
    afterMB.push_back(afterKb / 1024);
    peakToAfter.push_back(peakKb / afterKb);
    program.push_back(ms);
    programCpu.push_back(cpuMs);
    model.push_back(modelMs);
    modelCpu.push_back(modelCpuMs);
    written.push_back(writeMs);
    toModel.push_back(ms / modelMs);
    toWrite.push_back(ms / writeMs);
    modelToWrite.push_back(modelMs / writeMs);
  }
  const double fileMB = static_cast<double>(bytes.size()) / 1048576.0;
  std::printf("One change at %d events (a quarter one-time, database %.1f MB), fresh processes in "
              "turns, %d rounds: median [min-max] ms\n",
              events, fileMB, rounds);
  std::printf("  the program, \"Hotovo\" to the file renamed and the window idle: %s, its "
              "thread's CPU %s\n",
              Cell(SpreadOf(program)).c_str(), Cell(SpreadOf(programCpu)).c_str());
  std::printf("  the model, the same change and a changed-only save:            %s, its "
              "thread's CPU %s\n",
              Cell(SpreadOf(model)).c_str(), Cell(SpreadOf(modelCpu)).c_str());
  std::printf("  the same bytes written and fsync'ed:                           %s\n",
              Cell(SpreadOf(written)).c_str());
  std::printf("  the floor, the database copied by dd bs=4M conv=fsync:        %s\n",
              Cell(SpreadOf(floor)).c_str());
  std::printf("  ratios: program/model %.2fx, program/write %.2fx, model/write %.2fx\n",
              SpreadOf(toModel).Median, SpreadOf(toWrite).Median, SpreadOf(modelToWrite).Median);
  std::printf("  against the floor: program %.2fx, model %.2fx (goal: model at most 2.5x)\n",
              SpreadOf(programToFloor).Median, SpreadOf(modelToFloor).Median);
  std::printf("  the model's memory, MB: loaded %s, at most while saving %s, after %s; peak/after "
              "%.2fx (goal: at most 1.3x)\n",
              Cell(SpreadOf(loadedMB)).c_str(), Cell(SpreadOf(peakMB)).c_str(),
              Cell(SpreadOf(afterMB)).c_str(), SpreadOf(peakToAfter).Median);
  std::fflush(stdout);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--program") == 0)
    return RunChangeInProgram(argv);
  Parallel::GrowHeapsInLargeSteps();
  Parallel::StartHelpers();
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() == 3 && args.first() == QLatin1String("--model"))
    return RunChangeInModel(args.at(1), args.at(2).toInt());
  if (args.size() == 2 && args.first() == QLatin1String("--write"))
    return RunSyncedWrite(args.at(1));
  if (args.size() >= 2 && args.first() == QLatin1String("--files")) {
    const TPeerFiles files =
        WritePeerFiles(args.at(1), args.size() > 2 ? args.at(2).toInt() : 100000,
                       QDate::currentDate(), TPeerKind::User);
    std::printf("%s\n%s\n", qPrintable(files.Project), qPrintable(files.Database));
    return 0;
  }
  int rounds = 7;
  int events = 100000;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
      rounds = args.at(++i).toInt();
    else
      events = args.at(i).toInt();
  }
  return Compare(QCoreApplication::applicationFilePath().toStdString(), events, rounds);
}

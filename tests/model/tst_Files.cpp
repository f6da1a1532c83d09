// Database and project files: the byte format as saved, the reader's defaults and repair,
// database paths, the save rule, change detection on disk, and the data-safety guarantees
// (failed reads, interrupted writes, clock steps, other programs' writes).
#include "u_AnsiText.h"
#include "u_FieldXml.h"
#include "u_Files.h"
#include "u_Log.h"
#include "u_Progress.h"
#include "u_XmlFile.h"

#include "Clock.h"
#include "Errors.h"
#include "FileAccess.h"
#include "HeldFiles.h"
#include "MessageBox.h"
#include "SaveLock.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <atomic>
#include <barrier>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

// Another program's write: new content and a modification time of our choosing.
void WriteAs(const QString &name, const QByteArray &data, const QDateTime &modified) {
  WriteAll(name, data);
  QFile file(name);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// A write time to the nanosecond, as a copying tool that keeps times sets it.
void SetWriteTime(const QString &name, const timespec &modified) {
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0);
}

QDateTime ModifiedOf(const QString &name) {
  return QFileInfo(name).lastModified().toUTC();
}

QByteArray Path(const QString &name) {
  return QFile::encodeName(name);
}

// Waits until a change made now moves the file's change time, which the system takes from a
// clock that moves in ticks of some milliseconds.
void WaitPastChangeTime(const QString &name) {
  struct stat info {};
  QCOMPARE(::stat(Path(name).constData(), &info), 0);
  for (timespec now{};; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > info.st_ctim.tv_sec ||
        (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec))
      return;
  }
}

// What tools do to a file behind the program's back: the cases that leave its content as it was
// (metadata alone, or the same bytes put in its place), and two that change it while keeping its
// size and write time.
void ChangeBehindOurBack(const QString &change, const QString &name) {
  struct stat info {};
  QCOMPARE(::stat(Path(name).constData(), &info), 0);
  const QString copy = name + ".copy";
  if (change == "chmod")
    QCOMPARE(::chmod(Path(name).constData(), 0640), 0);
  if (change == "chmod to the same mode")
    QCOMPARE(::chmod(Path(name).constData(), info.st_mode & 07777), 0);
  if (change == "chown to the same owner")
    QCOMPARE(::chown(Path(name).constData(), info.st_uid, info.st_gid), 0);
  if (change == "access time") {
    const timespec times[2] = {{1700000000, 0}, {0, UTIME_OMIT}};
    QCOMPARE(::utimensat(AT_FDCWD, Path(name).constData(), times, 0), 0);
  }
  if (change == "hard link")
    QCOMPARE(::link(Path(name).constData(), Path(name + ".link").constData()), 0);
  if (change == "extended attribute" &&
      ::setxattr(Path(name).constData(), "user.tag", "blue", 4, 0) != 0)
    QSKIP("The file system takes no extended attributes here");
  if (change.startsWith("same-size edit")) {
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray content = file.readAll();
    QVERIFY(content.contains("mine"));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(QByteArray(content).replace("mine", "them")), content.size());
  }
  if (change.contains("copy renamed over")) {
    const QByteArray content = ReadAll(name);
    WriteAll(copy, change.startsWith("identical") ? content
                                                  : QByteArray(content).replace("mine", "them"));
    SetWriteTime(copy, info.st_mtim);
    QCOMPARE(::rename(Path(copy).constData(), Path(name).constData()), 0);
  }
  if (change.contains("times put back"))
    SetWriteTime(name, info.st_mtim);
}

const QByteArray EmptyDatabase =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n<Fields/>\r\n";

QByteArray DatabaseWith(const QByteArray &fields) {
  return "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n<Fields>\r\n" +
         fields + "</Fields>\r\n";
}

QByteArray OneEvent(const QByteArray &description) {
  return DatabaseWith("<Field><TaskTime Year=\"2024\" Month=\"1\" Day=\"2\"/>"
                      "<RepetitionPeriodType>None</RepetitionPeriodType>"
                      "<RepetitionActive>0</RepetitionActive>"
                      "<Description>" +
                      description + "</Description></Field>\r\n");
}

// Progress calls written into the same list as the log entries, so their order shows.
class TimelineProgress : public TQvProgress {
public:
  explicit TimelineProgress(QStringList &out) : FOut(out) {}
  void ProgressInit(const QString &ATitle) override { FOut << "Init:" + ATitle; }
  void ProgressInit(const QString &ATitle, int APositionStart) override {
    FOut << QStringLiteral("Init:%1:%2").arg(ATitle).arg(APositionStart);
  }
  void ProgressInit(const QString &ATitle, int APositionStart, int APositionEnd) override {
    FOut << QStringLiteral("Init:%1:%2:%3").arg(ATitle).arg(APositionStart).arg(APositionEnd);
  }
  void ProgressSetEnd(int APositionEnd) override {
    FOut << QStringLiteral("SetEnd:%1").arg(APositionEnd);
  }
  void ProgressSet(int APosition) override { FOut << QStringLiteral("Set:%1").arg(APosition); }
  void ProgressDone() override { FOut << "Done"; }

private:
  QStringList &FOut;
};

// A failure half-way through the load of one database, whatever its cause: the progress report
// of that database's events raises.
class FailingProgress : public TQvProgress {
public:
  explicit FailingProgress(QString fileName) : FFileName(std::move(fileName)) {}
  void ProgressInit(const QString &) override {}
  void ProgressInit(const QString &ATitle, int) override {
    if (ATitle.contains(FFileName))
      throw EInOutError("stopped");
  }
  void ProgressInit(const QString &, int, int) override {}
  void ProgressSetEnd(int) override {}
  void ProgressSet(int) override {}
  void ProgressDone() override {}

private:
  QString FFileName;
};

// While it lives, every lock file of the names bears the time of a clock that many seconds off
// ours, as one that another machine writes; nothing when off by none.
class TLockFileTimesOff {
public:
  TLockFileTimesOff(const QStringList &lockFiles, int seconds) {
    if (seconds == 0)
      return;
    FThread = std::thread([this, lockFiles, seconds] {
      while (!FStop) {
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + seconds, 0}};
        for (const QString &lockFile : lockFiles)
          ::utimensat(AT_FDCWD, QFile::encodeName(lockFile).constData(), times, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~TLockFileTimesOff() {
    FStop = true;
    if (FThread.joinable())
      FThread.join();
  }
  TLockFileTimesOff(const TLockFileTimesOff &) = delete;
  TLockFileTimesOff &operator=(const TLockFileTimesOff &) = delete;

private:
  std::atomic<bool> FStop = false;
  std::thread FThread;
};

} // namespace

class TestFiles : public QObject {
  Q_OBJECT

  QDateTime FNow;
  QStringList FLog;
  QList<QString> FQuestions;
  QList<bool> FAnswers;

  void SetNow(const QDateTime &value) { FNow = value; }
  void Advance(qint64 msecs) { FNow = FNow.addMSecs(msecs); }

  // A project in dir with the given databases, saved once so every file exists.
  static std::unique_ptr<TQvFiles> MakeProject(const QTemporaryDir &dir, int databases) {
    auto project = std::make_unique<TQvFiles>();
    for (int i = 0; i < databases; ++i)
      project->Add()->SetFileName(dir.filePath(QStringLiteral("db%1.kld").arg(i)));
    project->SaveToFile(dir.filePath("project.klp"), false);
    return project;
  }

  static TQvField *AddEvent(TQvFiles &project, int file, const QString &description) {
    TQvField *field = project.Fields()->Add();
    field->SetFileID(project.GetItem(file)->ID());
    field->SetDescription(description);
    return field;
  }

  // A project in dir with a database for each description, holding one event of it, saved.
  static std::unique_ptr<TQvFiles> SavedProject(const QTemporaryDir &dir,
                                                const QStringList &descriptions) {
    auto project = MakeProject(dir, static_cast<int>(descriptions.size()));
    for (int i = 0; i < descriptions.size(); ++i)
      AddEvent(*project, i, descriptions[i]);
    project->SaveToFile(QString(), true);
    return project;
  }

  // A project in dir whose one database holds five events a day apart, e0 to e4; its file name.
  static QString SaveFiveEvents(const QTemporaryDir &dir) {
    auto project = MakeProject(dir, 1);
    for (int i = 0; i < 5; ++i)
      AddEvent(*project, 0, QStringLiteral("e%1").arg(i))
          ->SetTaskTime(DateTime::EncodeDateTime(2024, 6, 1 + i, 10, 0, 0, 0));
    project->SaveToFile(QString(), true);
    return project->FileName();
  }

  static TQvField *FindEvent(const TQvFiles &project, const QString &description) {
    for (int i = 0; i < project.Fields()->Count(); ++i)
      if (project.Fields()->GetItem(i)->Description() == description)
        return project.Fields()->GetItem(i);
    return nullptr;
  }

  // One copy's change to one of those events: "delete eN", "edit eN" (its text), "postpone eN" (a
  // day later, its text kept), or "add" an event of its own.
  static void ChangeAs(TQvFiles &copy, const QString &who, const QString &change) {
    const QString verb = change.section(' ', 0, 0);
    if (verb == "add") {
      AddEvent(copy, 0, "new by " + who)
          ->SetTaskTime(DateTime::EncodeDateTime(2024, 6, 3, 12, 0, 0, 0));
      return;
    }
    TQvField *field = FindEvent(copy, change.section(' ', 1));
    QVERIFY(field);
    if (verb == "delete")
      copy.Fields()->DeleteID(field->ID());
    if (verb == "edit")
      field->SetDescription(field->Description() + " by " + who);
    if (verb == "postpone")
      field->SetTaskTime(field->TaskTime() + 1);
  }

  static std::unique_ptr<TQvFiles> Loaded(const QString &projectFile) {
    auto project = std::make_unique<TQvFiles>();
    project->LoadFromFile(projectFile);
    return project;
  }

  static QStringList SortedDescriptions(const TQvFiles &project) {
    QStringList result = Descriptions(project, project.GetItem(0)->ID());
    result.sort();
    return result;
  }
  static QStringList SortedDescriptions(const std::unique_ptr<TQvFiles> &project) {
    return SortedDescriptions(*project);
  }

  static bool InTaskTimeOrder(const TQvFiles &project) {
    const TQvFields &fields = *project.Fields();
    for (int i = 1; i < fields.Count(); ++i)
      if (fields.GetItem(i)->TaskTime() < fields.GetItem(i - 1)->TaskTime())
        return false;
    return true;
  }

  static QStringList Descriptions(const TQvFiles &project, int fileID) {
    QStringList result;
    for (int i = 0; i < project.Fields()->Count(); ++i) {
      if (project.Fields()->GetItem(i)->FileID() == fileID)
        result << project.Fields()->GetItem(i)->Description();
    }
    return result;
  }

private slots:
  void init() {
    FNow = QDateTime(QDate(2024, 5, 10), QTime(12, 0));
    Platform::SetClock([this] { return FNow; });
    FLog.clear();
    SetLogSink([this](const QString &module, const QString &location, const QString &text) {
      FLog << module + "|" + location + "|" + text;
    });
    FQuestions.clear();
    FAnswers.clear();
    Platform::SetMessageBoxHandler([this](const Platform::TMessageRequest &request) {
      FQuestions << request.Text;
      const bool yes = FAnswers.isEmpty() ? true : FAnswers.takeFirst();
      return yes ? Platform::TMsgResult::Yes : Platform::TMsgResult::No;
    });
  }
  void cleanup() {
    Platform::SetClock({});
    SetLogSink({});
    Platform::SetMessageBoxHandler({});
    Platform::SetFileWriteHook({});
    SetDiskStampHook({});
    Platform::SetFlockHook({});
    Platform::SetLockMachineHook({});
  }

  void savedBytesMatchTheHandCheckedFile() {
    QTemporaryDir dir;
    TQvFiles project;
    TQvFile *db = project.Add();
    db->SetFileName(dir.filePath("out.kld"));
    using DateTime::EncodeDateTime;

    TQvField *e3 = AddEvent(project, 0, QString());
    e3->SetTaskTime(EncodeDateTime(2024, 6, 30, 23, 59, 0, 0));

    TQvField *e1 = AddEvent(project, 0, QStringLiteral("Řádek 1\r\nŘádek 2 <3> \"ok\" 'x'"));
    e1->SetTaskTime(EncodeDateTime(2024, 3, 9, 14, 30, 59, 700));
    e1->SetRepetitionPeriodType(qvfptDays);
    e1->SetRepetitionActive(true);
    e1->SetRepetitionPeriodNumber(1);
    e1->SetRepetitionPeriodItemsActive(true);
    e1->SetRepetitionPeriodItems(TQvFieldPeriodItems{1, 3, 5});
    e1->SetRepetitionEndType(qvfretCount);
    e1->SetRepetitionEndCount(5);
    e1->SetBeforeActive(true);
    e1->SetBeforeRelativeNumber(2);
    e1->SetBeforeRelativeType(qvfptHours);
    e1->SetAfterActive(true);
    e1->SetAfterType(qvfatAbsolute);
    e1->SetAfterAbsoluteTime(EncodeDateTime(2024, 3, 10, 0, 0, 0, 0));
    e1->SetAfterRelativeNumber(30);
    e1->SetAfterRelativeType(qvfptMinutes);
    e1->SetCathegory(QStringLiteral("Škola & práce"));
    e1->SetAutoShowDetails(true);

    TQvField *e2 = AddEvent(project, 0, QString());
    e2->SetTaskTime(EncodeDateTime(2024, 4, 15, 9, 0, 0, 0));
    e2->SetRepetitionPeriodType(qvfptWeeks);
    e2->SetRepetitionActive(true);
    e2->SetRepetitionPeriodNumber(2);
    e2->SetRepetitionPeriodEndOfMonth(true);
    e2->SetRepetitionEndType(qvfretPermanent);
    e2->SetRepetitionEndTime(EncodeDateTime(2025, 12, 31, 23, 59, 59, 0));
    e2->SetBeforeType(qvfbtAbsolute);
    e2->SetBeforeAbsoluteTime(EncodeDateTime(2024, 4, 14, 18, 0, 0, 0));
    e2->SetBeforeRelativeNumber(1);
    e2->SetBeforeRelativeType(qvfptMonths);
    e2->SetAfterRelativeNumber(-3);
    e2->SetAfterRelativeType(qvfptYears);
    e2->SetRemindTime(EncodeDateTime(2024, 5, 1, 8, 0, 0, 0));
    e2->SetCathegory(QStringLiteral("Práce"));

    db->SaveToFile(QString(), false);
    const QByteArray expected = ReadAll(OSTRIX_FIXTURES "/storage/expected.kld");
    QVERIFY(!expected.isEmpty());
    QCOMPARE(ReadAll(db->FileName()), expected);

    TQvFiles again;
    TQvFile *copy = again.Add();
    copy->LoadFromFile(OSTRIX_FIXTURES "/storage/expected.kld");
    QCOMPARE(again.Fields()->Count(), 3);
    QCOMPARE(again.Fields()->GetItem(0)->Description(),
             QStringLiteral("Řádek 1\r\nŘádek 2 <3> \"ok\" 'x'"));
    copy->SaveToFile(dir.filePath("again.kld"), true);
    QCOMPARE(ReadAll(dir.filePath("again.kld")), expected);
  }

  // Thousands of events are written in chunks on several threads: the file holds them all in
  // list order, one element each, and reads back to the same events and the same bytes.
  void manyEventsSavedInOrder() {
    QTemporaryDir dir;
    TQvFiles project;
    TQvFile *db = project.Add();
    db->SetFileName(dir.filePath("many.kld"));
    for (int i = 0; i < 2500; ++i) {
      TQvField *field = AddEvent(project, 0, QStringLiteral("Událost %1 <&>\r\nřádek").arg(i));
      field->SetTaskTime(DateTime::EncodeDate(2024, 1, 1) + (i * 7919 % 2500) / 1440.0);
    }
    db->SaveToFile(QString(), false);
    const QByteArray bytes = ReadAll(db->FileName());
    QCOMPARE(bytes.count("<Field>"), 2500);
    QVERIFY(bytes.startsWith(EmptyDatabase.left(EmptyDatabase.indexOf("<Fields/>")) +
                             "<Fields>\r\n  <Field>\r\n    <TaskTime "));
    QVERIFY(bytes.endsWith("</AutoShowDetails>\r\n  </Field>\r\n</Fields>\r\n"));

    TQvFiles again;
    TQvFile *copy = again.Add();
    copy->LoadFromFile(db->FileName());
    QCOMPARE(Descriptions(again, copy->ID()), Descriptions(project, db->ID()));
    copy->SaveToFile(dir.filePath("again.kld"), false);
    QCOMPARE(ReadAll(dir.filePath("again.kld")), bytes);
  }

  void emptyDatabaseIsDeclarationAndEmptyRoot() {
    QTemporaryDir dir;
    TQvFiles project;
    project.Add()->SaveToFile(dir.filePath("empty.kld"), true);
    QCOMPARE(ReadAll(dir.filePath("empty.kld")), EmptyDatabase);
  }

  void readerDefaultsSkipsAndRepair() {
    QTemporaryDir dir;
    const QString name = dir.filePath("odd.kld");
    WriteAll(name, DatabaseWith("  <Field/>\r\n"
                                "  <Note>ignored</Note>\r\n"
                                "  <Field>"
                                "<TaskTime Year=\"2024\" Month=\"1\" Day=\"1\"/>"
                                "<RepetitionActive>TRUE</RepetitionActive>"
                                "<RepetitionPeriodType>Days</RepetitionPeriodType>"
                                "<RepetitionPeriodItemsActive>2</RepetitionPeriodItemsActive>"
                                "<RepetitionPeriodItems Set=\"3,x,300,1\" Unset=\"3\"/>"
                                "<RepetitionEndOfMonth>yes</RepetitionEndOfMonth>"
                                "<BeforeActive>false</BeforeActive>"
                                "<AfterActive></AfterActive>"
                                "<Unknown>1</Unknown>"
                                "<RepetitionPeriodNumber>4294967298</RepetitionPeriodNumber>"
                                "</Field>\r\n"));
    TQvFiles project;
    project.Add()->LoadFromFile(name);
    QCOMPARE(project.Fields()->Count(), 2);
    QVERIFY(FLog.contains("QvFields|LoadFromFile|Warning! Skipping SubRoot element: Note"));
    QVERIFY(FLog.contains("QvField|LoadFromXML|Warning: Source file corrupted! Setting "
                          "PeriodActive and AfterActive to false."));

    // The empty element: every read default, then the repair. Its task time stays 0, so it
    // stays where it was added, before the later event.
    const TQvField *empty = project.Fields()->GetItem(0);
    QCOMPARE(empty->TaskTime(), 0.0);
    QCOMPARE(empty->RepetitionPeriodType(), qvfptNone);
    QVERIFY(!empty->RepetitionActive());
    QVERIFY(!empty->AfterActive());
    QVERIFY(empty->BeforeActive());
    QCOMPARE(empty->BeforeType(), qvfbtAbsolute);
    QCOMPARE(empty->RemindTime(), 0.0);
    QVERIFY(empty->AutoShowDetails());
    QCOMPARE(empty->RepetitionPeriodNumber(), -1);
    QCOMPARE(empty->BeforeRelativeNumber(), -1);
    QCOMPARE(empty->AfterRelativeNumber(), -1);
    QCOMPARE(empty->RepetitionEndCount(), -1);
    QCOMPARE(empty->Cathegory(), QString());

    const TQvField *full = project.Fields()->GetItem(1);
    QVERIFY(full->RepetitionActive());
    QVERIFY(full->RepetitionPeriodItemsActive());
    QVERIFY(full->RepetitionPeriodItems() == TQvFieldPeriodItems{1});
    QVERIFY(!full->RepetitionPeriodEndOfMonth());
    QVERIFY(!full->BeforeActive());
    QVERIFY(full->AfterActive());
    QCOMPARE(full->RepetitionPeriodNumber(), 2);
  }

  // What a load and a save report, in order: the progress operations around each file and the
  // log entries, with text between the root's elements not counted as an item.
  void loadAndSaveReportProgressAndLog() {
    QTemporaryDir dir;
    const QString db = dir.filePath("a.kld");
    const QString proj = dir.filePath("p.klp");
    WriteAll(db, DatabaseWith("  <Field><RepetitionActive>0</RepetitionActive></Field>\r\n"
                              "  <Note/>\r\n"));
    WriteAll(proj, "<?xml version=\"1.0\"?>\r\n<Files>\r\n"
                   "  <File><FileName>a.kld</FileName></File>text<Other/>\r\n</Files>\r\n");
    TimelineProgress progress(FLog);
    TQvFiles project;
    project.SetfrmProgress(&progress);
    project.LoadFromFile(proj);
    QCOMPARE(FLog.mid(0, 5), QStringList({"Init:Načítání projektu (" + proj + ")...:0", "SetEnd:1",
                                          "Set:0", "Set:1", "Done"}));

    FLog.clear();
    project.GetItem(0)->LoadFromFile(QString());
    const QString now = "10.05.2024 12:00:00.000";
    QCOMPARE(FLog,
             QStringList(
                 {"QvFields|DeleteFileID|FileID: 0", "Init:Načítání databáze (" + db + ")...:0",
                  "SetEnd:1", "QvFields|LoadFromFile|Element.Items.Count: 2", "Set:0", "Set:1",
                  "QvFields|LoadFromFile|Warning! Skipping SubRoot element: Note", "Done",
                  "QvFields|LoadFromFile|Fields.Count: 1", "QvFile|LoadFromFile|LastUpdate: " + now,
                  "QvFile|LoadFromFile|Fields.Count: 1"}));

    FLog.clear();
    project.SaveToFile(QString(), false);
    QCOMPARE(FLog, QStringList({"Init:Ukládání projektu (" + proj + ")...:0:0", "Set:0",
                                "QvFiles|SaveToFile|LastUpdate: " + now, "Done",
                                "Init:Ukládání databází projektu...:0:0", "Set:0",
                                "Init:Ukládání databáze (" + db + ")...:0:0", "Set:0",
                                "QvField|GetRepetitionActive|Warning: Period Type = None; "
                                "FileID = 0; ID = 1",
                                "Done", "QvFile|SaveToFile|LastUpdate: " + now, "Done"}));
  }

  void relativePaths_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("stored");
    QTest::newRow("same folder") << "/home/u/p/db.kld"
                                 << "db.kld";
    QTest::newRow("sub-folder") << "/home/u/p/sub/db.kld"
                                << "sub/db.kld";
    QTest::newRow("parent") << "/home/u/q/db.kld"
                            << "../q/db.kld";
    QTest::newRow("letter case counts") << "/home/u/P/db.kld"
                                        << "../P/db.kld";
    QTest::newRow("another tree stays absolute") << "/mnt/usb/db.kld"
                                                 << "/mnt/usb/db.kld";
  }
  void relativePaths() {
    QFETCH(QString, database);
    QFETCH(QString, stored);
    const QString project = QStringLiteral("/home/u/p/proj.klp");
    QCOMPARE(RelativeDatabasePath(database, project), stored);
    QCOMPARE(ResolveDatabasePath(stored, project), database);
  }

  void windowsWrittenProjectAndMovedFolder() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("p/sub");
    QDir(dir.path()).mkpath("other");
    WriteAll(dir.filePath("p/sub/a.kld"), OneEvent("A"));
    WriteAll(dir.filePath("other/b.kld"), OneEvent("B"));
    WriteAll(dir.filePath("p/proj.klp"),
             "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n<Files>\r\n"
             "  <File>\r\n    <FileName>sub\\a.kld</FileName>\r\n"
             "    <ReadOnly>-1</ReadOnly>\r\n  </File>\r\n"
             "  <Other/>\r\n"
             "  <File>\r\n    <FileName>..\\other\\b.kld</FileName>\r\n  </File>\r\n"
             "</Files>\r\n");
    const QString cwd = QDir::currentPath();
    TQvFiles project;
    project.LoadFromFile(dir.filePath("p/proj.klp"));
    QCOMPARE(QDir::currentPath(), cwd);
    QCOMPARE(project.Count(), 2);
    QCOMPARE(project.GetItem(0)->FileName(), dir.filePath("p/sub/a.kld"));
    QVERIFY(project.GetItem(0)->ReadOnly());
    QCOMPARE(project.GetItem(1)->FileName(), dir.filePath("other/b.kld"));
    QVERIFY(!project.GetItem(1)->ReadOnly());
    QCOMPARE(project.Fields()->Count(), 2);
    QVERIFY(!project.AnyChanged());

    // Written back here: slashes, relative paths.
    project.SaveToFile(QString(), false);
    QCOMPARE(ReadAll(dir.filePath("p/proj.klp")),
             QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n"
                        "<Files>\r\n  <File>\r\n    <FileName>sub/a.kld</FileName>\r\n"
                        "    <ReadOnly>-1</ReadOnly>\r\n  </File>\r\n"
                        "  <File>\r\n    <FileName>../other/b.kld</FileName>\r\n"
                        "    <ReadOnly>0</ReadOnly>\r\n  </File>\r\n</Files>\r\n"));

    // Moved as a whole, the project finds its databases in the new place.
    QVERIFY(QDir(dir.path()).rename("p", "moved"));
    QVERIFY(QDir(dir.path()).rename("other", "other2") || true);
    QDir(dir.path()).rename("other2", "other");
    TQvFiles moved;
    moved.LoadFromFile(dir.filePath("moved/proj.klp"));
    QCOMPARE(moved.GetItem(0)->FileName(), dir.filePath("moved/sub/a.kld"));
  }

  // A backslash is a character of a file name here: a database named with one is stored as it
  // stands and found again, beside a project written on Windows that names another.
  void backslashInADatabaseNameSurvivesReopening() {
    QTemporaryDir dir;
    auto project = MakeProject(dir, 0);
    project->Add()->SetFileName(dir.filePath("a\\b.kld"));
    WriteAll(dir.filePath("c/d.kld"), OneEvent("Windows"));
    project->Add()->LoadFromFile(dir.filePath("c/d.kld"));
    AddEvent(*project, 0, "backslash");
    project->SaveToFile(QString(), false);
    const QString projectName = project->FileName();
    WriteAll(projectName, ReadAll(projectName).replace("c/d.kld", "c\\d.kld"));
    QVERIFY(ReadAll(projectName).contains("<FileName>a\\b.kld</FileName>"));

    TQvFiles reopened;
    reopened.LoadFromFile(projectName);
    QCOMPARE(reopened.GetItem(0)->FileName(), dir.filePath("a\\b.kld"));
    QCOMPARE(Descriptions(reopened, reopened.GetItem(0)->ID()), QStringList{"backslash"});
    QCOMPARE(reopened.GetItem(1)->FileName(), dir.filePath("c/d.kld"));
    QCOMPARE(Descriptions(reopened, reopened.GetItem(1)->ID()), QStringList{"Windows"});
  }

  // Which files a save writes: one row per situation.
  void saveRule_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changedOnly");
    QTest::addColumn<bool>("projectWritten");
    QTest::addColumn<QList<bool>>("databasesWritten");
    QTest::newRow("nothing changed") << "none" << true << false << QList<bool>{false, false, false};
    QTest::newRow("nothing changed, full save")
        << "none" << false << true << QList<bool>{true, true, false};
    QTest::newRow("event of A changed")
        << "editA" << true << false << QList<bool>{true, false, false};
    QTest::newRow("event moved from A to B")
        << "moveAB" << true << false << QList<bool>{true, true, false};
    QTest::newRow("event deleted from B")
        << "deleteB" << true << false << QList<bool>{false, true, false};
    QTest::newRow("read-only database changed")
        << "editRO" << true << false << QList<bool>{false, false, false};
    QTest::newRow("read-only database, full save")
        << "editRO" << false << true << QList<bool>{true, true, false};
    QTest::newRow("database added") << "addDb" << true << true << QList<bool>{false, false, false};
    QTest::newRow("project saved under a new name")
        << "saveAs" << true << true << QList<bool>{true, true, false};
    QTest::newRow("database set read-only")
        << "setRO" << true << true << QList<bool>{false, false, false};
  }
  void saveRule() {
    QFETCH(QString, change);
    QFETCH(bool, changedOnly);
    QFETCH(bool, projectWritten);
    QFETCH(QList<bool>, databasesWritten);
    QTemporaryDir dir;
    auto project = MakeProject(dir, 3);
    AddEvent(*project, 0, "a");
    TQvField *b = AddEvent(*project, 1, "b");
    AddEvent(*project, 2, "ro");
    project->SaveToFile(QString(), false);
    project->GetItem(2)->SetReadOnly(true);
    project->SaveToFile(QString(), false);
    const QString projectName = project->FileName();
    const QStringList names{project->GetItem(0)->FileName(), project->GetItem(1)->FileName(),
                            project->GetItem(2)->FileName()};
    // Markers show which files the save replaced. To the project they are another program's
    // writes, so each file it writes asks first; No lets ours through.
    for (const QString &name : names + QStringList{projectName})
      WriteAll(name, "marker");
    FAnswers = {false, false, false, false};
    Advance(5000);

    QString target;
    if (change == "editA")
      project->Fields()->GetItem(0)->SetDescription("changed");
    else if (change == "moveAB")
      b->SetFileID(project->GetItem(0)->ID());
    else if (change == "deleteB")
      project->Fields()->DeleteID(b->ID());
    else if (change == "editRO")
      project->Fields()->GetItem(2)->SetDescription("changed");
    else if (change == "addDb")
      project->Add();
    else if (change == "setRO")
      project->GetItem(1)->SetReadOnly(true);
    else if (change == "saveAs")
      target = dir.filePath("project2.klp");
    project->SaveToFile(target, changedOnly);

    QCOMPARE(ReadAll(target.isEmpty() ? projectName : target) != "marker", projectWritten);
    for (int i = 0; i < 3; ++i)
      QCOMPARE(ReadAll(names[i]) != "marker", databasesWritten[i]);
    QVERIFY(!project->GetItem(0)->Changed());
    QVERIFY(!project->Changed());
  }

  void databaseSavedUnderNewNameReachesTheProjectFile() {
    QTemporaryDir dir;
    auto project = MakeProject(dir, 1);
    project->GetItem(0)->SaveToFile(dir.filePath("renamed.kld"), true);
    QVERIFY(QFile::exists(dir.filePath("renamed.kld")));
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(project->FileName()).contains("<FileName>renamed.kld</FileName>"));
  }

  // A save under a name that cannot be written leaves the project, or the database, on the name
  // and the version it had, so the saves that follow write its own files.
  void failedSaveUnderNewNameKeepsTheOldName() {
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"mine"});
    const QString projectName = project->FileName();
    const QByteArray projectBytes = ReadAll(projectName);
    TQvFile *database = project->GetItem(0);
    const QString db = database->FileName();
    project->Fields()->GetItem(0)->SetDescription("edited");
    QVERIFY_THROWS_EXCEPTION(EFCreateError, project->SaveToFile("/proc/none.klp", true));
    QCOMPARE(project->FileName(), projectName);
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(db).contains("edited"));

    project->Fields()->GetItem(0)->SetDescription("again");
    QVERIFY_THROWS_EXCEPTION(EFCreateError, database->SaveToFile("/proc/none.kld", true));
    QCOMPARE(database->FileName(), db);
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(db).contains("again"));
    QCOMPARE(ReadAll(projectName), projectBytes);
    QVERIFY(!project->AnyChanged());
    QCOMPARE(FQuestions, QList<QString>());
  }

  void readOnlyOnDiskFailsWithOpenError() {
    QTemporaryDir dir;
    auto project = MakeProject(dir, 1);
    AddEvent(*project, 0, "x");
    QFile(project->GetItem(0)->FileName()).setPermissions(QFileDevice::ReadOwner);
    // Marked read-only behind our back, the file still holds what we wrote: nothing is asked,
    // and the change stays owed.
    QVERIFY_THROWS_EXCEPTION(EFOpenError, project->SaveToFile(QString(), true));
    QVERIFY(project->GetItem(0)->Changed());
    QVERIFY_THROWS_EXCEPTION(EFOpenError, project->SaveToFile(QString(), true));
    QVERIFY(project->GetItem(0)->Changed());
    QCOMPARE(FQuestions.size(), 0);
    TQvFiles lost;
    QVERIFY_THROWS_EXCEPTION(EFCreateError,
                             lost.Add()->SaveToFile(dir.filePath("none/x.kld"), false));
  }

  // The check's answers: one row per situation.
  void changeDetection_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("autoReload");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("eventsAfter"); // descriptions in db0, db1
    QTest::newRow("untouched") << "none" << QList<bool>{} << false << true << false << 0
                               << QStringList{"mine0", "mine1"};
    QTest::newRow("one database rewritten, Yes") << "db0" << QList<bool>{true} << false << true
                                                 << false << 1 << QStringList{"disk0", "mine1"};
    QTest::newRow("two rewritten, one question") << "db0+db1" << QList<bool>{true} << false << true
                                                 << false << 1 << QStringList{"disk0", "disk1"};
    QTest::newRow("two rewritten, No stops") << "db0+db1" << QList<bool>{false} << false << false
                                             << false << 1 << QStringList{"mine0", "mine1"};
    QTest::newRow("auto reload asks nothing") << "db0+db1" << QList<bool>{} << true << true << false
                                              << 0 << QStringList{"disk0", "disk1"};
    QTest::newRow("project rewritten reloads all")
        << "project" << QList<bool>{true} << false << true << false << 1
        << QStringList{"disk0", "disk1"};
    QTest::newRow("database deleted") << "delete0" << QList<bool>{} << false << true << true << 0
                                      << QStringList{"mine0", "mine1"};
    QTest::newRow("database deleted, next still checked")
        << "delete0+db1" << QList<bool>{true} << false << true << true << 1
        << QStringList{"mine0", "disk1"};
    QTest::newRow("project deleted skips databases")
        << "deleteProject+db1" << QList<bool>{} << false << true << true << 0
        << QStringList{"mine0", "mine1"};
    QTest::newRow("same size, within the same second")
        << "sameSecond" << QList<bool>{true} << false << true << false << 1
        << QStringList{"them0", "mine1"};
  }
  void changeDetection() {
    QFETCH(QString, situation);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, autoReload);
    QFETCH(bool, result);
    QFETCH(bool, error);
    QFETCH(int, questions);
    QFETCH(QStringList, eventsAfter);
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"mine0", "mine1"});
    const QString db0 = project->GetItem(0)->FileName();
    const QString db1 = project->GetItem(1)->FileName();
    const QString projectFile = project->FileName();
    const QByteArray projectBytes = ReadAll(projectFile);
    if (situation.contains("db0"))
      WriteAs(db0, OneEvent("disk0"), ModifiedOf(db0).addSecs(5));
    if (situation.contains("db1"))
      WriteAs(db1, OneEvent("disk1"), ModifiedOf(db1).addSecs(5));
    if (situation == "project") {
      WriteAs(db0, OneEvent("disk0"), ModifiedOf(db0));
      WriteAs(db1, OneEvent("disk1"), ModifiedOf(db1));
      WriteAs(projectFile, projectBytes, ModifiedOf(projectFile).addSecs(5));
    }
    if (situation.contains("delete0"))
      QFile::remove(db0);
    if (situation.contains("deleteProject"))
      QFile::remove(projectFile);
    if (situation == "sameSecond")
      WriteAs(db0, ReadAll(db0).replace("mine0", "them0"), ModifiedOf(db0).addMSecs(400));
    FAnswers = answers;
    bool errorOccured = false;
    QCOMPARE(project->CheckFileChange(errorOccured, autoReload), result);
    QCOMPARE(errorOccured, error);
    QCOMPARE(FQuestions.size(), questions);
    if (questions > 0)
      QVERIFY(FQuestions.first().startsWith("Kontrola změn v souborech zjistila"));
    QCOMPARE(Descriptions(*project, project->GetItem(0)->ID()), QStringList{eventsAfter[0]});
    QCOMPARE(Descriptions(*project, project->GetItem(1)->ID()), QStringList{eventsAfter[1]});
    // Declined, the files on disk are owed this copy's version until a save writes it.
    QCOMPARE(project->AnyChanged(), !result);
  }

  // Against a stamp of ours, any other version counts, also one that keeps our size and write
  // time: what a copying tool that keeps times leaves, an edit in place within the same
  // millisecond, a save of another copy within the same second where times are kept to it.
  void diskStampSeesAnotherVersion_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("changed");
    QTest::newRow("untouched") << "none" << false;
    QTest::newRow("read again") << "read" << false;
    QTest::newRow("renamed over ours, write time kept") << "rename keep time" << true;
    QTest::newRow("in place, the same millisecond") << "in place +300 ns" << true;
    QTest::newRow("in place, write time put back") << "in place keep time" << true;
    QTest::newRow("saved within the second, times to the second") << "rename whole second" << true;
    QTest::newRow("other size") << "grown" << true;
  }
  void diskStampSeesAnotherVersion() {
    QFETCH(QString, situation);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    const QString name = dir.filePath("x.kld");
    WriteAll(name, OneEvent("ours"));
    if (situation == "rename whole second")
      SetWriteTime(name, {1700000000, 0});
    const TQvDiskStamp ours = TQvDiskStamp::Of(name);
    QVERIFY(ours.Known);
    const timespec oursTime{ours.ModifiedNs / 1000000000, ours.ModifiedNs % 1000000000};
    const QString other = dir.filePath("other.kld");
    if (situation == "read")
      QCOMPARE(ReadAll(name), OneEvent("ours"));
    if (situation.startsWith("rename")) {
      WriteAll(other, OneEvent("them"));
      SetWriteTime(other, oursTime);
      QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(name)) == 0);
    }
    if (situation.startsWith("in place")) {
      WriteAll(name, OneEvent("them"));
      SetWriteTime(name, situation.endsWith("300 ns")
                             ? timespec{oursTime.tv_sec, (oursTime.tv_nsec + 300) % 1000000000}
                             : oursTime);
    }
    if (situation == "grown")
      WriteAs(name, OneEvent("theirs"), ours.Modified());
    const TQvDiskStamp now = TQvDiskStamp::Of(name);
    QCOMPARE(QFileInfo(name).size() == ours.Size, situation != "grown");
    QCOMPARE(now.ChangedSince(ours, 0), changed);
    QCOMPARE(now.Same(ours), !changed);
  }

  // Without a stamp of ours there is only our clock's load time, and the file's time may lie up
  // to a second later.
  void diskStampAgainstOurClock_data() {
    QTest::addColumn<int>("laterMs");
    QTest::addColumn<bool>("changed");
    QTest::newRow("exactly a second later") << 1000 << false;
    QTest::newRow("just over a second") << 1001 << true;
    QTest::newRow("older") << -5000 << false;
  }
  void diskStampAgainstOurClock() {
    QFETCH(int, laterMs);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    const QString name = dir.filePath("x.kld");
    WriteAll(name, EmptyDatabase);
    const TQvDiskStamp now = TQvDiskStamp::Of(name);
    const TDateTime lastLoaded =
        DateTime::FromQDateTime(now.Modified().toLocalTime().addMSecs(-laterMs));
    QCOMPARE(now.ChangedSince(TQvDiskStamp(), lastLoaded), changed);
  }

  void declinedReloadIsOverwrittenAndNotAskedAgain() {
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"mine"});
    const QString db = project->GetItem(0)->FileName();
    WriteAs(db, OneEvent("disk"), ModifiedOf(db).addSecs(5));
    FAnswers = {false};
    bool error = false, autoReload = false;
    QVERIFY(!project->CheckFileChange(error, autoReload));
    project->SaveToFile(QString(), false);
    QVERIFY(ReadAll(db).contains("mine"));
    QVERIFY(project->CheckFileChange(error, autoReload));
    QCOMPARE(FQuestions.size(), 1);
  }

  // Only a change of content is another program's: tools that touch only a file's metadata, or
  // put the same bytes in its place, move its stamp, and nothing is asked, neither by the check
  // on the timer (after a save or after a load) nor by the save, which writes the change.
  void onlyChangedContentIsAsked_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asked");
    QTest::newRow("chmod") << "chmod" << false;
    QTest::newRow("chmod to the same mode") << "chmod to the same mode" << false;
    QTest::newRow("chown to the same owner") << "chown to the same owner" << false;
    QTest::newRow("access time") << "access time" << false;
    QTest::newRow("hard link") << "hard link" << false;
    QTest::newRow("extended attribute") << "extended attribute" << false;
    QTest::newRow("identical copy renamed over, write time kept")
        << "identical copy renamed over" << false;
    QTest::newRow("same-size edit in place, times put back")
        << "same-size edit, times put back" << true;
    QTest::newRow("changed copy renamed over, write time kept")
        << "changed copy renamed over" << true;
  }
  void onlyChangedContentIsAsked() {
    QFETCH(QString, change);
    QFETCH(bool, asked);
    const bool metadata = !asked;
    for (const QString moment : {"check after save", "check after load", "save"}) {
      QTemporaryDir dir;
      auto saved = SavedProject(dir, {"mine"});
      TQvFiles loaded;
      if (moment == "check after load")
        loaded.LoadFromFile(saved->FileName());
      TQvFiles &project = moment == "check after load" ? loaded : *saved;
      const QString db = project.GetItem(0)->FileName();
      if (moment == "save")
        project.Fields()->GetItem(0)->SetDescription("edited");
      const TQvDiskStamp before = TQvDiskStamp::Of(db);
      WaitPastChangeTime(db);
      ChangeBehindOurBack(change, db);
      // The project file is checked too, and goes first.
      if (metadata)
        ChangeBehindOurBack(change, project.FileName());
      QVERIFY(!TQvDiskStamp::Of(db).Same(before));
      FQuestions.clear();
      FAnswers = {false};
      bool error = false, autoReload = false;
      if (moment == "save") {
        // A changed content is another program's edit of our event: both versions are kept, and
        // the user is told, not asked.
        project.SaveToFile(QString(), true);
        QVERIFY(ReadAll(db).contains("edited"));
        QCOMPARE(ReadAll(db).contains("them"), asked);
      } else {
        QCOMPARE(project.CheckFileChange(error, autoReload), !asked);
        QCOMPARE(project.AnyChanged(), asked);
        QCOMPARE(Descriptions(project, project.GetItem(0)->ID()), QStringList{"mine"});
      }
      QCOMPARE(FQuestions.size(), asked ? 1 : 0);
      if (asked)
        QVERIFY(FQuestions.first().startsWith(moment == "save" ? "Událost „edited“"
                                                               : "Kontrola změn v souborech"));
      if (metadata) {
        QVERIFY(project.CheckFileChange(error, autoReload));
        QCOMPARE(FQuestions.size(), 0);
      }
      QVERIFY2(!error, qPrintable(moment));
    }
  }

  // A write within the same second (where times are kept to the second) or the same tick of the
  // kernel's clock as the file's last change keeps its whole stamp. A stamp taken that soon is
  // not trusted alone: the check on the timer and the save read the content. Taken past it, the
  // stamp is trusted, and nothing is read.
  void editKeepingTheWholeStampIsAsked_data() {
    QTest::addColumn<qint64>("changedNs");
    QTest::addColumn<int>("takenAfterMs");
    QTest::addColumn<bool>("sameBytes");
    QTest::addColumn<bool>("asked");
    const qint64 wholeSecond = 1700000000LL * 1000000000;
    const qint64 tick = wholeSecond + 123456789;
    QTest::newRow("whole seconds, stamp taken 0.3 s after") << wholeSecond << 300 << false << true;
    QTest::newRow("whole seconds, 1.5 s after (FAT's two seconds)")
        << wholeSecond << 1500 << false << true;
    QTest::newRow("whole seconds, 3 s after: trusted, not read")
        << wholeSecond << 3000 << false << false;
    QTest::newRow("whole seconds, the same bytes written again")
        << wholeSecond << 300 << true << false;
    QTest::newRow("nanoseconds, 1 ms after (one tick)") << tick << 1 << false << true;
    QTest::newRow("nanoseconds, 0.1 s after: trusted, not read") << tick << 100 << false << false;
    QTest::newRow("nanoseconds, the same bytes written again") << tick << 1 << true << false;
  }
  void editKeepingTheWholeStampIsAsked() {
    QFETCH(qint64, changedNs);
    QFETCH(int, takenAfterMs);
    QFETCH(bool, sameBytes);
    QFETCH(bool, asked);
    // Every write lands in the same second or tick, as writes that follow each other closely do.
    SetDiskStampHook([&](TQvDiskStamp &stamp) {
      stamp.ModifiedNs = stamp.ChangedNs = changedNs;
      stamp.TakenNs = changedNs + takenAfterMs * qint64(1000000);
    });
    for (const QString moment : {"check after save", "check after load", "save"}) {
      QTemporaryDir dir;
      auto saved = SavedProject(dir, {"mine"});
      TQvFiles loaded;
      if (moment == "check after load")
        loaded.LoadFromFile(saved->FileName());
      TQvFiles &project = moment == "check after load" ? loaded : *saved;
      const QString db = project.GetItem(0)->FileName();
      if (moment == "save")
        project.Fields()->GetItem(0)->SetDescription("edited");
      const TQvDiskStamp before = TQvDiskStamp::Of(db);
      if (sameBytes)
        WriteAll(db, ReadAll(db));
      else
        ChangeBehindOurBack("same-size edit", db);
      QVERIFY(TQvDiskStamp::Of(db).Same(before));
      FQuestions.clear();
      FAnswers = {false};
      bool error = false, autoReload = false;
      if (moment == "save") {
        project.SaveToFile(QString(), true);
        QVERIFY(ReadAll(db).contains("edited"));
      } else {
        QCOMPARE(project.CheckFileChange(error, autoReload), !asked);
        QCOMPARE(project.AnyChanged(), asked);
      }
      QVERIFY2(FQuestions.size() == (asked ? 1 : 0), qPrintable(moment));
      // The save keeps their edit beside ours and tells which event stands twice.
      if (asked)
        QVERIFY(FQuestions.first().startsWith(moment == "save" ? "Událost „edited“"
                                                               : "Kontrola změn v souborech"));
      if (moment == "save")
        QCOMPARE(ReadAll(db).contains("them"), asked);
      QVERIFY(!error);
    }
  }

  // A racy stamp stays untrusted while the checks that find the same content are still within
  // the file system's granularity of the file's change, and is trusted from the first one past
  // it on.
  void racyStampIsTrustedOnceCheckedPastTheGranularity_data() {
    QTest::addColumn<int>("recheckedAfterMs");
    QTest::addColumn<bool>("asked");
    QTest::newRow("checked again within the tick") << 2 << true;
    QTest::newRow("checked past the tick") << 100 << false;
  }
  void racyStampIsTrustedOnceCheckedPastTheGranularity() {
    QFETCH(int, recheckedAfterMs);
    QFETCH(bool, asked);
    const qint64 changedNs = 1700000000LL * 1000000000 + 123456789;
    qint64 takenAfterMs = 1;
    SetDiskStampHook([&](TQvDiskStamp &stamp) {
      stamp.ModifiedNs = stamp.ChangedNs = changedNs;
      stamp.TakenNs = changedNs + takenAfterMs * 1000000;
    });
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"mine"});
    bool error = false, autoReload = false;
    takenAfterMs = recheckedAfterMs;
    QVERIFY(project->CheckFileChange(error, autoReload));
    QCOMPARE(FQuestions.size(), 0);
    ChangeBehindOurBack("same-size edit", project->GetItem(0)->FileName());
    takenAfterMs = 60000;
    FAnswers = {true};
    QVERIFY(project->CheckFileChange(error, autoReload));
    QCOMPARE(FQuestions.size(), asked ? 1 : 0);
    QCOMPARE(Descriptions(*project, project->GetItem(0)->ID()),
             QStringList{asked ? "them" : "mine"});
  }

  // --- Faults that lost data before ---

  void failedReadKeepsEventsAndFile() {
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"keep me"});
    TQvFile *db = project->GetItem(0);
    const QByteArray intact = ReadAll(db->FileName());
    const QString wrongRoot = dir.filePath("lower.kld");
    WriteAll(wrongRoot, "<?xml version=\"1.0\"?>\r\n<fields/>\r\n");
    const QString broken = dir.filePath("broken.kld");
    WriteAll(broken, "<Fields><Field>");

    QVERIFY_THROWS_EXCEPTION(EParserError, db->LoadFromFile(wrongRoot));
    QVERIFY_THROWS_EXCEPTION(EJclSimpleXMLError, db->LoadFromFile(broken));
    QVERIFY_THROWS_EXCEPTION(EFOpenError, db->LoadFromFile(dir.filePath("missing.kld")));
    QFile::remove(db->FileName() + ".tmp");
    WriteAll(db->FileName(), "<Fields><Field>");
    QVERIFY_THROWS_EXCEPTION(EJclSimpleXMLError, db->LoadFromFile(QString()));
    WriteAll(db->FileName(), intact);

    QCOMPARE(db->FileName(), dir.filePath("db0.kld"));
    QCOMPARE(Descriptions(*project, db->ID()), QStringList{"keep me"});
    QVERIFY(!db->Changed());
    project->SaveToFile(QString(), true);
    QCOMPARE(ReadAll(db->FileName()), intact);
  }

  // An advance warning or expiry that the file switches on but that leaves the calendar is
  // switched off and logged; the file loads, the rest of that event as written, every other event
  // exactly as a file without the broken one gives it, and the database saves again.
  void outOfCalendarWarningOrExpiryIsSwitchedOff_data() {
    QTest::addColumn<QByteArray>("broken");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("unit");
    QTest::newRow("warning 100000 years back")
        << QByteArray("<TaskTime Year=\"2024\" Month=\"1\" Day=\"1\"/>"
                      "<BeforeActive>-1</BeforeActive>"
                      "<BeforeType>Relative</BeforeType>"
                      "<BeforeRelativeNumber>100000</BeforeRelativeNumber>"
                      "<BeforeRelativeType>Years</BeforeRelativeType>"
                      "<AfterActive>0</AfterActive>")
        << "Warning: Before out of range! Setting BeforeActive to false." << 100000
        << int(qvfptYears);
    QTest::newRow("warning 2000000000 minutes back")
        << QByteArray("<TaskTime Year=\"2024\" Month=\"1\" Day=\"1\"/>"
                      "<BeforeActive>-1</BeforeActive>"
                      "<BeforeType>Relative</BeforeType>"
                      "<BeforeRelativeNumber>2000000000</BeforeRelativeNumber>"
                      "<BeforeRelativeType>Minutes</BeforeRelativeType>"
                      "<AfterActive>0</AfterActive>")
        << "Warning: Before out of range! Setting BeforeActive to false." << 2000000000
        << int(qvfptMinutes);
    QTest::newRow("expiry past year 9999")
        << QByteArray("<TaskTime Year=\"9999\" Month=\"1\" Day=\"1\"/>"
                      "<BeforeActive>0</BeforeActive>"
                      "<AfterActive>-1</AfterActive>"
                      "<AfterType>Relative</AfterType>"
                      "<AfterRelativeNumber>5</AfterRelativeNumber>"
                      "<AfterRelativeType>Years</AfterRelativeType>")
        << "Warning: After out of range! Setting AfterActive to false." << 5 << int(qvfptYears);
  }

  void outOfCalendarWarningOrExpiryIsSwitchedOff() {
    QFETCH(QByteArray, broken);
    QFETCH(QString, warning);
    QFETCH(int, number);
    QFETCH(int, unit);
    QTemporaryDir dir;
    const QByteArray good1 = "  <Field><TaskTime Year=\"2024\" Month=\"3\" Day=\"1\"/>"
                             "<RepetitionActive>0</RepetitionActive>"
                             "<BeforeActive>-1</BeforeActive><BeforeType>Relative</BeforeType>"
                             "<BeforeRelativeNumber>2</BeforeRelativeNumber>"
                             "<BeforeRelativeType>Days</BeforeRelativeType>"
                             "<RemindTime Year=\"2024\" Month=\"2\" Day=\"28\"/>"
                             "<Description>first</Description></Field>\r\n";
    const QByteArray good2 = "  <Field><TaskTime Year=\"2025\" Month=\"6\" Day=\"1\"/>"
                             "<RepetitionActive>0</RepetitionActive>"
                             "<AfterActive>-1</AfterActive><AfterType>Relative</AfterType>"
                             "<AfterRelativeNumber>3</AfterRelativeNumber>"
                             "<AfterRelativeType>Hours</AfterRelativeType>"
                             "<Description>last</Description></Field>\r\n";
    const QByteArray field = "  <Field><RepetitionActive>0</RepetitionActive>" + broken +
                             "<Description>broken</Description></Field>\r\n";
    auto project = MakeProject(dir, 2);
    WriteAll(project->GetItem(0)->FileName(), DatabaseWith(good1 + good2));
    WriteAll(project->GetItem(1)->FileName(), DatabaseWith(good1 + field + good2));
    const QString projectFile = project->FileName();

    TQvFiles opened;
    opened.LoadFromFile(projectFile);
    const TQvFile *reference = opened.GetItem(0);
    const TQvFile *db = opened.GetItem(1);
    QVERIFY(!db->LoadFailed());
    QVERIFY(!opened.AnyChanged());
    QVERIFY(FLog.contains("QvField|LoadFromXML|" + warning));
    QVERIFY(FLog.contains("QvField|LoadFromXML|Error: Date-time out of range"));

    QMap<QString, const TQvField *> loaded, expected;
    for (int i = 0; i < opened.Fields()->Count(); ++i) {
      const TQvField *f = opened.Fields()->GetItem(i);
      (f->FileID() == db->ID() ? loaded : expected)[f->Description()] = f;
    }
    QCOMPARE(loaded.keys(), (QStringList{"broken", "first", "last"}));
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("last")}) {
      TQvFieldValues values = loaded[name]->Values();
      values.FileID = reference->ID();
      QVERIFY2(values == expected[name]->Values(), qPrintable(name));
      QCOMPARE(loaded[name]->RemindTime(), expected[name]->RemindTime());
    }

    // Only the unusable part is off; what the file wrote for it is kept.
    const TQvField *repaired = loaded["broken"];
    QVERIFY(!repaired->BeforeActive());
    QVERIFY(!repaired->AfterActive());
    if (warning.contains("Before")) {
      QCOMPARE(repaired->BeforeType(), qvfbtRelative);
      QCOMPARE(repaired->BeforeRelativeNumber(), number);
      QCOMPARE(int(repaired->BeforeRelativeType()), unit);
    } else {
      QCOMPARE(repaired->AfterType(), qvfatRelative);
      QCOMPARE(repaired->AfterRelativeNumber(), number);
      QCOMPARE(int(repaired->AfterRelativeType()), unit);
    }

    // The repaired database writes and reads back without a further repair.
    opened.SaveToFile(QString(), false);
    FLog.clear();
    TQvFiles again;
    again.LoadFromFile(projectFile);
    QVERIFY(!FLog.contains("QvField|LoadFromXML|" + warning));
    QCOMPARE(again.Fields()->Count(), 5);
  }

  // A load that fails once the events have begun to go in (here the progress report of a
  // database fails at its second event): what did load goes again, and nothing is ever written
  // over the intact file until a load succeeds.
  void loadStoppedHalfWayNeverOverwritesTheFile() {
    class FailingProgress : public TQvProgress {
    public:
      void ProgressInit(const QString &ATitle) override { FTitles << ATitle; }
      void ProgressInit(const QString &ATitle, int) override { FTitles << ATitle; }
      void ProgressInit(const QString &ATitle, int, int) override { FTitles << ATitle; }
      void ProgressSetEnd(int) override {}
      void ProgressSet(int APosition) override {
        if (Armed && APosition == 1 && FTitles.last().startsWith("Načítání databáze"))
          throw EInOutError("no more");
      }
      void ProgressDone() override { FTitles.removeLast(); }
      bool Armed = false;

    private:
      QStringList FTitles;
    };
    QTemporaryDir dir;
    auto project = MakeProject(dir, 2);
    AddEvent(*project, 1, "b");
    project->SaveToFile(QString(), true);
    TQvFile *db = project->GetItem(0);
    const QByteArray file = DatabaseWith("  <Field><Description>ok</Description></Field>\r\n"
                                         "  <Field><Description>too</Description></Field>\r\n");
    WriteAll(db->FileName(), file);
    FailingProgress failing;
    project->SetfrmProgress(&failing);
    failing.Armed = true;
    QVERIFY_THROWS_EXCEPTION(EInOutError, db->LoadFromFile(QString()));
    failing.Armed = false;
    project->SetfrmProgress(nullptr);
    QVERIFY(db->LoadFailed());
    QCOMPARE(Descriptions(*project, db->ID()), QStringList());
    QCOMPARE(Descriptions(*project, project->GetItem(1)->ID()), QStringList{"b"});
    project->SaveToFile(QString(), true);
    QCOMPARE(ReadAll(db->FileName()), file);
    QVERIFY_THROWS_EXCEPTION(EFCreateError, project->SaveToFile(QString(), false));
    QCOMPARE(ReadAll(db->FileName()), file);

    // The same file in a project being opened: the open fails as a whole, and nothing of the
    // project comes in that a save could write.
    TQvFiles reopened;
    reopened.SetfrmProgress(&failing);
    failing.Armed = true;
    QVERIFY_THROWS_EXCEPTION(EInOutError, reopened.LoadFromFile(project->FileName()));
    failing.Armed = false;
    reopened.SetfrmProgress(nullptr);
    QCOMPARE(reopened.Count(), 0);
    QCOMPARE(reopened.Fields()->Count(), 0);
    QVERIFY(!reopened.AnyChanged());

    // The next load that succeeds lets the database save again.
    db->LoadFromFile(QString());
    QVERIFY(!db->LoadFailed());
    project->SaveToFile(QString(), false);
    QCOMPARE(Descriptions(*project, db->ID()), (QStringList{"ok", "too"}));
  }

  void failedProjectOpenLeavesProjectAsItWas() {
    QTemporaryDir dir;
    auto project = MakeProject(dir, 2);
    AddEvent(*project, 0, "a");
    project->SaveToFile(QString(), true);
    const QString other = dir.filePath("other.klp");
    WriteAll(other, "<?xml version=\"1.0\"?>\r\n<Files><File><FileName>db0.kld</FileName></File>"
                    "<File><FileName>gone.kld</FileName></File></Files>\r\n");
    QVERIFY_THROWS_EXCEPTION(EFOpenError, project->LoadFromFile(other));
    WriteAll(other, "<?xml version=\"1.0\"?>\r\n<Project/>\r\n");
    QVERIFY_THROWS_EXCEPTION(EParserError, project->LoadFromFile(other));
    QCOMPARE(project->Count(), 2);
    QCOMPARE(project->FileName(), dir.filePath("project.klp"));
    QCOMPARE(Descriptions(*project, project->GetItem(0)->ID()), QStringList{"a"});
    QVERIFY(!project->AnyChanged());

    TQvFiles fresh;
    QVERIFY_THROWS_EXCEPTION(EParserError, fresh.LoadFromFile(other));
    QCOMPARE(fresh.Count(), 0);
    QVERIFY(!fresh.AnyChanged());
  }

  void interruptedWriteLeavesOldDatabaseWhole() {
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"old"});
    const QByteArray before = ReadAll(project->GetItem(0)->FileName());
    project->Fields()->GetItem(0)->SetDescription("new");
    Platform::SetFileWriteHook([](QFileDevice &file, const QByteArray &data) {
      file.write(data.left(data.size() / 2));
      throw EInOutError("crash");
    });
    QVERIFY_THROWS_EXCEPTION(EInOutError, project->SaveToFile(QString(), true));
    Platform::SetFileWriteHook({});
    QCOMPARE(ReadAll(project->GetItem(0)->FileName()), before);
    QVERIFY(project->GetItem(0)->Changed());
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(project->GetItem(0)->FileName()).contains("new"));
  }

  void changeAfterClockSteppedBackIsSaved() {
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"before"});
    Advance(-3600 * 1000); // end of daylight saving
    project->Fields()->GetItem(0)->SetDescription("after");
    QVERIFY(project->GetItem(0)->LastUpdate() < project->GetItem(0)->LastLoaded());
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(project->GetItem(0)->FileName()).contains("after"));

    // A change within the same millisecond as the save.
    project->Fields()->GetItem(0)->SetDescription("same instant");
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(project->GetItem(0)->FileName()).contains("same instant"));
  }

  void otherProgramsWriteSurvivesOurSaveOfAnotherDatabase() {
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"a", "b"});
    const QString b = project->GetItem(1)->FileName();
    WriteAs(b, OneEvent("theirs"), ModifiedOf(b).addSecs(5));
    Advance(60000);
    project->Fields()->GetItem(0)->SetDescription("a2");
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(b).contains("theirs"));
    bool error = false, autoReload = false;
    FAnswers = {true};
    QVERIFY(project->CheckFileChange(error, autoReload));
    QCOMPARE(FQuestions.size(), 1);
    QCOMPARE(Descriptions(*project, project->GetItem(1)->ID()), QStringList{"theirs"});
  }

  // A database added and named whose first load fails holds nothing of its file: no save
  // writes it over that file until a load succeeds, though it may be saved under a new name.
  void neverLoadedDatabaseIsNeverWrittenOverItsFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("nameGiven");
    QTest::newRow("truncated") << ReadAll(OSTRIX_FIXTURES "/storage/expected.kld").left(300)
                               << false;
    QTest::newRow("another project's file")
        << QByteArray("<?xml version=\"1.0\"?>\r\n<Files>\r\n  <File>\r\n    <FileName>x.kld"
                      "</FileName>\r\n  </File>\r\n</Files>\r\n")
        << true;
  }
  void neverLoadedDatabaseIsNeverWrittenOverItsFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, nameGiven);
    QTemporaryDir dir;
    auto project = MakeProject(dir, 1);
    const QString name = dir.filePath("added.kld");
    WriteAll(name, content);
    TQvFile *added = project->Add();
    added->SetFileName(name);
    QVERIFY_THROWS_EXCEPTION(Exception, added->LoadFromFile(nameGiven ? name : QString()));
    QVERIFY(added->LoadFailed());
    project->SaveToFile(QString(), true);
    QCOMPARE(ReadAll(name), content);
    QVERIFY_THROWS_EXCEPTION(EFCreateError, added->SaveToFile(QString(), false));
    QCOMPARE(ReadAll(name), content);

    added->SaveToFile(dir.filePath("elsewhere.kld"), true);
    QCOMPARE(ReadAll(dir.filePath("elsewhere.kld")), EmptyDatabase);
  }

  // A database that fails half-way through its load leaves the project that was open whole:
  // its databases, its events, its name, and nothing marked for saving.
  void projectOpenFailingHalfWayLeavesOpenProjectWhole() {
    QTemporaryDir dir;
    auto project = MakeProject(dir, 1);
    TQvField *open = AddEvent(*project, 0, "open");
    project->SaveToFile(QString(), true);
    const QByteArray projectBytes = ReadAll(project->FileName());
    QDir(dir.path()).mkdir("other");
    WriteAll(dir.filePath("other/first.kld"), OneEvent("first"));
    WriteAll(dir.filePath("other/second.kld"), OneEvent("second"));
    const QString other = dir.filePath("other/other.klp");
    WriteAll(other, "<?xml version=\"1.0\"?>\r\n<Files><File><FileName>first.kld</FileName></File>"
                    "<File><FileName>second.kld</FileName></File></Files>\r\n");

    FailingProgress failing(QStringLiteral("second.kld"));
    project->SetfrmProgress(&failing);
    QVERIFY_THROWS_EXCEPTION(EInOutError, project->LoadFromFile(other));
    project->SetfrmProgress(nullptr);
    QCOMPARE(project->Count(), 1);
    QCOMPARE(project->FileName(), dir.filePath("project.klp"));
    QCOMPARE(project->Fields()->Count(), 1);
    QCOMPARE(Descriptions(*project, project->GetItem(0)->ID()), QStringList{"open"});
    QVERIFY(!project->AnyChanged());
    project->Fields()->GetItem(0)->SetDescription("still saved");
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(dir.filePath("db0.kld")).contains("still saved"));
    QCOMPARE(ReadAll(project->FileName()), projectBytes);

    // Once it loads, the new events continue the count of IDs.
    const int lastID = open->ID();
    project->LoadFromFile(other);
    QCOMPARE(project->Fields()->Count(), 2);
    QVERIFY(project->Fields()->GetItem(0)->ID() > lastID);
    QVERIFY(project->Fields()->GetItem(1)->ID() > lastID);
  }

  // Two copies of the program on the same files: B loaded before A saved. B's save never writes
  // over A's change unseen: a database or the project file keeps both changes without a
  // question, whatever B would have answered.
  void twoCopiesNeverOverwriteUnseen_data() {
    QTest::addColumn<bool>("inProject");  // A changed the project file, else a database
    QTest::addColumn<bool>("sameSecond"); // A's write has the old size and lies within the second
    QTest::addColumn<bool>("theirs");     // B's answer
    QTest::newRow("database, Yes") << false << false << true;
    QTest::newRow("database, No") << false << false << false;
    QTest::newRow("database, same size within the second, Yes") << false << true << true;
    QTest::newRow("database, same size within the second, No") << false << true << false;
    QTest::newRow("project file, Yes") << true << false << true;
    QTest::newRow("project file, No") << true << false << false;
  }
  void twoCopiesNeverOverwriteUnseen() {
    QFETCH(bool, inProject);
    QFETCH(bool, sameSecond);
    QFETCH(bool, theirs);
    QTemporaryDir dir;
    {
      auto setup = MakeProject(dir, 1);
      AddEvent(*setup, 0, "a");
      AddEvent(*setup, 0, "b");
      setup->SaveToFile(QString(), true);
    }
    const QString projectFile = dir.filePath("project.klp");
    const QString db = dir.filePath("db0.kld");
    const QString changed = inProject ? projectFile : db;
    TQvFiles a, b;
    a.LoadFromFile(projectFile);
    b.LoadFromFile(projectFile);
    const QDateTime seenByB = ModifiedOf(changed);
    const qint64 sizeSeenByB = QFileInfo(changed).size();

    if (inProject)
      a.Add()->SetFileName(dir.filePath("fromA.kld"));
    else
      a.Fields()->GetItem(0)->SetDescription(sameSecond ? "x" : "from A");
    a.SaveToFile(QString(), true);
    if (sameSecond) {
      QCOMPARE(QFileInfo(changed).size(), sizeSeenByB);
      QFile file(changed);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(seenByB.addMSecs(300), QFileDevice::FileModificationTime));
    }
    const QByteArray written = ReadAll(changed);

    if (inProject)
      b.Add()->SetFileName(dir.filePath("fromB.kld"));
    b.Fields()->GetItem(1)->SetDescription("from B");
    FAnswers = {theirs};
    FLog.clear();
    b.SaveToFile(QString(), true);
    QCOMPARE(FQuestions, QStringList());
    const QString module = inProject ? QStringLiteral("QvFiles") : QStringLiteral("QvFile");
    QCOMPARE(FLog.filter(module + "|SaveToFile|Changed by another program").size(), 1);

    if (inProject) {
      // The project file names the databases both added, A's first.
      QVERIFY(ReadAll(db).contains("from B"));
      QVERIFY(ReadAll(projectFile) != written);
      QCOMPARE(b.Count(), 3);
      QCOMPARE(b.GetItem(1)->FileName(), dir.filePath("fromA.kld"));
      QCOMPARE(b.GetItem(2)->FileName(), dir.filePath("fromB.kld"));
      QCOMPARE(Loaded(projectFile)->Count(), 3);
    } else {
      const QString fromA = sameSecond ? "x" : "from A";
      QStringList both = Descriptions(b, b.GetItem(0)->ID());
      both.sort();
      QStringList expected{fromA, "from B"};
      expected.sort();
      QCOMPARE(both, expected);
      QVERIFY(ReadAll(db).contains("<Description>" + fromA.toLatin1() + "</Description>"));
      QVERIFY(ReadAll(db).contains("<Description>from B</Description>"));
    }
    QVERIFY(!b.AnyChanged());

    // Settled: neither the next check nor the next save asks again.
    const qsizetype asked = FQuestions.size();
    bool error = false, autoReload = false;
    QVERIFY(b.CheckFileChange(error, autoReload));
    b.SaveToFile(QString(), false);
    QCOMPARE(FQuestions.size(), asked);
  }

  // Two copies load the same project, each adds an event of its own, and both save at the same
  // moment, round after round. Their saves take turns, at the flock or, where the file system
  // refuses it, at the lock file, also copies on two machines whose clocks differ: the second
  // one sees the first one's write and puts its own event beside it, so no event is lost and
  // nothing is asked.
  void twoCopiesSavingAtOnceLoseNothing_data() {
    QTest::addColumn<int>("refusal");
    QTest::addColumn<bool>("twoMachines");
    QTest::addColumn<int>("clockOff");
    QTest::newRow("flock") << 0 << false << 0;
    QTest::newRow("no lock service") << ENOLCK << false << 0;
    QTest::newRow("locks not supported") << EOPNOTSUPP << false << 0;
    QTest::newRow("no lock service, two machines") << ENOLCK << true << 0;
    QTest::newRow("no lock service, two machines, lock files' times 130 s behind")
        << ENOLCK << true << -130;
    QTest::newRow("no lock service, two machines, lock files' times 130 s ahead")
        << ENOLCK << true << 130;
  }
  void twoCopiesSavingAtOnceLoseNothing() {
    QFETCH(int, refusal);
    QFETCH(bool, twoMachines);
    QFETCH(int, clockOff);
    if (refusal != 0)
      Platform::SetFlockHook([refusal](int) { return refusal; });
    static thread_local bool onSecondMachine = false;
    if (twoMachines)
      Platform::SetLockMachineHook([] {
        return onSecondMachine ? QByteArray("host=second\nboot=2\nprocesses=2\n")
                               : QByteArray("host=first\nboot=1\nprocesses=1\n");
      });
    QTemporaryDir dir;
    {
      auto setup = MakeProject(dir, 1);
      for (int i = 0; i < 300; ++i)
        AddEvent(*setup, 0, QStringLiteral("earlier event %1").arg(i));
      setup->SaveToFile(QString(), true);
    }
    const QString projectFile = dir.filePath("project.klp");
    const QString db = dir.filePath("db0.kld");
    SetLogSink([](const QString &, const QString &, const QString &) {});
    std::mutex mutex;
    std::set<std::thread::id> asked;
    Platform::SetMessageBoxHandler([&](const Platform::TMessageRequest &) {
      const std::lock_guard lock(mutex);
      asked.insert(std::this_thread::get_id());
      return Platform::TMsgResult::No;
    });
    for (int round = 0; round < 30; ++round) {
      TQvFiles a, b;
      a.LoadFromFile(projectFile);
      b.LoadFromFile(projectFile);
      const QString fromA = QStringLiteral("from A in round %1.").arg(round);
      const QString fromB = QStringLiteral("from B in round %1.").arg(round);
      AddEvent(a, 0, fromA);
      AddEvent(b, 0, fromB);
      asked.clear();
      std::barrier start(2);
      std::atomic<int> failures = 0;
      const auto save = [&](TQvFiles &files, std::thread::id &id) {
        id = std::this_thread::get_id();
        onSecondMachine = &files == &b;
        start.arrive_and_wait();
        try {
          files.SaveToFile(QString(), true);
        } catch (...) {
          ++failures;
        }
      };
      std::thread::id idA, idB;
      TLockFileTimesOff timesOff({db + ".lock", projectFile + ".lock"}, clockOff);
      std::thread threadA(save, std::ref(a), std::ref(idA));
      std::thread threadB(save, std::ref(b), std::ref(idB));
      threadA.join();
      threadB.join();
      QCOMPARE(failures.load(), 0);
      const QString saved = QString::fromLatin1(ReadAll(db));
      QVERIFY2(saved.contains(fromA), qPrintable(fromA + " lost"));
      QVERIFY2(saved.contains(fromB), qPrintable(fromB + " lost"));
      QVERIFY(asked.empty());
      QVERIFY(!a.AnyChanged() && !b.AnyChanged());
      QVERIFY(!QFileInfo::exists(db + ".lock") && !QFileInfo::exists(projectFile + ".lock"));
    }
  }

  // Two copies, each with a change of its own to one database of five events; B saves first, A
  // second. A's save puts its changes onto B's version without a question (whatever the answer
  // scripted for the question asked before), so every change of both is in the file, in A's
  // list, and stays there through A's next save. An event both changed stands twice, and A is
  // told so once; one changed here and deleted there, or the other way round, is not claimed.
  void twoCopiesKeepEachOthersChanges_data() {
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("answer");
    struct TRow {
      const char *Name;
      QString Theirs, Ours;
      QStringList Kept;
      QString Told;
    };
    const QList<TRow> rows{
        {"two deletes", "delete e1", "delete e3", {"e0", "e2", "e4"}, ""},
        {"two edits", "edit e1", "edit e3", {"e0", "e1 by B", "e2", "e3 by A", "e4"}, ""},
        {"two adds", "add", "add", {"e0", "e1", "e2", "e3", "e4", "new by A", "new by B"}, ""},
        {"add and delete", "add", "delete e2", {"e0", "e1", "e3", "e4", "new by B"}, ""},
        {"one event edited by both",
         "postpone e2",
         "edit e2",
         {"e0", "e1", "e2", "e2 by A", "e3", "e4"},
         "e2 by A"},
        {"one event's text edited by both",
         "edit e2",
         "edit e2",
         {"e0", "e1", "e2 by A", "e2 by B", "e3", "e4"},
         "e2 by A"},
        {"the same edit in both", "postpone e2", "postpone e2", {"e0", "e1", "e2", "e3", "e4"}, ""},
        {"edited here, deleted there",
         "delete e2",
         "edit e2",
         {"e0", "e1", "e2 by A", "e3", "e4"},
         ""},
        {"deleted here, edited there",
         "edit e2",
         "delete e2",
         {"e0", "e1", "e2 by B", "e3", "e4"},
         ""},
    };
    for (const bool answer : {true, false})
      for (const TRow &row : rows)
        QTest::addRow("%s, answer %s", row.Name, answer ? "Yes" : "No")
            << row.Theirs << row.Ours << row.Kept << row.Told << answer;
  }
  void twoCopiesKeepEachOthersChanges() {
    QFETCH(QString, theirs);
    QFETCH(QString, ours);
    QFETCH(QStringList, kept);
    QFETCH(QString, told);
    QFETCH(bool, answer);
    QTemporaryDir dir;
    const QString projectFile = SaveFiveEvents(dir);
    const QString db = dir.filePath("db0.kld");
    TQvFiles a, b;
    a.LoadFromFile(projectFile);
    b.LoadFromFile(projectFile);
    const int untouched = FindEvent(a, "e0")->ID();
    ChangeAs(b, "B", theirs);
    b.SaveToFile(QString(), true);
    ChangeAs(a, "A", ours);
    FAnswers = {answer, answer};
    a.SaveToFile(QString(), true);

    QCOMPARE(FQuestions.filter("Kontrola změn"), QStringList());
    const QStringList tellings = FQuestions.filter("jiným programem");
    QCOMPARE(tellings.size(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty())
      QVERIFY2(tellings.first().contains("„" + told + "“") && tellings.first().contains(db),
               qPrintable(tellings.first()));
    QCOMPARE(SortedDescriptions(a), kept);
    QCOMPARE(SortedDescriptions(Loaded(projectFile)), kept);
    QVERIFY(!a.AnyChanged());
    QCOMPARE(FindEvent(a, "e0")->ID(), untouched);
    QVERIFY(InTaskTimeOrder(a));

    FQuestions.clear();
    a.SaveToFile(QString(), false);
    QCOMPARE(SortedDescriptions(Loaded(projectFile)), kept);
    bool error = false, autoReload = true;
    QVERIFY(b.CheckFileChange(error, autoReload));
    QCOMPARE(SortedDescriptions(b), kept);
    QCOMPARE(FQuestions, QStringList());
  }

  // A save of ours that failed, and another copy's save meanwhile: the retry, or the check on the
  // timer while our change is still owed, keeps both changes without a question. Where the other
  // copy changed the project file too, the check asks about that, as ever, and its Yes reads the
  // project again with our change in it.
  void unsavedChangeMeetsAnotherCopysSave_data() {
    QTest::addColumn<bool>("onTimer");
    QTest::addColumn<bool>("projectChanged");
    QTest::newRow("retry") << false << false;
    QTest::newRow("check on the timer") << true << false;
    QTest::newRow("check on the timer, project file changed too") << true << true;
  }
  void unsavedChangeMeetsAnotherCopysSave() {
    QFETCH(bool, onTimer);
    QFETCH(bool, projectChanged);
    QTemporaryDir dir;
    const QString projectFile = SaveFiveEvents(dir);
    TQvFiles a, b;
    a.LoadFromFile(projectFile);
    b.LoadFromFile(projectFile);
    ChangeAs(a, "A", "edit e1");
    Platform::SetFileWriteHook(
        [](QFileDevice &, const QByteArray &) { throw EFOpenError("Disk full"); });
    QVERIFY_THROWS_EXCEPTION(EFOpenError, a.SaveToFile(QString(), true));
    Platform::SetFileWriteHook({});
    ChangeAs(b, "B", "edit e3");
    if (projectChanged)
      b.Add()->SetFileName(dir.filePath("added by B.kld"));
    b.SaveToFile(QString(), true);

    FAnswers = {true};
    if (onTimer) {
      bool error = false, autoReload = false;
      QVERIFY(a.CheckFileChange(error, autoReload));
      QVERIFY(!error);
    } else {
      a.SaveToFile(QString(), true);
    }
    const QStringList kept{"e0", "e1 by A", "e2", "e3 by B", "e4"};
    QCOMPARE(SortedDescriptions(a), kept);
    QCOMPARE(SortedDescriptions(Loaded(projectFile)), kept);
    QVERIFY(!a.AnyChanged());
    QCOMPARE(a.Count(), projectChanged ? 2 : 1);
    QCOMPARE(FQuestions.size(), projectChanged ? 1 : 0);
  }

  // Another copy took our save lock over and saved before our file was put in place: ours never
  // reached the file, and the save goes round again and keeps both changes.
  void saveWhoseLockWasTakenOverKeepsBothChanges() {
    QTemporaryDir dir, elsewhere;
    const QString projectFile = SaveFiveEvents(dir);
    {
      TQvFiles b;
      b.LoadFromFile(SaveFiveEvents(elsewhere));
      ChangeAs(b, "B", "edit e3");
      b.SaveToFile(QString(), true);
    }
    const QByteArray theirs = ReadAll(elsewhere.filePath("db0.kld"));
    const QString db = dir.filePath("db0.kld");
    TQvFiles a;
    a.LoadFromFile(projectFile);
    ChangeAs(a, "A", "edit e1");
    int writes = 0;
    Platform::SetFileWriteHook([&](QFileDevice &file, const QByteArray &data) {
      if (writes++ == 0) {
        WriteAll(db, theirs);
        throw ESaveLockLost("Another copy took the lock over");
      }
      file.write(data);
    });
    a.SaveToFile(QString(), true);
    QVERIFY(writes > 1);
    const QStringList kept{"e0", "e1 by A", "e2", "e3 by B", "e4"};
    QCOMPARE(SortedDescriptions(a), kept);
    QCOMPARE(SortedDescriptions(Loaded(projectFile)), kept);
    QCOMPARE(FQuestions, QStringList());
  }

  // A write refused by the file's write protection leaves the file, and what we know of it, as it
  // was: once the user lifts the protection, the retry writes the change as any save of ours,
  // with nothing to merge and nothing asked.
  void retryAfterWriteProtectionLiftedWritesUnasked() {
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"mine"});
    const QString db = project->GetItem(0)->FileName();
    project->Fields()->GetItem(0)->SetDescription("edited");
    QVERIFY(QFile(db).setPermissions(QFileDevice::ReadOwner));
    QVERIFY_THROWS_EXCEPTION(EFOpenError, project->SaveToFile(QString(), true));
    QVERIFY(LastKnownVersion(db).Digest);
    WaitPastChangeTime(db);
    QVERIFY(QFile(db).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    FLog.clear();
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(db).contains("<Description>edited</Description>"));
    QVERIFY(!project->AnyChanged());
    QCOMPARE(FLog.filter("Changed by another program"), QStringList());
    QCOMPARE(FQuestions, QStringList());
  }

  // Only a version of theirs that cannot be read, of a database or of the project file, is asked
  // about as before: Yes loads it (which fails, and the file stays theirs), No writes ours over it.
  void unreadableVersionOfTheirsIsAsked_data() {
    QTest::addColumn<bool>("projectFile");
    QTest::addColumn<bool>("answer");
    QTest::newRow("database, Yes") << false << true;
    QTest::newRow("database, No") << false << false;
    QTest::newRow("project file, Yes") << true << true;
    QTest::newRow("project file, No") << true << false;
  }
  void unreadableVersionOfTheirsIsAsked() {
    QFETCH(bool, projectFile);
    QFETCH(bool, answer);
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"mine"});
    QString file = project->GetItem(0)->FileName();
    QByteArray broken = "<Fields><Field>";
    QByteArray ours = "<Description>edited</Description>";
    project->Fields()->GetItem(0)->SetDescription("edited");
    if (projectFile) {
      WriteAll(dir.filePath("x.kld"), OneEvent("x"));
      project->Add()->LoadFromFile(dir.filePath("x.kld"));
      file = project->FileName();
      broken = "<Files><File>";
      ours = "<FileName>x.kld</FileName>";
    }
    WriteAs(file, broken, ModifiedOf(file).addSecs(5));
    FAnswers = {answer};
    if (answer) {
      QVERIFY_THROWS_EXCEPTION(Exception, project->SaveToFile(QString(), true));
      QCOMPARE(ReadAll(file), broken);
    } else {
      project->SaveToFile(QString(), true);
      QVERIFY(ReadAll(file).contains(ours));
    }
    QCOMPARE(FQuestions.size(), 1);
    QVERIFY(FQuestions.first().startsWith("Kontrola změn v souborech zjistila"));
  }

  // One copy's changes to the list of databases of a project in dir, parted by ", ": "add x"
  // opens x.kld, "remove dbN" closes it, "read-only dbN" sets its flag, "edit dbN" changes its
  // event.
  static void ChangeListAs(TQvFiles &copy, const QTemporaryDir &dir, const QString &changes) {
    for (const QString &change : changes.split(", "))
      ChangeOneAs(copy, dir, change);
  }
  static void ChangeOneAs(TQvFiles &copy, const QTemporaryDir &dir, const QString &change) {
    const QString verb = change.section(' ', 0, 0);
    const QString name = dir.filePath(change.section(' ', 1) + ".kld");
    if (verb == "add") {
      copy.Add()->LoadFromFile(name);
      return;
    }
    int index = 0;
    while (index < copy.Count() && copy.GetItem(index)->FileName() != name)
      ++index;
    QVERIFY(index < copy.Count());
    TQvFile *file = copy.GetItem(index);
    if (verb == "remove")
      copy.Delete(index);
    if (verb == "read-only")
      file->SetReadOnly(true);
    for (int i = 0; verb == "edit" && i < copy.Fields()->Count(); ++i)
      if (copy.Fields()->GetItem(i)->FileID() == file->ID())
        copy.Fields()->GetItem(i)->SetDescription("changed by A");
  }

  // The databases of a project, named as in dir, each with its flag and its events.
  static QStringList Listing(const TQvFiles &project, const QTemporaryDir &dir) {
    QStringList result;
    for (int i = 0; i < project.Count(); ++i) {
      const TQvFile *file = project.GetItem(i);
      QString line = QDir(dir.path()).relativeFilePath(file->FileName());
      if (file->ReadOnly())
        line += " read-only";
      result << line + ": " + Descriptions(project, file->ID()).join(',');
    }
    return result;
  }

  // Two copies of a project change its list of databases, one after the other: the second save
  // finds the first one's project file and keeps both changes, without a question; the databases
  // the first copy added are opened in the second, and those it closed are closed there, unless
  // the second still owes them a change.
  void twoCopiesKeepEachOthersDatabases_data() {
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("onTimer"); // our change meets theirs at the check, else at our save
    struct TRow {
      const char *Name;
      QString Theirs, Ours;
      QStringList Listed;
    };
    const QList<TRow> rows{
        {"both add another",
         "add y",
         "add x",
         {"db0.kld: e0", "db1.kld: e1", "y.kld: y", "x.kld: x"}},
        {"we remove, they add", "add y", "remove db1", {"db0.kld: e0", "y.kld: y"}},
        {"both add the same", "add x", "add x", {"db0.kld: e0", "db1.kld: e1", "x.kld: x"}},
        {"we set read-only, they add",
         "add y",
         "read-only db0",
         {"db0.kld read-only: e0", "db1.kld: e1", "y.kld: y"}},
        {"we add, they remove another", "remove db1", "add x", {"db0.kld: e0", "x.kld: x"}},
        {"they remove what we changed",
         "remove db1",
         "edit db1, add x",
         {"db0.kld: e0", "db1.kld: changed by A", "x.kld: x"}},
    };
    for (const bool onTimer : {false, true})
      for (const TRow &row : rows)
        QTest::addRow("%s%s", row.Name, onTimer ? ", on the timer" : "")
            << row.Theirs << row.Ours << row.Listed << onTimer;
  }
  void twoCopiesKeepEachOthersDatabases() {
    QFETCH(QString, theirs);
    QFETCH(QString, ours);
    QFETCH(QStringList, listed);
    QFETCH(bool, onTimer);
    QTemporaryDir dir;
    const QString projectFile = SavedProject(dir, {"e0", "e1"})->FileName();
    WriteAll(dir.filePath("x.kld"), OneEvent("x"));
    WriteAll(dir.filePath("y.kld"), OneEvent("y"));
    TQvFiles a, b;
    a.LoadFromFile(projectFile);
    b.LoadFromFile(projectFile);
    ChangeListAs(b, dir, theirs);
    b.SaveToFile(QString(), true);
    ChangeListAs(a, dir, ours);
    const std::uint64_t loads = a.LoadCount();
    bool error = false, autoReload = false;
    if (onTimer)
      QVERIFY(a.CheckFileChange(error, autoReload));
    else
      a.SaveToFile(QString(), true);

    QCOMPARE(FQuestions, QStringList());
    QVERIFY(!error);
    QCOMPARE(Listing(a, dir), listed);
    QVERIFY(!a.AnyChanged());
    QVERIFY(a.LoadCount() != loads);
    QCOMPARE(Listing(*Loaded(projectFile), dir), listed);
    autoReload = true;
    QVERIFY(b.CheckFileChange(error, autoReload));
    QVERIFY(!error);
    QCOMPARE(Listing(b, dir), listed);

    // Settled: the next save finds its own version and writes the same.
    const QByteArray written = ReadAll(projectFile);
    a.SaveToFile(QString(), false);
    QCOMPARE(ReadAll(projectFile), written);
    QCOMPARE(FQuestions, QStringList());
  }

  // The write of a merged list that fails leaves the merge in memory and our change owed: the
  // retry writes both changes, with nothing asked, and drops nothing of theirs.
  void failedWriteOfAMergedListIsRetriedUnasked() {
    QTemporaryDir dir;
    const QString projectFile = SavedProject(dir, {"e0"})->FileName();
    WriteAll(dir.filePath("x.kld"), OneEvent("x"));
    WriteAll(dir.filePath("y.kld"), OneEvent("y"));
    TQvFiles a, b;
    a.LoadFromFile(projectFile);
    b.LoadFromFile(projectFile);
    ChangeListAs(b, dir, "add y");
    b.SaveToFile(QString(), true);
    const QByteArray theirs = ReadAll(projectFile);
    ChangeListAs(a, dir, "add x");
    Platform::SetFileWriteHook(
        [](QFileDevice &, const QByteArray &) { throw EFOpenError("Disk full"); });
    QVERIFY_THROWS_EXCEPTION(EFOpenError, a.SaveToFile(QString(), true));
    Platform::SetFileWriteHook({});
    QCOMPARE(ReadAll(projectFile), theirs);
    QVERIFY(a.AnyChanged());

    a.SaveToFile(QString(), true);
    const QStringList listed{"db0.kld: e0", "y.kld: y", "x.kld: x"};
    QCOMPARE(Listing(a, dir), listed);
    QCOMPARE(Listing(*Loaded(projectFile), dir), listed);
    QCOMPARE(FQuestions, QStringList());
  }

  // A database the other copy added whose file is gone by the time we merge stays in the list as
  // one whose load failed: named, holding nothing, never written over a file of that name.
  void addedDatabaseThatCannotBeReadStaysNamed() {
    QTemporaryDir dir;
    const QString projectFile = SavedProject(dir, {"e0"})->FileName();
    const QString gone = dir.filePath("gone.kld");
    WriteAll(gone, OneEvent("gone"));
    TQvFiles a, b;
    a.LoadFromFile(projectFile);
    b.LoadFromFile(projectFile);
    b.Add()->LoadFromFile(gone);
    b.SaveToFile(QString(), true);
    QVERIFY(QFile::remove(gone));
    WriteAll(dir.filePath("x.kld"), OneEvent("x"));
    a.Add()->LoadFromFile(dir.filePath("x.kld"));
    a.SaveToFile(QString(), true);

    QCOMPARE(FQuestions, QStringList());
    QCOMPARE(Listing(a, dir), (QStringList{"db0.kld: e0", "gone.kld: ", "x.kld: x"}));
    QVERIFY(a.GetItem(1)->LoadFailed());
    QVERIFY(!QFile::exists(gone));
    QVERIFY(ReadAll(projectFile).contains("<FileName>gone.kld</FileName>"));
  }

  // Every save writes under the lock of its folder. Another copy that holds it past the
  // time-out makes the save fail as a write does: the file stays as it was, the change stays
  // owed, and the next save, with the lock free, writes it.
  void saveHoldsTheFolderLockAndWaitsForItBoundedly_data() {
    QTest::addColumn<bool>("projectFile");
    QTest::newRow("database") << false;
    QTest::newRow("project file") << true;
  }
  void saveHoldsTheFolderLockAndWaitsForItBoundedly() {
    QFETCH(bool, projectFile);
    QTemporaryDir dir;
    auto project = SavedProject(dir, {"before"});
    const QString file = projectFile ? project->FileName() : project->GetItem(0)->FileName();
    const auto change = [&](const QString &name) {
      if (projectFile)
        project->GetItem(0)->SetFileName(dir.filePath(name + ".kld"));
      else
        project->Fields()->GetItem(0)->SetDescription(name);
    };
    const QByteArray folder = QFile::encodeName(dir.path());
    int lockedDuringWrite = 0;
    Platform::SetFileWriteHook([&](QFileDevice &out, const QByteArray &data) {
      const int other = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
      if (::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        ++lockedDuringWrite;
      ::close(other);
      out.write(data);
    });
    change("first");
    project->SaveToFile(QString(), true);
    QVERIFY(lockedDuringWrite > 0);
    Platform::SetFileWriteHook({});

    change("second");
    const QByteArray before = ReadAll(file);
    const int held = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    QCOMPARE(::flock(held, LOCK_EX), 0);
    const int timeout = Platform::SaveLockTimeout();
    Platform::SetSaveLockTimeout(100);
    try {
      project->SaveToFile(QString(), true);
      QFAIL("saved while another copy held the lock");
    } catch (const EFOpenError &e) {
      QVERIFY2(e.Message().contains(file) && e.Message().contains("Another copy"),
               qPrintable(e.Message()));
    }
    Platform::SetSaveLockTimeout(timeout);
    QCOMPARE(ReadAll(file), before);
    QVERIFY(project->AnyChanged());
    ::close(held);
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(file).contains("second"));
    QVERIFY(!project->AnyChanged());
    QCOMPARE(FQuestions.size(), 0);
  }

  // Characters XML cannot hold never reach a file, whether typed, pasted or imported; every
  // other text, tab, CR, LF and characters beyond the BMP among them, comes back exactly.
  void textsTheFileCannotHoldAreDropped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("imported");
    const QString valid = u"tab\t CR\r LF\n CRLF\r\n Žluť \U0001F600 \uFFFD \uE000 \x7F end"_qs;
    QTest::newRow("valid text") << valid << valid << false;
    QTest::newRow("NUL and other C0 controls") << u"a\0b\x01"
                                                  u"c\x1F"
                                                  u"d\x0B"
                                                  u"e\tf"_qs
                                               << u"abcde\tf"_qs << false;
    QTest::newRow("U+FFFE and U+FFFF") << u"a\xFFFE"
                                          u"b\xFFFF"
                                          u"c"_qs
                                       << u"abc"_qs << false;
    QTest::newRow("lone surrogates") << u"a\xD800"
                                        u"b\xDC00"
                                        u"c\xDC00\xD800"
                                        u"d\U0001F600"_qs
                                     << u"abcd\U0001F600"_qs << false;
    QTest::newRow("2.x import") << u"a\0b\x01"
                                   u"c\x1F"
                                   u"d\te Žluť"_qs
                                << u"abcd\te Žluť"_qs << true;
  }
  void textsTheFileCannotHoldAreDropped() {
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QFETCH(bool, imported);
    QTemporaryDir dir;
    auto project = MakeProject(dir, 1);
    TQvFile *db = project->GetItem(0);
    FLog.clear();
    if (imported) {
      const QString old = dir.filePath("old.txt");
      WriteAll(old, "Ostrix|2.00\r\n\r\n45000\r\n45000\r\n\r\n0\r\nminutes\r\n0\r\n0\r\nonce\r\n" +
                        AnsiText::Encode(text) + "\r\n");
      db->LoadFromFileVersion20(old);
    } else {
      AddEvent(*project, 0, text)->SetCathegory(text);
    }
    const int texts = imported ? 1 : 2;
    QCOMPARE(FLog.filter("|Removed ").size(), text == kept ? 0 : texts);
    project->SaveToFile(QString(), true);
    QXmlStreamReader strict(ReadAll(db->FileName()));
    while (strict.readNext() != QXmlStreamReader::Invalid && !strict.atEnd()) {
    }
    QVERIFY2(!strict.hasError(), qPrintable(strict.errorString()));

    TQvFiles reloaded;
    reloaded.LoadFromFile(project->FileName());
    QCOMPARE(reloaded.Fields()->Count(), 1);
    QCOMPARE(reloaded.Fields()->GetItem(0)->Description(), kept);
    if (!imported)
      QCOMPARE(reloaded.Fields()->GetItem(0)->Cathegory(), kept);
  }

  // Older files hold a character beyond U+FFFF as two references to its UTF-16 halves: the pair
  // reads as the character, which the next save writes as one reference; a half without its
  // other half is dropped like any character the file cannot hold.
  void referencesToHalvesOfACharacter_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("a pair") << QByteArray("a&#xD83D;&#xDE00;b") << u"a\U0001F600b"_qs
                            << QByteArray("a&#x1F600;b");
    QTest::newRow("a pair, decimal")
        << QByteArray("&#55357;&#56832;") << u"\U0001F600"_qs << QByteArray("&#x1F600;");
    QTest::newRow("the last character there is")
        << QByteArray("&#xDBFF;&#xDFFF;") << u"\U0010FFFF"_qs << QByteArray("&#x10FFFF;");
    QTest::newRow("a high half alone") << QByteArray("a&#xD83D;b") << u"ab"_qs << QByteArray("ab");
    QTest::newRow("a low half alone") << QByteArray("a&#xDE00;") << u"a"_qs << QByteArray("a");
    QTest::newRow("the halves the wrong way round")
        << QByteArray("&#xDE00;&#xD83D;c") << u"c"_qs << QByteArray("c");
  }
  void referencesToHalvesOfACharacter() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    MakeProject(dir, 1);
    WriteAll(dir.filePath("db0.kld"),
             DatabaseWith("<Field><Description>" + stored + "</Description><Cathegory>" + stored +
                          "</Cathegory></Field>\r\n"));
    TQvFiles project;
    project.LoadFromFile(dir.filePath("project.klp"));
    QCOMPARE(project.Fields()->Count(), 1);
    TQvField *field = project.Fields()->GetItem(0);
    QCOMPARE(field->Description(), text);
    QCOMPARE(field->Cathegory(), text);
    field->SetDescription(field->Description() + u'.');
    project.SaveToFile(QString(), true);
    const QByteArray written = ReadAll(dir.filePath("db0.kld"));
    QVERIFY2(written.contains("<Description>" + saved + ".</Description>"), written.constData());
    QVERIFY2(written.contains("<Cathegory>" + saved + "</Cathegory>"), written.constData());
  }

  void eventMovedToAnotherDatabaseMarksBoth() {
    QTemporaryDir dir;
    auto project = MakeProject(dir, 2);
    TQvField *event = AddEvent(*project, 0, "x");
    project->SaveToFile(QString(), true);
    event->SetFileID(project->GetItem(1)->ID());
    QVERIFY(project->GetItem(0)->Changed());
    QVERIFY(project->GetItem(1)->Changed());
    project->SaveToFile(QString(), true);
    event->SetDescription("y");
    QVERIFY(!project->GetItem(0)->Changed());
    QVERIFY(project->GetItem(1)->Changed());
  }

  void fileIDsAreNeverReused() {
    TQvFiles project;
    QCOMPARE(project.Add()->ID(), 0);
    project.Delete(0);
    QCOMPARE(project.Add()->ID(), 1);
    project.Clear();
    QCOMPARE(project.Add()->ID(), 2);
    FLog.clear();
    project.DeleteByID(7);
    QVERIFY(FLog.isEmpty());
  }

  // The files the open project holds, and the file an operation reads, are written by nothing
  // but their own saves, whatever way a name reaches them: the write itself refuses, before a
  // byte moves and before the project or a database takes the name.
  void heldFilesAreWrittenOnlyByTheirOwnSaves_data() {
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    const QString database = u"Databázový soubor (%1) je již součástí projektu."_qs;
    const QString project =
        u"Soubor (%1) je souborem aktuálního projektu, a proto jej nelze použít."_qs;
    const QString source = u"Soubor (%1) je zdrojovým souborem, a proto jej nelze použít."_qs;
    for (const char *write : {"project save as", "database save as", "CSV export", "any write"}) {
      QTest::addRow("%s: a database", write) << write << u"db0.kld"_qs << database;
      QTest::addRow("%s: ./", write) << write << u"./db0.kld"_qs << database;
      QTest::addRow("%s: a symbolic link", write) << write << u"link.kld"_qs << database;
      QTest::addRow("%s: a hard link", write) << write << u"hard.kld"_qs << database;
      // The kernel goes up from where the link leads (sub/deep), not back to "other".
      QTest::addRow("%s: a link and ..", write) << write << u"other/l/../db0.kld"_qs << database;
      QTest::addRow("%s: the operation's source", write) << write << u"src.kld"_qs << source;
    }
    QTest::addRow("database save as: the project file")
        << u"database save as"_qs << u"other/l/../project.klp"_qs << project;
    QTest::addRow("CSV export: the project file")
        << u"CSV export"_qs << u"./project.klp"_qs << project;
  }
  void heldFilesAreWrittenOnlyByTheirOwnSaves() {
    QFETCH(QString, write);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("sub/deep"));
    QVERIFY(QDir(dir.path()).mkpath("other"));
    const auto project = SavedProject(dir, {"first", "second"});
    // The project lives in sub; "other/l" leads into sub/deep, and "other" holds decoys of its
    // names.
    QVERIFY(QFile::rename(dir.filePath("project.klp"), dir.filePath("sub/project.klp")));
    QVERIFY(QFile::rename(dir.filePath("db0.kld"), dir.filePath("sub/db0.kld")));
    project->SetFileName(dir.filePath("sub/project.klp"));
    project->GetItem(0)->SetFileName(dir.filePath("sub/db0.kld"));
    project->SaveToFile(QString(), false);
    WriteAll(dir.filePath("other/db0.kld"), "decoy");
    WriteAll(dir.filePath("other/project.klp"), "decoy");
    WriteAll(dir.filePath("sub/src.kld"), "source");
    QVERIFY(QFile::link(dir.filePath("sub/deep"), dir.filePath("other/l")));
    QVERIFY(QFile::link(dir.filePath("sub/db0.kld"), dir.filePath("sub/link.kld")));
    QCOMPARE(::link(Path(dir.filePath("sub/db0.kld")), Path(dir.filePath("sub/hard.kld"))), 0);
    const Platform::THeldFiles held([&project] { return project->HeldFiles(); });
    const Platform::THeldFiles read([&dir] {
      return std::vector<Platform::THeldFile>{
          {dir.filePath("sub/src.kld"), nullptr, Platform::THeldFileKind::Source}};
    });
    const QStringList files{"sub/project.klp", "sub/db0.kld",   "db1.kld",
                            "sub/src.kld",     "other/db0.kld", "other/project.klp"};
    QByteArrayList before;
    for (const QString &file : files)
      before << ReadAll(dir.filePath(file));
    project->Fields()->GetItem(1)->SetDescription("edited");

    // Named as the user types it: relative to the current folder.
    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.filePath("sub")));
    const QString typed = name.startsWith("other/") ? "../" + name : name;
    QString refusal;
    try {
      if (write == "project save as")
        project->SaveToFile(typed, true);
      else if (write == "database save as")
        project->GetItem(1)->SaveToFile(typed, true);
      else if (write == "CSV export")
        project->GetItem(1)->SaveToFileCSV(typed);
      else
        Platform::WriteFile(typed, "anything");
    } catch (const EHeldFileError &e) {
      refusal = e.Message();
    }
    QDir::setCurrent(current);

    QCOMPARE(refusal, reason.arg(typed));
    for (int i = 0; i < files.size(); ++i)
      QCOMPARE(ReadAll(dir.filePath(files[i])), before[i]);
    QCOMPARE(project->FileName(), dir.filePath("sub/project.klp"));
    QCOMPARE(project->GetItem(1)->FileName(), dir.filePath("db1.kld"));
    QCOMPARE(FQuestions, QList<QString>());
    // Their own saves still write them.
    project->SaveToFile(QString(), false);
    QVERIFY(ReadAll(dir.filePath("db1.kld")).contains("edited"));
  }

  // A database that cannot be written keeps none of the others from their save; the first
  // failure is raised once all were tried, and the failed one stays owed.
  void failingDatabaseLeavesTheOthersSaved() {
    QTemporaryDir dir;
    const auto project = SavedProject(dir, {"a", "b", "c"});
    for (int i = 0; i < 3; ++i)
      project->Fields()->GetItem(i)->SetDescription(QStringLiteral("edited %1").arg(i));
    Platform::SetFileWriteHook([](QFileDevice &file, const QByteArray &data) {
      if (file.fileName().endsWith("db1.kld"))
        throw EFOpenError("Disk full");
      file.write(data);
    });
    QVERIFY_THROWS_EXCEPTION(EFOpenError, project->SaveToFile(QString(), true));
    QVERIFY(ReadAll(dir.filePath("db0.kld")).contains("edited 0"));
    QVERIFY(ReadAll(dir.filePath("db1.kld")).contains("<Description>b</Description>"));
    QVERIFY(ReadAll(dir.filePath("db2.kld")).contains("edited 2"));
    QVERIFY(!project->GetItem(0)->Changed());
    QVERIFY(project->GetItem(1)->Changed());
    QVERIFY(!project->GetItem(2)->Changed());
    Platform::SetFileWriteHook({});
    project->SaveToFile(QString(), true);
    QVERIFY(ReadAll(dir.filePath("db1.kld")).contains("edited 1"));
  }

  // A project file naming one database by its name, a symbolic link and a hard link opens it
  // once: its events are listed once and one entry writes them.
  void databaseNamedThriceOpensOnce() {
    QTemporaryDir dir;
    {
      const auto saved = MakeProject(dir, 3);
      AddEvent(*saved, 0, "one");
      AddEvent(*saved, 0, "two");
      saved->SaveToFile(QString(), false);
    }
    QVERIFY(QFile::remove(dir.filePath("db1.kld")));
    QVERIFY(QFile::remove(dir.filePath("db2.kld")));
    QVERIFY(QFile::link(dir.filePath("db0.kld"), dir.filePath("db1.kld")));
    QCOMPARE(::link(Path(dir.filePath("db0.kld")), Path(dir.filePath("db2.kld"))), 0);
    TQvFiles project;
    project.LoadFromFile(dir.filePath("project.klp"));
    QCOMPARE(project.Count(), 1);
    QCOMPARE(project.GetItem(0)->FileName(), dir.filePath("db0.kld"));
    QStringList descriptions = Descriptions(project, project.GetItem(0)->ID());
    descriptions.sort();
    QCOMPARE(descriptions, QStringList({"one", "two"}));
    QCOMPARE(project.Fields()->Count(), 2);
  }

  // Many databases, a third of them named a second time further on by a symbolic link, a hard
  // link or another spelling, open once each, in the order and under the names that first named
  // them, each with its one event.
  void manyDatabasesNamedTwiceOpenOnce() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    constexpr int Databases = 10000;
    QByteArray entries;
    const auto name = [&entries](const QString &fileName) {
      entries += "  <File><FileName>" + fileName.toUtf8() + "</FileName></File>\r\n";
    };
    QString secondName;
    for (int i = 0; i < Databases; ++i) {
      const QString first = QStringLiteral("db%1.kld").arg(i);
      WriteAll(dir.filePath(first), OneEvent(QByteArray::number(i)));
      name(first);
      if (!secondName.isEmpty())
        name(std::exchange(secondName, QString()));
      if (i % 9 == 0) {
        secondName = QStringLiteral("soft%1.kld").arg(i);
        QVERIFY(QFile::link(dir.filePath(first), dir.filePath(secondName)));
      } else if (i % 9 == 3) {
        secondName = QStringLiteral("hard%1.kld").arg(i);
        QCOMPARE(::link(Path(dir.filePath(first)), Path(dir.filePath(secondName))), 0);
      } else if (i % 9 == 6) {
        secondName = QStringLiteral("sub/../") + first;
      }
    }
    name(secondName);
    WriteAll(dir.filePath("project.klp"),
             "<?xml version=\"1.0\"?>\r\n<Files>\r\n" + entries + "</Files>\r\n");
    TQvFiles project;
    project.LoadFromFile(dir.filePath("project.klp"));
    QCOMPARE(project.Count(), Databases);
    QCOMPARE(project.Fields()->Count(), Databases);
    QHash<int, QString> descriptionOf;
    for (int i = 0; i < Databases; ++i) {
      const TQvField *field = project.Fields()->GetItem(i);
      descriptionOf[field->FileID()] = field->Description();
    }
    for (int i = 0; i < Databases; ++i) {
      const TQvFile *file = project.GetItem(i);
      QCOMPARE(file->FileName(), dir.filePath(QStringLiteral("db%1.kld").arg(i)));
      QCOMPARE(descriptionOf.value(file->ID()), QString::number(i));
    }
  }

  // A missing database fails the load the same way however often the project names it.
  void missingDatabaseNamedTwiceFailsAsOnce() {
    QTemporaryDir dir;
    const auto failure = [&dir](const QByteArray &names) {
      WriteAll(dir.filePath("project.klp"),
               "<?xml version=\"1.0\"?>\r\n<Files>" + names + "</Files>\r\n");
      TQvFiles project;
      try {
        project.LoadFromFile(dir.filePath("project.klp"));
      } catch (const Exception &e) {
        return e.ClassName() + ": " + e.Message();
      }
      return QString();
    };
    const QByteArray once = "<File><FileName>gone.kld</FileName></File>";
    const QString expected = failure(once);
    QVERIFY(expected.contains(dir.filePath("gone.kld")));
    QCOMPARE(failure(once + "<File><FileName>./gone.kld</FileName></File>" + once), expected);
  }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_Files.moc"

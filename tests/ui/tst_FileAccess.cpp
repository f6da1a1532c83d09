// How every writer of the program puts its file on disk and how every reader opens one: a full
// disk, folders and files that refuse, and paths that name no regular file.
#include "Errors.h"
#include "FileAccess.h"
#include "FileTypeRegistration.h"
#include "HeldFiles.h"
#include "SaveLock.h"
#include "ScriptedBoxes.h"
#include "TestFiles.h"
#include "u_AppStorage.h"
#include "u_ExceptionDialog.h"
#include "u_Field.h"
#include "u_FileRoutines.h"
#include "u_Files.h"
#include "u_Log.h"
#include "u_XmlFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

ino_t Inode(const QString &fileName) {
  struct stat info {};
  return ::stat(QFile::encodeName(fileName).constData(), &info) == 0 ? info.st_ino : 0;
}

// Makes this thread meet the file system as an ordinary user, so a folder closed to new files
// stays closed also when the tests run as root.
constexpr uid_t OrdinaryUser = 65534;
// Someone else, who shares the file with the ordinary user.
constexpr uid_t AnotherUser = 65533;

class TOrdinaryUser {
public:
  TOrdinaryUser() : FRoot(::geteuid() == 0) {
    if (FRoot)
      ::setfsuid(OrdinaryUser);
  }
  ~TOrdinaryUser() {
    if (FRoot)
      ::setfsuid(0);
  }
  TOrdinaryUser(const TOrdinaryUser &) = delete;
  TOrdinaryUser &operator=(const TOrdinaryUser &) = delete;

private:
  bool FRoot;
};

// A folder that takes no new files while the user's own file in it (or another user's file) may
// be written by anyone.
void CloseFolder(const QString &fileName, uid_t owner = OrdinaryUser) {
  if (::geteuid() == 0)
    QCOMPARE(::chown(QFile::encodeName(fileName).constData(), owner, owner), 0);
  QVERIFY(QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther));
  QVERIFY(QFile::setPermissions(QFileInfo(fileName).absolutePath(),
                                QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther));
}

// A 1 MB file system of its own that a test can fill up. Mounting needs root, as CI has.
class TSmallDisk {
public:
  TSmallDisk() {
    FMounted = FDir.isValid() && ::mount("tmpfs", QFile::encodeName(FDir.path()).constData(),
                                         "tmpfs", 0, "size=1m,mode=0755") == 0;
  }
  ~TSmallDisk() {
    if (FMounted)
      ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
  }
  TSmallDisk(const TSmallDisk &) = delete;
  TSmallDisk &operator=(const TSmallDisk &) = delete;

  bool Mounted() const { return FMounted; }
  QString Path(const QString &name) const { return FDir.filePath(name); }

  // Takes every free block, down to the last partly used one.
  void Fill() {
    QFile filler(Path(u"filler"_s));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) > 0) {
    }
    while (filler.write("f", 1) > 0) {
    }
  }
  void Free() { QVERIFY(QFile::remove(Path(u"filler"_s))); }

private:
  QTemporaryDir FDir;
  bool FMounted = false;
};

enum TWriterKind {
  SmallDatabase,
  LargeDatabase,
  DatabaseInPlace,
  OthersDatabaseInPlace,
  Project,
  Options,
  Csv,
  Desktop
};

// One writer of the program with what it writes, kept between its saves as the program keeps it.
// Change gives the next save something new to write, marked by the text.
struct TWriterCase {
  TQvFiles Files;
  TAppXMLFileStorage Storage;
  QString FileName;
  std::function<void(const QString &marker)> Change;
  std::function<void()> Save;

  // An event of a few kilobytes: its content grows the file by more than a block.
  void AddEvent(const QString &description) {
    TQvField *field = Files.Fields()->Add();
    field->SetFileID(Files.Items(0)->ID());
    field->SetDescription(description + QString(5000, u'.'));
    field->SetTaskTime(DateTime::EncodeDateTime(2024, 5, 10, 12, 0, 0, 0));
  }

  void Setup(TWriterKind kind, const TSmallDisk &disk) {
    const bool inPlace = kind == DatabaseInPlace || kind == OthersDatabaseInPlace;
    const QString folder = disk.Path(inPlace ? u"closed"_s : u"files"_s);
    QVERIFY(QDir().mkpath(folder));
    Files.SetFileName(disk.Path(u"p.klp"_s));
    Files.Add()->SetFileName(folder + u"/db.kld"_s);
    FileName = Files.Items(0)->FileName();
    Change = [this](const QString &marker) { AddEvent(marker); };
    Save = [this] { Files.SaveToFile(QString(), true); };
    switch (kind) {
    case SmallDatabase:
      break;
    case LargeDatabase:
      for (int i = 0; i < 40; ++i)
        AddEvent(u"event %1"_s.arg(i));
      break;
    case DatabaseInPlace:
    case OthersDatabaseInPlace:
      Save = [this, kind] {
        if (!QFileInfo::exists(FileName)) {
          Files.SaveToFile(QString(), true);
          CloseFolder(FileName, kind == DatabaseInPlace ? OrdinaryUser : AnotherUser);
          // Handed to another owner, the file is another version of it: read again, it is ours.
          Files.Items(0)->LoadFromFile(QString());
          return;
        }
        TOrdinaryUser user;
        Files.SaveToFile(QString(), true);
      };
      break;
    case Project:
      FileName = Files.FileName();
      Change = [this, folder](const QString &marker) {
        Files.Items(0)->SetFileName(folder + u"/"_s + marker + u".kld"_s);
      };
      break;
    case Options:
      FileName = disk.Path(u"ostrix.Options.xml"_s);
      Storage.SetFileName(FileName);
      Change = [this](const QString &marker) { Storage.WriteString(u"Test\\Marker"_s, marker); };
      Save = [this] { Storage.Flush(); };
      break;
    case Csv:
      FileName = disk.Path(u"export.csv"_s);
      Save = [this] { Files.Items(0)->SaveToFileCSV(FileName); };
      break;
    case Desktop:
      // Another program's default, written by hand; the registration adds ours beside it.
      qputenv("XDG_DATA_HOME", QFile::encodeName(disk.Path(u"data"_s)));
      qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.Path(u"config"_s)));
      Platform::SetUpdateToolRunner([](const QString &, const QStringList &) {});
      FileName = Platform::MimeAppsFileName();
      Change = [this](const QString &marker) {
        WriteAll(FileName, "[Default Applications]\napplication/x-" + marker.toUtf8() + '=' +
                               marker.toUtf8() + ".desktop;\n");
      };
      Save = [] { RegisterFileType(u"klp"_s, true); };
      break;
    }
  }
};

// Opens the FIFO for writing after a while, which frees a reader stuck in opening it; Fired then
// tells that a reader waited.
class TFifoWatchdog {
public:
  explicit TFifoWatchdog(const QString &fifo)
      : FThread([this, path = QFile::encodeName(fifo)] {
          std::unique_lock lock(FMutex);
          if (FWake.wait_for(lock, std::chrono::seconds(3), [this] { return FStop; }))
            return;
          Fired = true;
          const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0)
            ::close(fd);
        }) {}
  ~TFifoWatchdog() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TFifoWatchdog(const TFifoWatchdog &) = delete;
  TFifoWatchdog &operator=(const TFifoWatchdog &) = delete;

  std::atomic<bool> Fired = false;

private:
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::thread FThread;
};

// Another copy's lock, taken on an open file description of its own as another process's would
// be; it holds until the copy goes.
class TOtherCopy {
public:
  explicit TOtherCopy(const QString &path)
      : FHandle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
  ~TOtherCopy() { Release(); }
  TOtherCopy(const TOtherCopy &) = delete;
  TOtherCopy &operator=(const TOtherCopy &) = delete;

  // True when the lock was taken, false when another one holds it.
  bool TryLock() const { return FHandle >= 0 && ::flock(FHandle, LOCK_EX | LOCK_NB) == 0; }
  void Release() {
    if (FHandle >= 0)
      ::close(FHandle);
    FHandle = -1;
  }

private:
  int FHandle;
};

// Written now by a clock that many seconds off ours (back when negative).
void WrittenByClockOff(const QString &fileName, int seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + seconds, 0}};
  QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0), 0);
}

// As old as a lock file left long ago.
void MakeOld(const QString &fileName) {
  WrittenByClockOff(fileName, -600);
}

bool LockedByAnother(const QString &path) {
  return !TOtherCopy(path).TryLock();
}

// Saves in this scope wait for another copy's lock only briefly, and do what the test asks while
// they wait.
class TShortLockWait {
public:
  explicit TShortLockWait(Platform::TSaveLockWaitHook whileWaiting = {})
      : FTimeout(Platform::SaveLockTimeout()) {
    Platform::SetSaveLockTimeout(200);
    Platform::SetSaveLockWaitHook(std::move(whileWaiting));
  }
  ~TShortLockWait() {
    Platform::SetSaveLockTimeout(FTimeout);
    Platform::SetSaveLockWaitHook({});
  }
  TShortLockWait(const TShortLockWait &) = delete;
  TShortLockWait &operator=(const TShortLockWait &) = delete;

private:
  int FTimeout;
};

const QByteArray LockFileMagic = "ostrix-save-lock 2\n";

// Lock files are judged in this scope: flock refused, as a network file system without a lock
// service refuses it, and another machine's lock file timed by a monotonic clock that moves only
// when the test moves it, against a bound of a second on it.
class TLockFileScene {
public:
  static constexpr int Bound = 1000;

  explicit TLockFileScene(int refusal = ENOLCK) {
    if (refusal != 0)
      Platform::SetFlockHook([refusal](int) { return refusal; });
    Platform::SetLockClockHook([this] { return Now.load(); });
    Platform::SetStaleLockFileBound(Bound);
  }
  ~TLockFileScene() {
    Platform::SetFlockHook({});
    Platform::SetLockClockHook({});
    Platform::SetStaleLockFileBound(FBound);
  }
  TLockFileScene(const TLockFileScene &) = delete;
  TLockFileScene &operator=(const TLockFileScene &) = delete;

  std::atomic<qint64> Now = 0;

private:
  int FBound = Platform::StaleLockFileBound();
};

// What a lock file of this process says, taken where flock is refused.
QByteArray OwnLockFile(const QTemporaryDir &dir) {
  const QString name = dir.filePath(u"own.kld"_s);
  Platform::TSaveLock lock(name);
  return ReadAll(name + u".lock"_s);
}

// The lock file with one of its lines saying another value.
QByteArray WithLine(const QByteArray &lockFile, const QByteArray &key, const QByteArray &value) {
  const qsizetype from = lockFile.indexOf("\n" + key + "=") + key.size() + 2;
  return QByteArray(lockFile).replace(from, lockFile.indexOf('\n', from) - from, value);
}

// A lock file of this machine as the program's first format wrote it, which had no first line
// of its own nor the start time of its process.
QByteArray InFirstFormat(const QByteArray &lockFile, const QByteArray &pid) {
  const QByteArray machine =
      lockFile.mid(LockFileMagic.size(), lockFile.indexOf("pid=") - LockFileMagic.size());
  return machine + "pid=" + pid + "\ntime=2026-12-18T09:00:00.000Z\nserial=1\n";
}

// A lock file another machine's copy holds, as it reads after its holder's count-th refresh.
QByteArray ElsewhereLockFile(int count) {
  return LockFileMagic +
         "host=elsewhere\nboot=b\nprocesses=p\npid=1\nstart=1\ntime=2026-12-18T09:00:00.000Z\n"
         "serial=1\nrefresh=" +
         QByteArray::number(count).rightJustified(10, '0') + "\n";
}

// A child process that has ended; reaped, its number names no process any more, while unreaped
// it stays a zombie until the scope ends.
class TEndedChild {
public:
  explicit TEndedChild(bool reaped) : FPid(::fork()) {
    if (FPid == 0)
      ::_exit(0);
    if (reaped)
      Reap();
    else
      QTRY_VERIFY(State() == 'Z');
  }
  ~TEndedChild() { Reap(); }
  TEndedChild(const TEndedChild &) = delete;
  TEndedChild &operator=(const TEndedChild &) = delete;

  QByteArray Pid() const { return QByteArray::number(FPid); }

private:
  char State() const {
    const QByteArray stat = ReadAll(u"/proc/%1/stat"_s.arg(FPid));
    const qsizetype end = stat.lastIndexOf(')');
    return end > 0 && end + 2 < stat.size() ? stat.at(end + 2) : 0;
  }
  void Reap() {
    if (!FReaped)
      ::waitpid(FPid, nullptr, 0);
    FReaped = true;
  }

  pid_t FPid;
  bool FReaped = false;
};

// One folder mounted twice through FUSE, as two machines mount one share: a flock taken through
// one mount is not seen through the other. Mounting needs root and bindfs, as CI has. Uncached
// mounts ask for every file's times anew; cached ones keep them for a second, as the kernel
// keeps a network file system's.
class TFuseMountPair {
public:
  explicit TFuseMountPair(bool cached = false) {
    QDir(FDir.path()).mkpath(u"share"_s);
    const QStringList options =
        cached ? QStringList() : QStringList{u"-o"_s, u"attr_timeout=0,entry_timeout=0"_s};
    for (const QString &mount : {u"one"_s, u"two"_s}) {
      QDir(FDir.path()).mkpath(mount);
      if (QProcess::execute(u"bindfs"_s, options + QStringList{FDir.filePath(u"share"_s),
                                                               FDir.filePath(mount)}) != 0)
        return;
      FMounted << FDir.filePath(mount);
    }
  }
  ~TFuseMountPair() {
    for (const QString &mount : FMounted)
      ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
  }
  TFuseMountPair(const TFuseMountPair &) = delete;
  TFuseMountPair &operator=(const TFuseMountPair &) = delete;

  bool Mounted() const { return FMounted.size() == 2; }
  // The file through one mount or the other.
  QString Path(int mount, const QString &name) const { return FMounted[mount] + u'/' + name; }
  QString Shared(const QString &name) const { return FDir.filePath(u"share/"_s + name); }

private:
  QTemporaryDir FDir;
  QStringList FMounted;
};

// Files may grow no larger than the limit in this scope, as a disk with that little room left;
// the system then refuses the write instead of ending the process.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{limit, FOld.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit &) = delete;
  TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

enum TReserve { SystemReserves, NoSpaceToReserve, NothingReserved };

enum TReader { DatabaseReader, ProjectReader, ImportReader, OptionsReader };
enum TOddFile { Fifo, Folder, Device };

// The project's database and the options file, each held as the running program holds them.
struct THeldFixture {
  QTemporaryDir Dir;
  QString Database = Dir.filePath(u"project/db.kld"_s);
  QString Options = Dir.filePath(u"config/ostrix.Options.xml"_s);
  TAppXMLFileStorage Storage;
  Platform::THeldFiles Project{[this] {
    return std::vector{Platform::THeldFile{Database, this, Platform::THeldFileKind::Database}};
  }};

  THeldFixture() {
    WriteAll(Database, "<database/>");
    QDir().mkpath(QFileInfo(Options).absolutePath());
    Storage.SetFileName(Options);
    Storage.WriteString(u"Test\\Marker"_s, u"kept"_s);
    Storage.Flush();
  }
};

// A process number that belonged to a process of this machine which is gone now.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

} // namespace

class tst_FileAccess : public QObject {
  Q_OBJECT

private slots:
  void cleanup() {
    Platform::SetUpdateToolRunner({});
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
  }

  // A write that fails at any byte, the final flush included, raises and leaves the old file as
  // it was; the change stays pending and the next save, with room again, writes it.
  void fullDiskKeepsTheOldFile_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("small database") << int(SmallDatabase);
    QTest::newRow("large database") << int(LargeDatabase);
    QTest::newRow("database written in place") << int(DatabaseInPlace);
    // Its time cannot be put back by anyone but its owner.
    QTest::newRow("another user's database written in place") << int(OthersDatabaseInPlace);
    QTest::newRow("project") << int(Project);
    QTest::newRow("options") << int(Options);
    QTest::newRow("CSV export") << int(Csv);
    QTest::newRow("desktop file") << int(Desktop);
  }
  void fullDiskKeepsTheOldFile() {
    QFETCH(int, kind);
    TSmallDisk disk;
    if (!disk.Mounted())
      QSKIP("A file system of the test's own cannot be mounted here (needs root).");
    ScriptedBoxes boxes;
    TWriterCase writer;
    writer.Setup(TWriterKind(kind), disk);
    writer.Change(u"old"_s);
    writer.Save();
    writer.Change(u"new"_s);
    const QByteArray before = ReadAll(writer.FileName);
    QVERIFY(!before.isEmpty());
    if (kind == LargeDatabase)
      QVERIFY(before.size() > 64 * 1024);
    if (kind == SmallDatabase)
      QVERIFY(before.size() < 8 * 1024);

    disk.Fill();
    try {
      writer.Save();
      QFAIL("saved on a full disk");
    } catch (const EFOpenError &e) {
      // The system's reason, not a placeholder.
      QVERIFY2(e.Message().contains(u"No space left on device"_s), qPrintable(e.Message()));
    }
    QCOMPARE(ReadAll(writer.FileName), before);

    disk.Free();
    writer.Save();
    const QByteArray after = ReadAll(writer.FileName);
    QVERIFY(after != before);
    QVERIFY(after.contains("new"));
    // Our own failed write is nobody else's change: the saves ask nothing.
    QCOMPARE(boxes.Requests.size(), size_t(0));
  }

  // The class tells the file error dialog what happened: an existing file that cannot be written
  // over, or a missing one that cannot be made. Only a folder closed to new files makes a
  // writable file be written in place; anywhere else the file is replaced whole.
  void writeErrors_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("error");
    QTest::newRow("ordinary folder") << u"ordinary"_s << QString();
    QTest::newRow("read-only file") << u"read-only"_s << u"EFOpenError"_s;
    QTest::newRow("missing folder") << u"no folder"_s << u"EFCreateError"_s;
    QTest::newRow("a folder in its place") << u"folder"_s << u"EFOpenError"_s;
    QTest::newRow("closed folder, writable file") << u"closed"_s << QString();
    QTest::newRow("closed folder, read-only file") << u"closed read-only"_s << u"EFOpenError"_s;
    QTest::newRow("closed folder, no file") << u"closed missing"_s << u"EFCreateError"_s;
  }
  void writeErrors() {
    QFETCH(QString, situation);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // An ordinary user must reach the folder of the test.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString closed = situation.startsWith(u"closed"_s) ? u"closed/"_s : QString();
    QString name = dir.filePath(closed + u"f.kld"_s);
    WriteAll(name, "old");
    if (!closed.isEmpty())
      CloseFolder(name);
    if (situation.endsWith(u"read-only"_s))
      QVERIFY(QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    if (situation == u"no folder"_s)
      name = dir.filePath(u"none/f.kld"_s);
    if (situation == u"folder"_s)
      QVERIFY(QFile::remove(name) && QDir().mkdir(name));
    if (situation == u"closed missing"_s)
      name = dir.filePath(u"closed/g.kld"_s);
    const QByteArray before = ReadAll(name);
    const ino_t inode = Inode(name);
    const QDir folder = QFileInfo(name).absoluteDir();
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QString raised;
    try {
      std::optional<TOrdinaryUser> user;
      if (!closed.isEmpty())
        user.emplace();
      XmlFile::Write(name, "new");
    } catch (const Exception &e) {
      raised = e.ClassName();
      QVERIFY2(e.Message().contains(name), qPrintable(e.Message()));
    }
    QCOMPARE(raised, error);
    QCOMPARE(ReadAll(name), error.isEmpty() ? QByteArray("new") : before);
    if (error.isEmpty())
      QCOMPARE(Inode(name) == inode, !closed.isEmpty());
    // No temporary file is left behind.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
  }

  // Written in place, the file keeps every byte when the space its new content needs cannot be
  // had: the reservation comes before its old content is touched. A disk that other programs
  // fill meanwhile is a limit below the old size, so a file cut first could not even be put
  // back. Where the file system reserves nothing, the write goes on and takes the space by
  // writing the growth first.
  void inPlaceWriteNeedsItsSpaceFirst_data() {
    QTest::addColumn<int>("reserve");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<int>("sizeLimit");
    QTest::addColumn<QString>("error");
    const QString full = u"No space left on device"_s;
    const QString tooLarge = u"File too large"_s;
    QTest::newRow("reserved, larger") << int(SystemReserves) << 20000 << 0 << QString();
    QTest::newRow("reserved, smaller") << int(SystemReserves) << 3000 << 0 << QString();
    QTest::newRow("no space to reserve") << int(NoSpaceToReserve) << 20000 << 0 << full;
    QTest::newRow("no space to reserve, smaller") << int(NoSpaceToReserve) << 3000 << 0 << full;
    QTest::newRow("disk filled by others") << int(SystemReserves) << 20000 << 6000 << tooLarge;
    QTest::newRow("nothing reserved, smaller") << int(NothingReserved) << 3000 << 0 << QString();
    QTest::newRow("nothing reserved, larger") << int(NothingReserved) << 20000 << 0 << QString();
    QTest::newRow("nothing reserved, disk filled by others")
        << int(NothingReserved) << 20000 << 6000 << tooLarge;
  }
  void inPlaceWriteNeedsItsSpaceFirst() {
    QFETCH(int, reserve);
    QFETCH(int, newSize);
    QFETCH(int, sizeLimit);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QVERIFY(QDir().mkdir(dir.filePath(u"closed"_s)));
    const QString name = dir.filePath(u"closed/f.kld"_s);
    const QByteArray before(10000, 'o');
    WriteAll(name, before);
    CloseFolder(name);
    const ino_t inode = Inode(name);
    const QByteArray content(newSize, 'n');
    if (reserve != SystemReserves)
      Platform::SetFileReserveHook(
          [reserve](int, qint64) { return reserve == NoSpaceToReserve ? ENOSPC : EOPNOTSUPP; });
    QString raised;
    try {
      TOrdinaryUser user;
      std::optional<TFileSizeLimit> limit;
      if (sizeLimit > 0)
        limit.emplace(sizeLimit);
      Platform::WriteFile(name, content);
    } catch (const EFOpenError &e) {
      raised = e.Message();
    }
    Platform::SetFileReserveHook({});
    QCOMPARE(Inode(name), inode);
    if (error.isEmpty()) {
      QVERIFY2(raised.isEmpty(), qPrintable(raised));
      QCOMPARE(ReadAll(name), content);
      return;
    }
    QVERIFY2(raised.contains(error) && !raised.contains(u"put back"_s), qPrintable(raised));
    QCOMPARE(ReadAll(name), before);
  }

  // Copies that may read the folder lock it and then the file; a copy that may not (or a network
  // file system, where a folder takes no lock) locks the file alone. Either kind keeps the other
  // out, and a file that is not there yet is not made for the lock.
  void saveLockMeetsCopiesThatLockTheFileAlone_data() {
    QTest::addColumn<bool>("folderReadable");
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("readable folder") << true << true;
    QTest::newRow("folder it cannot read") << false << true;
    QTest::newRow("readable folder, new file") << true << false;
  }
  void saveLockMeetsCopiesThatLockTheFileAlone() {
    QFETCH(bool, folderReadable);
    QFETCH(bool, fileExists);
    QTemporaryDir dir;
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = dir.filePath(u"shared"_s);
    QVERIFY(QDir().mkdir(folder));
    const QString name = folder + u"/f.kld"_s;
    if (fileExists)
      WriteAll(name, "old");
    if (::geteuid() == 0) {
      QCOMPARE(::chown(QFile::encodeName(folder).constData(), OrdinaryUser, OrdinaryUser), 0);
      if (fileExists)
        QCOMPARE(::chown(QFile::encodeName(name).constData(), OrdinaryUser, OrdinaryUser), 0);
    }
    if (!folderReadable)
      QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0300), 0);
    TShortLockWait wait;
    {
      std::optional<Platform::TSaveLock> lock;
      {
        TOrdinaryUser user;
        lock.emplace(name);
      }
      QCOMPARE(LockedByAnother(folder), folderReadable);
      QCOMPARE(QFileInfo::exists(name), fileExists);
      if (fileExists)
        QVERIFY(LockedByAnother(name));
    }
    if (!fileExists)
      return;
    // A copy holding the file alone keeps this one's save out, as long as it holds it.
    TOtherCopy other(name);
    QVERIFY(other.TryLock());
    try {
      TOrdinaryUser user;
      Platform::TSaveLock lock(name);
      QFAIL("locked while a copy that locks the file alone held it");
    } catch (const EFOpenError &e) {
      QVERIFY2(e.Message().contains(u"Another copy"_s), qPrintable(e.Message()));
    }
    other.Release();
    TOrdinaryUser user;
    Platform::TSaveLock lock(name);
  }

  // A copy that waited on the file while another copy's save replaced it holds the lock on the
  // file now under the name, not on the old one nobody reads any more.
  void saveLockFollowsTheFileReplacedMeanwhile() {
    QTemporaryDir dir;
    const QString name = dir.filePath(u"f.kld"_s);
    WriteAll(name, "old");
    TOtherCopy other(name);
    QVERIFY(other.TryLock());
    int waits = 0;
    TShortLockWait wait([&] {
      if (waits++ > 0)
        return;
      WriteAll(name + u".new"_s, "theirs");
      QCOMPARE(::rename(QFile::encodeName(name + u".new"_s).constData(),
                        QFile::encodeName(name).constData()),
               0);
      other.Release();
    });
    Platform::TSaveLock lock(name);
    QVERIFY(waits > 0);
    QCOMPARE(ReadAll(name), QByteArray("theirs"));
    QVERIFY(LockedByAnother(name));
  }

  // Where the file system refuses flock, the save holds a lock file beside the file instead,
  // and only there. A live copy's is waited for up to the time-out, which fails the save as a
  // busy flock does, however long it has held it and whatever its machine's clock says; one
  // whose holder is gone is taken over. A folder that takes no new files takes no lock file
  // either, and the save goes on as before.
  void saveLockFileWhereFlockIsRefused_data() {
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("error");
    const QString busy = u"EFOpenError"_s;
    QTest::newRow("flock works: no lock file") << 0 << u"none"_s << true << QString();
    QTest::newRow("no lock service") << ENOLCK << u"none"_s << true << QString();
    QTest::newRow("locks not supported, new file") << EOPNOTSUPP << u"none"_s << false << QString();
    QTest::newRow("left by a process that is gone") << ENOLCK << u"gone"_s << true << QString();
    QTest::newRow("left by a process that ended, not yet reaped")
        << ENOLCK << u"zombie"_s << true << QString();
    QTest::newRow("its process number taken by a later process")
        << ENOLCK << u"reused"_s << true << QString();
    QTest::newRow("first format, left by a process that is gone")
        << ENOLCK << u"gone, first format"_s << true << QString();
    QTest::newRow("held by a live copy here") << ENOLCK << u"alive"_s << true << busy;
    QTest::newRow("held by a live copy here, new file")
        << ENOLCK << u"alive"_s << false << u"EFCreateError"_s;
    QTest::newRow("held here by a copy stalled past the bound")
        << ENOLCK << u"alive, stalled"_s << true << busy;
    QTest::newRow("first format, held here long")
        << ENOLCK << u"alive, first format"_s << true << busy;
    QTest::newRow("held on another machine, refreshed")
        << ENOLCK << u"elsewhere, refreshed"_s << true << busy;
    QTest::newRow("held on another machine whose clock is 130 s behind")
        << ENOLCK << u"elsewhere, refreshed, behind"_s << true << busy;
    QTest::newRow("held on another machine whose clock is 130 s ahead")
        << ENOLCK << u"elsewhere, refreshed, ahead"_s << true << busy;
    QTest::newRow("left on another machine, unchanged for the bound")
        << ENOLCK << u"elsewhere"_s << true << QString();
    QTest::newRow("first format, left on another machine")
        << ENOLCK << u"elsewhere, first format"_s << true << QString();
    QTest::newRow("left half-made") << ENOLCK << u"empty"_s << true << QString();
    QTest::newRow("folder takes no new files") << ENOLCK << u"closed"_s << true << QString();
  }
  void saveLockFileWhereFlockIsRefused() {
    QFETCH(int, refusal);
    QFETCH(QString, holder);
    QFETCH(bool, fileExists);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QVERIFY(QDir().mkdir(dir.filePath(u"shared"_s)));
    const QString name = dir.filePath(u"shared/f.kld"_s);
    const QString lockFile = name + u".lock"_s;
    if (fileExists || holder == u"closed"_s)
      WriteAll(name, "old");
    TLockFileScene scene(refusal);
    const QByteArray ours = refusal != 0 ? OwnLockFile(dir) : QByteArray();
    if (refusal != 0)
      QVERIFY(ours.startsWith(LockFileMagic) &&
              ours.contains("\npid=" + QByteArray::number(::getpid()) + "\nstart="));
    QByteArray left;
    const auto leave = [&](const QByteArray &content) {
      WriteAll(lockFile, content);
      left = content;
    };
    std::optional<TEndedChild> child;
    if (holder.startsWith(u"gone"_s) || holder == u"zombie"_s) {
      child.emplace(holder != u"zombie"_s);
      leave(holder.endsWith(u"first format"_s) ? InFirstFormat(ours, child->Pid())
                                               : WithLine(ours, "pid", child->Pid()));
    }
    if (holder == u"reused"_s)
      leave(WithLine(ours, "start", "1"));
    if (holder.startsWith(u"alive"_s))
      leave(holder.endsWith(u"first format"_s) ? InFirstFormat(ours, QByteArray::number(::getpid()))
                                               : ours);
    if (holder == u"alive, stalled"_s || holder == u"alive, first format"_s)
      MakeOld(lockFile);
    if (holder.startsWith(u"elsewhere"_s))
      leave(holder.endsWith(u"first format"_s) ? "host=elsewhere\nboot=\nprocesses=\npid=1\n"
                                               : ElsewhereLockFile(0));
    if (holder == u"empty"_s)
      leave("");
    if (holder == u"closed"_s)
      CloseFolder(name);
    // Our clock moves on while we wait; another machine's live holder changes its lock file as
    // it goes, its times set by its own clock.
    int refreshes = 0;
    const int clockOff = holder.endsWith(u"behind"_s)  ? -130
                         : holder.endsWith(u"ahead"_s) ? 130
                                                       : 0;
    TShortLockWait wait([&] {
      scene.Now += TLockFileScene::Bound / 3;
      if (!holder.startsWith(u"elsewhere, refreshed"_s))
        return;
      leave(ElsewhereLockFile(++refreshes));
      WrittenByClockOff(lockFile, clockOff);
    });

    QString raised;
    try {
      std::optional<TOrdinaryUser> user;
      if (holder == u"closed"_s)
        user.emplace();
      Platform::TSaveLock lock(name);
      const QByteArray held = ReadAll(lockFile);
      const bool made = refusal != 0 && holder != u"closed"_s;
      QCOMPARE(QFileInfo::exists(lockFile), made);
      if (made)
        QVERIFY2(held.startsWith(LockFileMagic + "host=" + QSysInfo::machineHostName().toUtf8() +
                                 "\n") &&
                     held.contains("\npid=" + QByteArray::number(::getpid()) + "\nstart=") &&
                     held != left,
                 held.constData());
    } catch (const Exception &e) {
      raised = e.ClassName();
      QVERIFY2(e.Message().contains(u"Another copy"_s), qPrintable(e.Message()));
    }
    QCOMPARE(raised, error);
    // A live holder was waited for past the bound on our clock.
    if (!error.isEmpty())
      QVERIFY(scene.Now > TLockFileScene::Bound);
    // Removed after the save; a live copy's is left as it was.
    QCOMPARE(ReadAll(lockFile), error.isEmpty() ? QByteArray() : left);
    QCOMPARE(QFileInfo::exists(lockFile), !error.isEmpty());
    QVERIFY(!QFileInfo::exists(lockFile + u".break"_s));
  }

  // Copies that find the same stale lock file at the same moment: one takes it over, the others
  // wait for it, and no two ever hold it at once.
  void staleLockFileIsTakenOverByOneCopy_data() {
    QTest::addColumn<bool>("elsewhere");
    QTest::newRow("left by a process here that is gone") << false;
    QTest::newRow("left on another machine") << true;
  }
  void staleLockFileIsTakenOverByOneCopy() {
    QFETCH(bool, elsewhere);
    QTemporaryDir dir;
    const QString name = dir.filePath(u"f.kld"_s);
    WriteAll(name, "old");
    TLockFileScene scene;
    const TEndedChild child(true);
    const QByteArray stale =
        elsewhere ? ElsewhereLockFile(0) : WithLine(OwnLockFile(dir), "pid", child.Pid());
    Platform::SetSaveLockWaitHook([&] { scene.Now += TLockFileScene::Bound / 4; });
    std::atomic<int> holding = 0, most = 0, failures = 0;
    for (int round = 0; round < 20; ++round) {
      WriteAll(name + u".lock"_s, stale);
      std::barrier start(4);
      std::vector<std::thread> copies;
      for (int i = 0; i < 4; ++i)
        copies.emplace_back([&] {
          start.arrive_and_wait();
          try {
            Platform::TSaveLock lock(name);
            most = std::max(most.load(), ++holding);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --holding;
          } catch (...) {
            ++failures;
          }
        });
      for (std::thread &copy : copies)
        copy.join();
      QVERIFY(!QFileInfo::exists(name + u".lock"_s));
    }
    Platform::SetSaveLockWaitHook({});
    QCOMPARE(failures.load(), 0);
    QCOMPARE(most.load(), 1);
  }

  // The error log is added to, so a name that leads to a file the program holds would leave the
  // report inside it: its entry is skipped with a note, while a log of its own, also one reached
  // by a link, still grows.
  void errorLogNeverReachesAHeldFile_data() {
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("way");
    for (const QString &held : {u"database"_s, u"options"_s})
      for (const QString &way : {u"symbolic link"_s, u"hard link"_s, u".."_s})
        QTest::addRow("%s by %s", qPrintable(held), qPrintable(way)) << held << way;
    QTest::newRow("a log of its own") << QString() << u"name"_s;
    QTest::newRow("a log of its own by a link") << QString() << u"symbolic link"_s;
  }
  void errorLogNeverReachesAHeldFile() {
    QFETCH(QString, held);
    QFETCH(QString, way);
    THeldFixture fixture;
    const QString target = held == u"database"_s  ? fixture.Database
                           : held == u"options"_s ? fixture.Options
                                                  : fixture.Dir.filePath(u"kept.log"_s);
    QVERIFY(QDir().mkpath(fixture.Dir.filePath(u"Documents"_s)));
    QString logName = fixture.Dir.filePath(u"Documents/ostrix.Error.log"_s);
    if (!QFileInfo::exists(target))
      WriteAll(target, "kept\n");
    if (way == u"symbolic link"_s) {
      QVERIFY(QFile::link(target, logName));
    } else if (way == u"hard link"_s) {
      QCOMPARE(
          ::link(QFile::encodeName(target).constData(), QFile::encodeName(logName).constData()), 0);
    } else if (way == u".."_s) {
      logName = fixture.Dir.filePath(u"Documents/../"_s) +
                QDir(fixture.Dir.path()).relativeFilePath(target);
    }
    const QString written = way == u"name"_s ? logName : target;
    const QByteArray before = ReadAll(written);
    QStringList notes;
    SetLogSink([&](const QString &, const QString &, const QString &text) { notes << text; });
    {
      TSimpleExceptionLog log(logName);
      log.WriteStamp(100);
      log.Write(u"Error description: Access violation."_s);
      log.CloseLog();
    }
    SetLogSink({});
    if (held.isEmpty()) {
      QVERIFY(ReadAll(written).size() > before.size() + 100);
      QVERIFY2(notes.isEmpty(), qPrintable(notes.join(u'\n')));
      return;
    }
    QCOMPARE(ReadAll(written), before);
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().contains(u"not added to the error log"_s), qPrintable(notes.first()));
  }

  // The folder is opened once, when the writer is made: a folder swapped for a link to the
  // project's folder while the content is written cannot receive the file.
  void folderSwappedMidWriteCannotRedirectIt_data() {
    QTest::addColumn<bool>("exists");
    QTest::newRow("file replaced") << true;
    QTest::newRow("new file") << false;
  }
  void folderSwappedMidWriteCannotRedirectIt() {
    QFETCH(bool, exists);
    THeldFixture fixture;
    const QString mine = fixture.Dir.filePath(u"mine"_s);
    const QString name = mine + u"/db.kld"_s;
    if (exists)
      WriteAll(name, "old");
    else
      QVERIFY(QDir().mkpath(mine));
    const QByteArray before = ReadAll(fixture.Database);
    const QString moved = fixture.Dir.filePath(u"moved"_s);
    Platform::SetFileWriteHook([&](QFileDevice &out, const QByteArray &data) {
      if (!QFileInfo::exists(moved)) {
        QVERIFY(QDir().rename(mine, moved));
        QVERIFY(QFile::link(QFileInfo(fixture.Database).absolutePath(), mine));
      }
      out.write(data);
    });
    const auto restore = qScopeGuard([] { Platform::SetFileWriteHook({}); });
    try {
      Platform::WriteFile(name, "new");
      QCOMPARE(ReadAll(moved + u"/db.kld"_s), QByteArray("new"));
    } catch (const EFOpenError &) {
    } catch (const EFCreateError &) {
    }
    QVERIFY(QFileInfo::exists(moved));
    QCOMPARE(ReadAll(fixture.Database), before);
  }

  // A killed copy leaves its temporary file; the next write of that file removes it. Only a
  // file of our own pattern, for that very target, of a process of this machine that is gone.
  void leftTemporaryFileIsRemovedByTheNextWrite_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("removed");
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray gone = QByteArray::number(GonePid());
    const QByteArray live = QByteArray::number(::getppid());
    QTest::newRow("ours, of a gone process")
        << ".db.kld.ostrix-" + host + '-' + gone + "-0a1b2c3d.tmp" << true;
    QTest::newRow("of a live process")
        << ".db.kld.ostrix-" + host + '-' + live + "-0a1b2c3d.tmp" << false;
    QTest::newRow("of another machine")
        << ".db.kld.ostrix-elsewhere-" + gone + "-0a1b2c3d.tmp" << false;
    QTest::newRow("for another file")
        << ".db2.kld.ostrix-" + host + '-' + gone + "-0a1b2c3d.tmp" << false;
    QTest::newRow("the user's, of a similar name")
        << ".db.kld.ostrix-" + host + '-' + gone + "-notes.tmp" << false;
    QTest::newRow("another program's temporary file") << QByteArray("db.kld.Ab12Cd") << false;
    QTest::newRow("a folder of our pattern")
        << ".db.kld.ostrix-" + host + '-' + gone + "-0a1b2c3d.tmp/" << false;
  }
  void leftTemporaryFileIsRemovedByTheNextWrite() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString name = dir.filePath(u"db.kld"_s);
    WriteAll(name, "old");
    QString left = QFile::decodeName(entry);
    if (left.endsWith(u'/')) {
      left.chop(1);
      QVERIFY(QDir(dir.path()).mkdir(left));
    } else {
      WriteAll(dir.filePath(left), "left");
    }
    Platform::WriteFile(name, "new");
    QCOMPARE(ReadAll(name), QByteArray("new"));
    // Nothing of this write stays behind either.
    QStringList expected{u"db.kld"_s};
    if (!removed)
      expected << left;
    expected.sort();
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             expected);
  }

  // A copy killed while it writes leaves at most its temporary file behind (none where the
  // system makes files without a name), and the next write of the file takes it away.
  void killedWritersFileIsRemovedByTheNextWrite() {
    QTemporaryDir dir;
    const QString name = dir.filePath(u"db.kld"_s);
    WriteAll(name, "old");
    const pid_t child = ::fork();
    if (child == 0) {
      Platform::TFileWriter writer(name);
      writer.Write(QByteArray(100000, 'n'));
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    const QDir folder(dir.path());
    QVERIFY(folder.entryList(QDir::Files | QDir::Hidden).size() <= 2);
    QCOMPARE(ReadAll(name), QByteArray("old"));
    Platform::WriteFile(name, "new");
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{u"db.kld"_s});
    QCOMPARE(ReadAll(name), QByteArray("new"));
  }

  // Written in place, the old content is kept in memory to be put back: a file larger than any
  // the program writes is refused before any of it is read, and stays as it was.
  void inPlaceWriteOfAHugeFileIsRefusedAtOnce_data() {
    QTest::addColumn<qint64>("size");
    QTest::newRow("1 TB") << (qint64(1) << 40);
    QTest::newRow("just past 2 GiB") << (qint64(2) << 30) + 1;
  }
  void inPlaceWriteOfAHugeFileIsRefusedAtOnce() {
    QFETCH(qint64, size);
    QTemporaryDir dir;
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString name = dir.filePath(u"closed/f.kld"_s);
    if (!WriteSparse(name, "<?xml", size))
      QSKIP("The file system takes no file that large.");
    CloseFolder(name);
    const QDateTime modified = QFileInfo(name).lastModified();
    const qint64 peak = PeakResidentBytes();
    QString raised;
    try {
      TOrdinaryUser user;
      Platform::WriteFile(name, "new");
    } catch (const EFOpenError &e) {
      raised = e.Message();
    }
    QVERIFY2(raised.contains(u"too large"_s), qPrintable(raised));
    QVERIFY(PeakResidentBytes() - peak < 64 << 20);
    QCOMPARE(QFileInfo(name).size(), size);
    QCOMPARE(QFileInfo(name).lastModified(), modified);
  }

  // The options file is the options writer's alone: another writer that would reach it is
  // refused, by its name or by a link, and the options are still written after.
  void othersNeverWriteTheOptionsFile_data() {
    QTest::addColumn<QString>("writer");
    QTest::newRow("project saved as") << u"project"_s;
    QTest::newRow("database saved as") << u"database"_s;
    QTest::newRow("CSV export") << u"csv"_s;
    QTest::newRow("CSV export by a link") << u"csv by link"_s;
  }
  void othersNeverWriteTheOptionsFile() {
    QFETCH(QString, writer);
    THeldFixture fixture;
    TQvFiles files;
    files.Add()->SetFileName(fixture.Dir.filePath(u"other.kld"_s));
    QString target = fixture.Options;
    if (writer.endsWith(u"by link"_s)) {
      target = fixture.Dir.filePath(u"export.csv"_s);
      QVERIFY(QFile::link(fixture.Options, target));
    }
    const QByteArray before = ReadAll(fixture.Options);
    QVERIFY(before.contains("kept"));
    try {
      if (writer == u"project"_s)
        files.SaveToFile(target, false);
      else if (writer == u"database"_s)
        files.Items(0)->SaveToFile(target, false);
      else
        files.Items(0)->SaveToFileCSV(target);
      QFAIL("the options file was written over");
    } catch (const EHeldFileError &e) {
      QVERIFY2(e.Message().contains(target), qPrintable(e.Message()));
    }
    QCOMPARE(ReadAll(fixture.Options), before);
    fixture.Storage.WriteString(u"Test\\Marker"_s, u"written"_s);
    fixture.Storage.Flush();
    QVERIFY(ReadAll(fixture.Options).contains("written"));
  }

  // Only a lock file of ours is ever removed or taken over. Anything else under its name, or
  // under the name a copy breaking a stale one takes, is left as it is, and the save stops at
  // once with a message that names it, as a file that cannot be written, so it may be retried.
  void lockFileNameTakenByAnotherKindOfFile_data() {
    QTest::addColumn<QString>("odd");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("a user's file") << u"file"_s << u".lock"_s;
    QTest::newRow("a user's file, long untouched") << u"old file"_s << u".lock"_s;
    QTest::newRow("a folder") << u"folder"_s << u".lock"_s;
    QTest::newRow("a FIFO") << u"FIFO"_s << u".lock"_s;
    QTest::newRow("a dangling link") << u"dangling link"_s << u".lock"_s;
    QTest::newRow("a link to a stale lock file") << u"link"_s << u".lock"_s;
    QTest::newRow("a user's file where the break file goes") << u"file"_s << u".lock.break"_s;
  }
  void lockFileNameTakenByAnotherKindOfFile() {
    QFETCH(QString, odd);
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString name = dir.filePath(u"f.kld"_s);
    WriteAll(name, "old");
    TLockFileScene scene;
    const TEndedChild child(true);
    const QByteArray stale = WithLine(OwnLockFile(dir), "pid", child.Pid());
    const QString path = name + suffix;
    if (suffix != u".lock"_s)
      WriteAll(name + u".lock"_s, stale);
    const QByteArray encoded = QFile::encodeName(path);
    if (odd.endsWith(u"file"_s))
      WriteAll(path, "my notes\n");
    if (odd == u"old file"_s)
      MakeOld(path);
    if (odd == u"folder"_s)
      QVERIFY(QDir().mkdir(path));
    if (odd == u"FIFO"_s)
      QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
    if (odd == u"dangling link"_s)
      QCOMPARE(::symlink("nowhere", encoded.constData()), 0);
    if (odd == u"link"_s) {
      WriteAll(dir.filePath(u"elsewhere.lock"_s), stale);
      QCOMPARE(::symlink("elsewhere.lock", encoded.constData()), 0);
    }
    struct stat before {};
    QCOMPARE(::lstat(encoded.constData(), &before), 0);
    // Read past the program, never from the FIFO, which would wait for a writer.
    const auto contentNow = [&] { return S_ISREG(before.st_mode) ? ReadAll(path) : QByteArray(); };
    const QByteArray content = contentNow();
    TFifoWatchdog watchdog(path);
    int waits = 0;
    TShortLockWait wait([&] {
      ++waits;
      scene.Now += TLockFileScene::Bound;
    });
    QString raised;
    try {
      Platform::TSaveLock lock(name);
    } catch (const EFOpenError &e) {
      raised = e.Message();
    }
    QVERIFY2(raised.contains(u"(%1)"_s.arg(path)), qPrintable(raised));
    QCOMPARE(waits, 0);
    QVERIFY(!watchdog.Fired);
    struct stat after {};
    QCOMPARE(::lstat(encoded.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(contentNow(), content);
    QCOMPARE(ReadAll(dir.filePath(u"elsewhere.lock"_s)), odd == u"link"_s ? stale : QByteArray());
  }

  // A holder whose lock file another copy took over meanwhile, judging it gone, finds so before
  // it puts its new content in place, written anew or in place, and leaves the file as it was.
  // Its own refreshes keep the lock file its own.
  void lostLockFileStopsTheWrite_data() {
    QTest::addColumn<QString>("takeOver");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("still ours") << u"none"_s << false;
    QTest::newRow("still ours, written in place") << u"none"_s << true;
    QTest::newRow("removed") << u"removed"_s << false;
    QTest::newRow("another copy's in its place") << u"replaced"_s << false;
    QTest::newRow("another copy's in its place, written in place") << u"replaced"_s << true;
    QTest::newRow("the same bytes in another file") << u"copied"_s << false;
    QTest::newRow("written over") << u"written over"_s << false;
  }
  void lostLockFileStopsTheWrite() {
    QFETCH(QString, takeOver);
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString name = dir.filePath(u"shared/f.kld"_s);
    const QString lockFile = name + u".lock"_s;
    WriteAll(name, "old");
    TLockFileScene scene;
    // Ours refreshes it until it is taken over; then, as a copy that stalled, not any more.
    std::optional<Platform::TSaveLock> lock;
    lock.emplace(name);
    const QByteArray made = ReadAll(lockFile);
    QTRY_VERIFY(ReadAll(lockFile) != made);
    if (takeOver != u"none"_s) {
      lock.reset();
      Platform::SetStaleLockFileBound(3600000);
      lock.emplace(name);
    }
    const QString other = dir.filePath(u"shared/other"_s);
    const auto putInPlace = [&](const QByteArray &content) {
      WriteAll(other, content);
      QCOMPARE(
          ::rename(QFile::encodeName(other).constData(), QFile::encodeName(lockFile).constData()),
          0);
    };
    if (takeOver == u"removed"_s)
      QVERIFY(QFile::remove(lockFile));
    if (takeOver == u"replaced"_s)
      putInPlace(ElsewhereLockFile(0));
    if (takeOver == u"copied"_s)
      putInPlace(ReadAll(lockFile));
    // Longer than ours, so our next refresh cannot make it read as ours again.
    if (takeOver == u"written over"_s)
      WriteAll(lockFile, ElsewhereLockFile(0) + QByteArray(200, '#'));
    const QByteArray takenOver = ReadAll(lockFile);
    if (inPlace)
      CloseFolder(name);
    bool lost = false;
    try {
      std::optional<TOrdinaryUser> user;
      if (inPlace)
        user.emplace();
      Platform::WriteFile(name, "new");
    } catch (const ESaveLockLost &e) {
      lost = true;
      QVERIFY2(e.Message().contains(name), qPrintable(e.Message()));
    }
    QCOMPARE(lost, takeOver != u"none"_s);
    QCOMPARE(ReadAll(name), QByteArray(lost ? "old" : "new"));
    lock.reset();
    // The copy that took it over keeps its lock file; ours goes.
    QCOMPARE(ReadAll(lockFile), lost ? takenOver : QByteArray());
  }

  // A lock file the disk has no room for is not left behind half-written, and the save goes on
  // without one, as where none can be made.
  void lockFileWithoutRoomOnTheDisk() {
    QTemporaryDir dir;
    const QString name = dir.filePath(u"f.kld"_s);
    WriteAll(name, "old");
    TLockFileScene scene;
    {
      TFileSizeLimit limit(50);
      Platform::TSaveLock lock(name);
      QVERIFY(!QFileInfo::exists(name + u".lock"_s));
      Platform::WriteFile(name, "new");
    }
    QCOMPARE(ReadAll(name), QByteArray("new"));
  }

  // On network and FUSE file systems a flock may hold on one machine or one mount only: the save
  // takes the lock file as well, and meets there a copy that holds it elsewhere.
  void sharedFileSystemTakesTheLockFileAsWell_data() {
    QTest::addColumn<quint32>("type");
    QTest::addColumn<bool>("shared");
    QTest::newRow("FUSE") << quint32(0x65735546) << true;
    QTest::newRow("NFS") << quint32(0x6969) << true;
    QTest::newRow("CIFS") << quint32(0xFF534D42) << true;
    QTest::newRow("SMB2") << quint32(0xFE534D42) << true;
    QTest::newRow("9P") << quint32(0x01021997) << true;
    QTest::newRow("ext4") << quint32(0xEF53) << false;
    QTest::newRow("tmpfs") << quint32(0x01021994) << false;
  }
  void sharedFileSystemTakesTheLockFileAsWell() {
    QFETCH(quint32, type);
    QFETCH(bool, shared);
    QTemporaryDir dir;
    const QString name = dir.filePath(u"f.kld"_s);
    const QString lockFile = name + u".lock"_s;
    WriteAll(name, "old");
    TLockFileScene scene(0);
    QByteArray folder;
    Platform::SetFileSystemTypeHook([&](const QByteArray &path) {
      folder = path;
      return type;
    });
    TShortLockWait wait;
    {
      Platform::TSaveLock lock(name);
      QCOMPARE(folder, QFile::encodeName(dir.path()));
      QVERIFY(LockedByAnother(dir.path()));
      QCOMPARE(QFileInfo::exists(lockFile), shared);
      if (shared)
        QVERIFY(ReadAll(lockFile).startsWith(LockFileMagic));
    }
    QVERIFY(!QFileInfo::exists(lockFile));
    // A copy on another machine holds the lock file; our flock is free.
    WriteAll(lockFile, ElsewhereLockFile(0));
    QString raised;
    try {
      Platform::TSaveLock lock(name);
    } catch (const EFOpenError &e) {
      raised = e.Message();
    }
    Platform::SetFileSystemTypeHook({});
    QCOMPARE(raised.contains(u"Another copy"_s), shared);
  }

  // Copies saving one file through two FUSE mounts of its folder, whose flocks never meet, take
  // turns at the lock file, one at a time, and none of them fails meanwhile, also when it finds
  // a lock file the other mount's copy removes under its hands.
  void twoMountsOfOneFolderMeetAtTheLockFile() {
    TFuseMountPair mounts;
    if (!mounts.Mounted())
      QSKIP("needs root and bindfs to mount a folder through FUSE");
    WriteAll(mounts.Shared(u"f.kld"_s), "old");
    std::atomic<int> holding = 0, most = 0, failures = 0;
    std::barrier start(4);
    std::vector<std::thread> copies;
    for (int i = 0; i < 4; ++i)
      copies.emplace_back([&, name = mounts.Path(i % 2, u"f.kld"_s)] {
        start.arrive_and_wait();
        for (int round = 0; round < 100; ++round) {
          try {
            Platform::TSaveLock lock(name);
            most = std::max(most.load(), ++holding);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            --holding;
          } catch (const Exception &e) {
            qWarning("%s", qPrintable(e.Message()));
            ++failures;
          }
        }
      });
    for (std::thread &copy : copies)
      copy.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(most.load(), 1);
    QVERIFY(!QFileInfo::exists(mounts.Shared(u"f.kld.lock"_s)));
  }

  // A copy that saves through one mount finds the version another copy saved a moment earlier
  // through the other, though the mount still holds the file's old times: no change of the
  // other's is written over unasked.
  void copiesOnTwoMountsSeeEachOthersSaves() {
    TFuseMountPair mounts(true);
    if (!mounts.Mounted())
      QSKIP("needs root and bindfs to mount a folder through FUSE");
    SetLogSink([](const QString &, const QString &, const QString &) {});
    {
      TQvFiles setup;
      setup.Add()->SetFileName(mounts.Path(0, u"db.kld"_s));
      setup.SaveToFile(mounts.Path(0, u"project.klp"_s), false);
    }
    ScriptedBoxes boxes(Platform::TMsgResult::No);
    const auto add = [](TQvFiles &copy, const QString &description) {
      TQvField *event = copy.Fields()->Add();
      event->SetFileID(copy.GetItem(0)->ID());
      event->SetDescription(description);
      copy.SaveToFile(QString(), true);
    };
    for (int round = 0; round < 10; ++round) {
      TQvFiles a, b;
      a.LoadFromFile(mounts.Path(0, u"project.klp"_s));
      b.LoadFromFile(mounts.Path(1, u"project.klp"_s));
      const QString fromB = u"from B in round %1."_s.arg(round);
      add(b, fromB);
      const std::size_t asked = boxes.Requests.size();
      add(a, u"from A in round %1."_s.arg(round));
      QVERIFY2(QString::fromLatin1(ReadAll(mounts.Shared(u"db.kld"_s))).contains(fromB) ||
                   boxes.Requests.size() > asked,
               qPrintable(fromB + u" lost unasked"_s));
    }
    SetLogSink({});
  }

  // Reading a FIFO would wait for a writer and a device may never end: they and folders are
  // refused before they are opened.
  void oddFilesAreRefusedAtOnce_data() {
    QTest::addColumn<int>("reader");
    QTest::addColumn<int>("odd");
    const std::pair<const char *, TReader> readers[] = {{"database", DatabaseReader},
                                                        {"project", ProjectReader},
                                                        {"2.x import", ImportReader},
                                                        {"options", OptionsReader}};
    const std::pair<const char *, TOddFile> odds[] = {
        {"FIFO", Fifo}, {"folder", Folder}, {"device", Device}};
    for (const auto &[readerName, reader] : readers)
      for (const auto &[oddName, odd] : odds)
        QTest::addRow("%s, %s", readerName, oddName) << int(reader) << int(odd);
  }
  void oddFilesAreRefusedAtOnce() {
    QFETCH(int, reader);
    QFETCH(int, odd);
    QTemporaryDir dir;
    QString name = dir.filePath(u"odd"_s);
    if (odd == Fifo)
      QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else if (odd == Folder)
      QVERIFY(QDir().mkdir(name));
    else
      name = u"/dev/null"_s;
    TFifoWatchdog watchdog(name);
    QString raised;
    QStringList log;
    SetLogSink([&](const QString &, const QString &, const QString &text) { log << text; });
    try {
      TQvFiles files;
      TAppXMLFileStorage storage;
      switch (reader) {
      case DatabaseReader:
        files.Add()->LoadFromFile(name);
        break;
      case ProjectReader:
        files.LoadFromFile(name);
        break;
      case ImportReader:
        files.Add()->LoadFromFileVersion20(name);
        break;
      case OptionsReader:
        storage.SetFileName(name);
        storage.Reload();
        QVERIFY(!storage.ValueStored(u"CheckUpdate"_s));
        break;
      }
    } catch (const Exception &e) {
      raised = e.ClassName();
    }
    SetLogSink({});
    QVERIFY2(!watchdog.Fired, "the reader waited on the FIFO");
    // The options are read as a first run's, and the file's oddity is noted.
    if (reader == OptionsReader)
      QVERIFY(!log.isEmpty() && log.first().startsWith(u"Unusable options file"_s));
    else
      QCOMPARE(raised, u"EFOpenError"_s);
  }

  // A bounded read takes a file up to its bound, whatever part of it is left to read, and refuses
  // one beyond it, a sparse terabyte without reading it. What it holds in memory follows what the
  // file holds, not the bound.
  void boundedRead_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<bool>("read");
    const qint64 many = 200000; // a few of the reader's chunks
    QTest::newRow("empty") << qint64(0) << qint64(0) << qint64(1 << 20) << true;
    QTest::newRow("small under a large bound")
        << qint64(100) << qint64(0) << qint64(64 << 20) << true;
    QTest::newRow("at the bound") << many << qint64(0) << many << true;
    QTest::newRow("a byte beyond") << many + 1 << qint64(0) << many << false;
    QTest::newRow("the rest at the bound") << many + 10 << qint64(10) << many << true;
    QTest::newRow("a terabyte") << (qint64(1) << 40) << qint64(0) << qint64(64 << 20) << false;
  }
  void boundedRead() {
    QFETCH(qint64, size);
    QFETCH(qint64, from);
    QFETCH(qint64, bound);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString name = dir.filePath(u"file"_s);
    QByteArray content;
    for (qint64 i = 0; i < std::min(size, qint64(1) << 20); ++i)
      content += char('a' + i % 26);
    if (!WriteSparse(name, content, size))
      QSKIP("The file system takes no file this large");
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.seek(from));
    const qint64 peak = PeakResidentBytes();
    const std::optional<QByteArray> data = Platform::ReadBounded(file, bound);
    QCOMPARE_LT(PeakResidentBytes() - peak, qint64(16) << 20);
    QCOMPARE(data.has_value(), read);
    if (read) {
      QCOMPARE(*data, content.mid(from));
      QCOMPARE_LE(data->capacity(), 2 * data->size() + 64 * 1024);
    } else {
      QCOMPARE_LE(file.pos(), from + bound + 64 * 1024);
    }
  }

  // A read that fails gives nothing rather than the part before it, which written back would
  // lose the rest: the process's memory file fails its first read, at an address never mapped.
  void boundedReadThatFails() {
    QFile file(u"/proc/self/mem"_s);
    if (!file.open(QIODevice::ReadOnly))
      QSKIP("The system has no memory file to read");
    QCOMPARE(Platform::ReadBounded(file, 1 << 20), std::nullopt);
    QVERIFY(!file.errorString().isEmpty());
  }
};

QTEST_MAIN(tst_FileAccess)
#include "tst_FileAccess.moc"

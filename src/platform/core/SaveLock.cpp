#include "SaveLock.h"

#include "Errors.h"
#include "HeldFiles.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

// A save of a hundred thousand events takes well under a second; a copy that holds the lock for
// this long is stuck, and the user is better told than kept waiting.
int &TimeoutSlot() {
  static int timeout = 5000;
  return timeout;
}

// Its holder changes its lock file every few seconds; one that stays as it is for a minute was
// left by a copy that ended, or one stalled past any save (which then finds it lost).
std::atomic<int> &BoundSlot() {
  static std::atomic<int> bound = 60000;
  return bound;
}

// Where each kind of hook is kept; every kind has a function type of its own.
template <typename THook> THook &HookSlot() {
  static THook hook;
  return hook;
}

// The file a link leads to, which the writer replaces, whatever name a copy knows it by.
QString TargetOf(const QString &AFileName) {
  const QFileInfo info(AFileName);
  return info.exists() ? info.canonicalFilePath() : ResolvedFileName(AFileName);
}

int Flock(int AHandle) {
  if (const TFlockHook &hook = HookSlot<TFlockHook>())
    return hook(AHandle);
  return ::flock(AHandle, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

// The file system has no locks to give, as opposed to another copy holding one: network file
// systems without a lock service, some FUSE mounts.
bool Refused(int AError) {
  return AError == ENOLCK || AError == EOPNOTSUPP || AError == ENOSYS;
}

// File systems that other machines, or other mounts of the same folder, reach too, where a flock
// taken here may not be seen there.
bool SharedFileSystem(const QByteArray &AFolder) {
  static constexpr std::array<quint32, 13> shared = {
      0x65735546, // FUSE
      0x6969,     // NFS
      0x517B,     // SMB
      0xFF534D42, // CIFS
      0xFE534D42, // SMB2
      0x01021997, // 9P
      0x00C36400, // Ceph
      0x5346414F, // AFS
      0x6B414653, // kAFS
      0x73757245, // Coda
      0x564C,     // NCP
      0x0BD00BD0, // Lustre
      0x20030528, // OrangeFS
  };
  quint32 type = 0;
  if (const TFileSystemTypeHook &hook = HookSlot<TFileSystemTypeHook>()) {
    type = hook(AFolder);
  } else {
    struct statfs status {};
    if (::statfs(AFolder.constData(), &status) != 0)
      return false;
    type = quint32(status.f_type);
  }
  return std::find(shared.begin(), shared.end(), type) != shared.end();
}

void Wait() {
  if (const TSaveLockWaitHook &hook = HookSlot<TSaveLockWaitHook>())
    hook();
  QThread::msleep(5);
}

qint64 MonotonicMs() {
  if (const TLockClockHook &hook = HookSlot<TLockClockHook>())
    return hook();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int OpenForLock(const QByteArray &APath, int AFlags) {
  int handle;
  do
    handle = ::open(APath.constData(), AFlags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (handle < 0 && errno == EINTR);
  return handle;
}

void Close(int &AHandle) {
  if (AHandle >= 0)
    ::close(AHandle);
  AHandle = -1;
}

// Tries the lock until it is held (0), another process has held it past the deadline
// (EWOULDBLOCK) or the system refuses it (its reason).
int Take(int AHandle, const QDeadlineTimer &ADeadline) {
  for (;;) {
    const int error = Flock(AHandle);
    if (error == 0)
      return 0;
    if (error == EINTR)
      continue;
    if (error != EWOULDBLOCK || ADeadline.hasExpired())
      return error;
    Wait();
  }
}

// Locks the opened path, or leaves AHandle closed; returns as Take does.
int Lock(int &AHandle, const QByteArray &APath, int AFlags, const QDeadlineTimer &ADeadline) {
  AHandle = OpenForLock(APath, AFlags);
  const int result = AHandle < 0 ? errno : Take(AHandle, ADeadline);
  if (result != 0)
    Close(AHandle);
  return result;
}

bool IsRegularFile(const QByteArray &AName) {
  struct stat status {};
  return ::stat(AName.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool StillNamed(const QByteArray &AName, int AHandle) {
  struct stat named {};
  struct stat held {};
  return ::stat(AName.constData(), &named) == 0 && ::fstat(AHandle, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Locks the regular file the name leads to once the lock is held; returns as Take does. Opened
// for reading, which leaves no trace that the file was written; network file systems take the
// lock only on a handle open for writing and refuse the other with EBADF.
int LockFile(int &AHandle, const QByteArray &AName, const QDeadlineTimer &ADeadline) {
  for (;;) {
    if (!IsRegularFile(AName))
      return ENOENT;
    int result = Lock(AHandle, AName, O_RDONLY, ADeadline);
    if (result == EBADF)
      result = Lock(AHandle, AName, O_WRONLY, ADeadline);
    if (result != 0 || StillNamed(AName, AHandle))
      return result;
    // Another copy's save replaced the file while we waited: the lock belongs on the new one.
    Close(AHandle);
  }
}

[[noreturn]] void Raise(const QString &AFileName, const QString &AMessage) {
  if (QFileInfo::exists(AFileName))
    throw EFOpenError(AMessage);
  throw EFCreateError(AMessage);
}

[[noreturn]] void RaiseBusy(const QString &AFileName) {
  Raise(AFileName,
        QStringLiteral("Cannot write file \"%1\". Another copy of the program has been saving "
                       "files in its folder for %2 seconds; the file was left as it was.")
            .arg(AFileName)
            .arg(TimeoutSlot() / 1000.0));
}

[[noreturn]] void RaiseNotOurs(const QString &AFileName, const QByteArray &APath) {
  Raise(AFileName, QStringLiteral("Soubor (%1) nelze uložit, protože název jeho zámku (%2) již "
                                  "nese jiný soubor, který tento program nezaložil, a proto jej "
                                  "nesmí odstranit. Přejmenujte jej nebo přesuňte jinam a zkuste "
                                  "to znovu.")
                       .arg(AFileName, QFile::decodeName(APath)));
}

// --- The lock file ---

// The first line of a lock file, which no file of a user's begins with.
constexpr QByteArrayView Magic = "ostrix-save-lock 2\n";
// Any version of the format; a later one is still a lock file of ours, judged by its changes.
constexpr QByteArrayView MagicPrefix = "ostrix-save-lock ";
// The first format began with its host line.
constexpr QByteArrayView FirstFormat = "host=";

// What /proc tells of a process: its state and when it started, in clock ticks since boot.
struct TProcessStat {
  char State = 0;
  qint64 Start = -1;

  static TProcessStat Of(pid_t APid) {
    TProcessStat result;
    const QByteArray path = "/proc/" + QByteArray::number(APid) + "/stat";
    const int handle = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
      return result;
    char buffer[1024];
    const ssize_t length = ::read(handle, buffer, sizeof buffer);
    ::close(handle);
    const QByteArray text(buffer, std::max<ssize_t>(length, 0));
    // The name in parentheses may hold blanks and parentheses of its own; no field after it does.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The state is the third field, the start time the twenty-second.
    if (text.contains(')') && fields.size() > 19 && !fields[0].isEmpty()) {
      bool number = false;
      result.State = fields[0].front();
      result.Start = fields[19].toLongLong(&number);
      if (!number)
        result.Start = -1;
    }
    return result;
  }
};

qint64 OwnStart() {
  static const qint64 start = TProcessStat::Of(::getpid()).Start;
  return start;
}

// The process a lock file of this machine names has ended: gone, a zombie that never lets go,
// or a process that took its number over later and started at another time.
bool ProcessGone(pid_t APid, qint64 AStart) {
  if (::kill(APid, 0) != 0 && errno == ESRCH)
    return true;
  const TProcessStat process = TProcessStat::Of(APid);
  return process.State == 'Z' || (AStart >= 0 && process.Start >= 0 && process.Start != AStart);
}

// The machine and the process space a process id belongs to: the same host name may stand for
// two machines, and a container has process ids of its own.
QByteArray ThisMachine() {
  if (const TLockMachineHook &hook = HookSlot<TLockMachineHook>())
    return hook();
  static const QByteArray lines = [] {
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    const QByteArray bootId = boot.open(QIODevice::ReadOnly) ? boot.readAll().trimmed() : "";
    char space[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", space, sizeof(space) - 1);
    return "host=" + QSysInfo::machineHostName().toUtf8() + "\nboot=" + bootId +
           "\nprocesses=" + QByteArray(space, std::max<ssize_t>(length, 0)) + "\n";
  }();
  return lines;
}

// Who holds the lock file and since when, for the copies that find it and for people who do, up
// to the count its holder raises. Unique to one save, so a copy removes its own lock file and no
// other.
QByteArray LockFileHead() {
  static std::atomic<quint64> serial{0};
  return Magic.toByteArray() + ThisMachine() + "pid=" + QByteArray::number(::getpid()) +
         "\nstart=" + QByteArray::number(OwnStart()) +
         "\ntime=" + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1() +
         "\nserial=" + QByteArray::number(++serial) + "\nrefresh=";
}

// Of one width whatever the count, so a refresh writes over the whole old content.
QByteArray LockFileContent(const QByteArray &AHead, quint64 ACount) {
  return AHead + QByteArray::number(ACount).rightJustified(10, '0') + "\n";
}

// The value of a whole line "key=value"; a line still being written has none.
std::optional<qint64> Field(const QByteArray &AContent, QByteArrayView AKey) {
  const QByteArray text = '\n' + AContent;
  const QByteArray start = '\n' + AKey.toByteArray() + '=';
  const qsizetype at = text.indexOf(start);
  const qsizetype end = at < 0 ? -1 : text.indexOf('\n', at + start.size());
  bool number = false;
  const qint64 value =
      end < 0 ? 0 : text.mid(at + start.size(), end - at - start.size()).toLongLong(&number);
  return number ? std::optional(value) : std::nullopt;
}

// Made by a copy of the program, in any version of its format, or just being written by one.
bool InOurFormat(const QByteArray &AContent) {
  return AContent.startsWith(MagicPrefix) || AContent.startsWith(FirstFormat) ||
         Magic.startsWith(AContent) || FirstFormat.startsWith(AContent);
}

// The process that holds the lock file when it is one of this machine we can ask about.
std::optional<pid_t> HolderHere(const QByteArray &AContent) {
  const QByteArray body = AContent.startsWith(Magic) ? AContent.mid(Magic.size()) : AContent;
  if (!body.startsWith(ThisMachine()))
    return std::nullopt;
  const std::optional<qint64> pid = Field(body, "pid");
  return pid && *pid > 0 ? std::optional(pid_t(*pid)) : std::nullopt;
}

// Makes the file only where none is: 0, EEXIST, or the reason it cannot be made (a folder that
// takes no new files, a full disk). AHandle stays open on the new file.
int MakeExclusive(const QByteArray &APath, const QByteArray &AContent, int &AHandle) {
  AHandle = ::open(APath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (AHandle < 0)
    return errno;
  // Readable by every user's copy, whatever this user's mask, so they can tell it ours.
  ::fchmod(AHandle, 0644);
  errno = 0;
  const bool written =
      ::write(AHandle, AContent.constData(), size_t(AContent.size())) == ssize_t(AContent.size());
  // A write cut short sets no error: the disk had no room for the rest.
  const int error = written ? 0 : errno != 0 ? errno : ENOSPC;
  if (!written) {
    Close(AHandle);
    ::unlink(APath.constData());
  }
  return error;
}

// A lock file as found: which file it is and what it says.
struct TLockFileSeen {
  bool Found = false;
  // A regular file whose content was read, from the very file Status describes.
  bool Read = false;
  struct stat Status {};
  QByteArray Content;

  // Status and content come through one handle: a name looked up twice may lead to two files,
  // the one removed meanwhile and a new one made in its place, which may even reuse its inode
  // number. Only a regular file is opened, never following a link: a FIFO would wait for a
  // writer.
  static TLockFileSeen Of(const QByteArray &APath) {
    TLockFileSeen seen;
    seen.Found = ::lstat(APath.constData(), &seen.Status) == 0;
    if (!seen.Found || !S_ISREG(seen.Status.st_mode))
      return seen;
    const int handle = ::open(APath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (handle < 0) {
      seen.Found = errno != ENOENT && errno != ESTALE;
      return seen;
    }
    // Network and FUSE file systems fail the status or the read of a file removed meanwhile,
    // which is then gone, to be looked at again.
    if (::fstat(handle, &seen.Status) != 0) {
      seen.Found = false;
    } else if (S_ISREG(seen.Status.st_mode)) {
      char buffer[4096];
      const ssize_t length = ::read(handle, buffer, sizeof buffer);
      seen.Found = seen.Read = length >= 0;
      seen.Content = QByteArray(buffer, std::max<ssize_t>(length, 0));
    }
    ::close(handle);
    return seen;
  }

  bool SameFile(const struct stat &AOther) const {
    return Status.st_dev == AOther.st_dev && Status.st_ino == AOther.st_ino;
  }

  bool Same(const TLockFileSeen &AOther) const {
    return Read && AOther.Read && SameFile(AOther.Status) &&
           Status.st_mtim.tv_sec == AOther.Status.st_mtim.tv_sec &&
           Status.st_mtim.tv_nsec == AOther.Status.st_mtim.tv_nsec && Content == AOther.Content;
  }
};

// When this copy first saw each lock file of another machine as it is now.
struct TFirstSeen {
  TLockFileSeen Version;
  qint64 Since = 0;
};

struct TFirstSeenMap {
  std::mutex Mutex;
  std::map<QByteArray, TFirstSeen> Items;
};

TFirstSeenMap &FirstSeen() {
  static TFirstSeenMap map;
  return map;
}

// Its holder has not changed it for the bound, timed from when this copy first saw it so.
bool UnchangedForBound(const QByteArray &APath, const TLockFileSeen &ASeen) {
  TFirstSeenMap &map = FirstSeen();
  const std::lock_guard lock(map.Mutex);
  const qint64 now = MonotonicMs();
  const auto [at, added] = map.Items.try_emplace(APath, TFirstSeen{ASeen, now});
  if (!added && !at->second.Version.Same(ASeen))
    at->second = TFirstSeen{ASeen, now};
  return now - at->second.Since >= BoundSlot();
}

void ForgetFirstSeen(const QByteArray &APath) {
  TFirstSeenMap &map = FirstSeen();
  const std::lock_guard lock(map.Mutex);
  map.Items.erase(APath);
}

enum class TVerdict { Gone, NotOurs, Held, Stale };

TVerdict Judge(const QByteArray &APath, const TLockFileSeen &ASeen) {
  if (!ASeen.Found)
    return TVerdict::Gone;
  if (!ASeen.Read || !InOurFormat(ASeen.Content))
    return TVerdict::NotOurs;
  if (const std::optional<pid_t> pid = HolderHere(ASeen.Content))
    return ProcessGone(*pid, Field(ASeen.Content, "start").value_or(-1)) ? TVerdict::Stale
                                                                         : TVerdict::Held;
  return UnchangedForBound(APath, ASeen) ? TVerdict::Stale : TVerdict::Held;
}

// Removes the stale lock file, and only the very one judged stale, so of two copies that judge
// it stale at once, the later one cannot remove the first one's new lock file. Only the copy
// that makes the break file removes it, and while the break file is there, the stale file
// stays the one under the name: nobody else removes it, and nobody can make another there.
// True when it is gone.
bool Break(const QByteArray &APath, const TLockFileSeen &AStale, const QString &AFileName) {
  const QByteArray breaker = APath + ".break";
  int handle = -1;
  const int made = MakeExclusive(breaker, LockFileContent(LockFileHead(), 0), handle);
  Close(handle);
  if (made == EEXIST) {
    // A copy that ended half-way through a break of its own.
    switch (Judge(breaker, TLockFileSeen::Of(breaker))) {
    case TVerdict::NotOurs:
      RaiseNotOurs(AFileName, breaker);
    case TVerdict::Stale:
      ::unlink(breaker.constData());
      break;
    case TVerdict::Gone:
    case TVerdict::Held:
      break;
    }
    return false;
  }
  if (made != 0)
    return false;
  const bool same = TLockFileSeen::Of(APath).Same(AStale);
  const bool gone = same && ::unlink(APath.constData()) == 0;
  ::unlink(breaker.constData());
  return gone;
}

// Takes the lock file: 0 with AHandle open on it, EWOULDBLOCK when another copy held it past
// the deadline, or the reason it cannot be made. Something else under its name is raised.
int TakeLockFile(const QByteArray &APath, const QByteArray &AContent, int &AHandle,
                 const QString &AFileName, const QDeadlineTimer &ADeadline) {
  for (;;) {
    const int made = MakeExclusive(APath, AContent, AHandle);
    if (made != EEXIST) {
      ForgetFirstSeen(APath);
      return made;
    }
    const TLockFileSeen holder = TLockFileSeen::Of(APath);
    switch (Judge(APath, holder)) {
    case TVerdict::NotOurs:
      RaiseNotOurs(AFileName, APath);
    case TVerdict::Gone:
      continue;
    case TVerdict::Stale:
      if (Break(APath, holder, AFileName))
        continue;
      break;
    case TVerdict::Held:
      break;
    }
    if (ADeadline.hasExpired())
      return EWOULDBLOCK;
    Wait();
  }
}

struct THeldHere {
  QString Target;
  const THeldLockFile *LockFile;
};

// The lock files this thread holds, with the files they guard: a save writes on the thread that
// locked it.
std::vector<THeldHere> &HeldByThisThread() {
  thread_local std::vector<THeldHere> held;
  return held;
}

} // namespace

// Our lock file while we hold it, kept changing, so copies on other machines, which cannot ask
// whether our process lives, see that it does. Written through the handle it was made with: a
// copy that took it over meanwhile has a file of its own under the name, which we never touch.
class THeldLockFile {
public:
  THeldLockFile(QByteArray APath, QByteArray AHead, int AHandle)
      : FPath(std::move(APath)), FHead(std::move(AHead)), FHandle(AHandle),
        FContent(LockFileContent(FHead, 0)), FThread([this] { Refresh(); }) {}

  // Removed only while it is still ours: a copy that took it over holds its own now.
  ~THeldLockFile() {
    {
      const std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
    if (StillOurs())
      ::unlink(FPath.constData());
    Close(FHandle);
  }
  THeldLockFile(const THeldLockFile &) = delete;
  THeldLockFile &operator=(const THeldLockFile &) = delete;

  // The name still leads to the very file we made, saying what we last wrote.
  bool StillOurs() const {
    const std::lock_guard lock(FMutex);
    const TLockFileSeen seen = TLockFileSeen::Of(FPath);
    struct stat held {};
    return seen.Read && ::fstat(FHandle, &held) == 0 && seen.SameFile(held) &&
           seen.Content == FContent;
  }

  const QByteArray &Path() const { return FPath; }

private:
  void Refresh() {
    const std::chrono::milliseconds interval(std::max(BoundSlot() / 20, 1));
    std::unique_lock lock(FMutex);
    for (quint64 count = 1; !FWake.wait_for(lock, interval, [this] { return FStop; }); ++count) {
      FContent = LockFileContent(FHead, count);
      // A write that fails leaves the file unchanged, as a stalled holder's is; nothing to add.
      [[maybe_unused]] const ssize_t written =
          ::pwrite(FHandle, FContent.constData(), size_t(FContent.size()), 0);
    }
  }

  const QByteArray FPath;
  const QByteArray FHead;
  int FHandle;
  QByteArray FContent;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::thread FThread;
};

TSaveLock::TSaveLock(const QString &AFileName) : FTarget(TargetOf(AFileName)) {
  const QDeadlineTimer deadline(TimeoutSlot());
  const QByteArray folderPath = QFile::encodeName(QFileInfo(FTarget).absolutePath());
  // Always the folder first, then the file, then the lock file, so no two copies wait for each
  // other in turn.
  const int folder = Lock(FFolder, folderPath, O_RDONLY | O_DIRECTORY, deadline);
  const int file =
      folder == EWOULDBLOCK ? EWOULDBLOCK : LockFile(FFile, QFile::encodeName(AFileName), deadline);
  if (file == EWOULDBLOCK) {
    Close(FFolder);
    RaiseBusy(AFileName);
  }
  // A lock file only where no flock is held and the file system refused one, or where a flock
  // may not reach every copy: a folder or file that cannot be opened for another reason leaves
  // the save as it was before locks existed.
  const bool refused = FFolder < 0 && FFile < 0 && (Refused(folder) || Refused(file));
  if (!refused && !SharedFileSystem(folderPath))
    return;
  try {
    HoldLockFile(AFileName, deadline);
  } catch (...) {
    Close(FFile);
    Close(FFolder);
    throw;
  }
}

void TSaveLock::HoldLockFile(const QString &AFileName, const QDeadlineTimer &ADeadline) {
  const QByteArray path = QFile::encodeName(FTarget) + ".lock";
  const QByteArray head = LockFileHead();
  int handle = -1;
  const int made = TakeLockFile(path, LockFileContent(head, 0), handle, AFileName, ADeadline);
  if (made == EWOULDBLOCK)
    RaiseBusy(AFileName);
  // A folder that takes no new files: the save goes on as before locks existed.
  if (made != 0)
    return;
  FLockFile = std::make_unique<THeldLockFile>(path, head, handle);
  HeldByThisThread().push_back({FTarget, FLockFile.get()});
}

TSaveLock::~TSaveLock() {
  if (FLockFile) {
    std::vector<THeldHere> &held = HeldByThisThread();
    std::erase_if(held, [this](const THeldHere &item) { return item.LockFile == FLockFile.get(); });
    FLockFile.reset();
  }
  // Closing the only descriptors of the open folder and file drops the locks.
  Close(FFile);
  Close(FFolder);
}

void ConfirmSaveLock(const QString &AFileName) {
  const std::vector<THeldHere> &held = HeldByThisThread();
  if (held.empty())
    return;
  const QString target = TargetOf(AFileName);
  for (const THeldHere &item : held)
    if (item.Target == target && !item.LockFile->StillOurs())
      throw ESaveLockLost(
          QStringLiteral("Cannot write file \"%1\". Another copy of the program took its lock "
                         "file \"%2\" over, judging this one gone; the file was left as it was.")
              .arg(AFileName, QFile::decodeName(item.LockFile->Path())));
}

int SaveLockTimeout() {
  return TimeoutSlot();
}

void SetSaveLockTimeout(int AMilliseconds) {
  TimeoutSlot() = AMilliseconds;
}

int StaleLockFileBound() {
  return BoundSlot();
}

void SetStaleLockFileBound(int AMilliseconds) {
  BoundSlot() = AMilliseconds;
}

void SetSaveLockWaitHook(TSaveLockWaitHook AHook) {
  HookSlot<TSaveLockWaitHook>() = std::move(AHook);
}

void SetFlockHook(TFlockHook AHook) {
  HookSlot<TFlockHook>() = std::move(AHook);
}

void SetFileSystemTypeHook(TFileSystemTypeHook AHook) {
  HookSlot<TFileSystemTypeHook>() = std::move(AHook);
}

void SetLockClockHook(TLockClockHook AHook) {
  HookSlot<TLockClockHook>() = std::move(AHook);
}

void SetLockMachineHook(TLockMachineHook AHook) {
  HookSlot<TLockMachineHook>() = std::move(AHook);
}

} // namespace Platform

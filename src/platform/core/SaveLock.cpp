#include "SaveLock.h"

#include "Errors.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// A save of a hundred thousand events takes well under a second; a copy that holds the lock for
// this long is stuck, and the user is better told than kept waiting.
int &TimeoutSlot() {
  static int timeout = 5000;
  return timeout;
}

TSaveLockWaitHook &WaitHookSlot() {
  static TSaveLockWaitHook hook;
  return hook;
}

TFlockHook &FlockHookSlot() {
  static TFlockHook hook;
  return hook;
}

// The file a link leads to, which the writer replaces, whatever name a copy knows it by.
QString TargetOf(const QString &AFileName) {
  const QFileInfo info(AFileName);
  return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// The folder the writer puts the new file in.
QString FolderOf(const QString &AFileName) {
  return QFileInfo(TargetOf(AFileName)).absolutePath();
}

int Flock(int AHandle) {
  if (const TFlockHook &hook = FlockHookSlot())
    return hook(AHandle);
  return ::flock(AHandle, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

// The file system has no locks to give, as opposed to another copy holding one: network file
// systems without a lock service, some FUSE mounts.
bool Refused(int AError) {
  return AError == ENOLCK || AError == EOPNOTSUPP || AError == ENOSYS;
}

void Wait() {
  if (const TSaveLockWaitHook &hook = WaitHookSlot())
    hook();
  QThread::msleep(5);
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

// --- The lock file, where the file system refuses flock ---

// A save holds the lock for well under a second; a lock file this old was left by a copy that
// ended or hangs without removing it, here or on another machine, where we cannot tell.
constexpr qint64 StaleAfterSeconds = 120;

// The machine and the process space a process id belongs to: the same host name may stand for
// two machines, and a container has process ids of its own.
QByteArray MachineLines() {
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

// Who holds the lock file and since when, for the copies that find it and for people who do.
// Unique to one save, so a copy removes its own lock file and no other.
QByteArray LockFileContent() {
  static std::atomic<quint64> serial{0};
  return MachineLines() + "pid=" + QByteArray::number(::getpid()) +
         "\ntime=" + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1() +
         "\nserial=" + QByteArray::number(++serial) + "\n";
}

// Makes the file only where none is: 0, EEXIST, or the reason it cannot be made (a folder that
// takes no new files, a full disk).
int MakeExclusive(const QByteArray &APath, const QByteArray &AContent) {
  const int handle =
      ::open(APath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (handle < 0)
    return errno;
  const bool written =
      ::write(handle, AContent.constData(), size_t(AContent.size())) == ssize_t(AContent.size());
  const int error = written ? 0 : errno;
  ::close(handle);
  if (!written)
    ::unlink(APath.constData());
  return error;
}

// A lock file as found: which file it is and what it says.
struct TLockFileSeen {
  bool Found = false;
  // What it says was read, from the very file Status describes.
  bool Read = false;
  struct stat Status {};
  QByteArray Content;

  // Status and content come through one handle: a name looked up twice may lead to two files,
  // the one removed meanwhile and a new one made in its place, which may even reuse its inode
  // number. A file that cannot be read is known by its name alone, and judged by its age.
  static TLockFileSeen Of(const QByteArray &APath) {
    TLockFileSeen seen;
    const int handle = ::open(APath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (handle < 0) {
      seen.Found = errno != ENOENT && ::lstat(APath.constData(), &seen.Status) == 0;
      return seen;
    }
    seen.Found = ::fstat(handle, &seen.Status) == 0;
    if (seen.Found && S_ISREG(seen.Status.st_mode)) {
      char buffer[4096];
      const ssize_t length = ::read(handle, buffer, sizeof buffer);
      seen.Read = length >= 0;
      seen.Content = QByteArray(buffer, std::max<ssize_t>(length, 0));
    }
    ::close(handle);
    return seen;
  }

  bool Same(const TLockFileSeen &AOther) const {
    return Read && AOther.Read && Status.st_dev == AOther.Status.st_dev &&
           Status.st_ino == AOther.Status.st_ino &&
           Status.st_mtim.tv_sec == AOther.Status.st_mtim.tv_sec &&
           Status.st_mtim.tv_nsec == AOther.Status.st_mtim.tv_nsec && Content == AOther.Content;
  }

  // Its holder is gone: a process of this machine that no longer runs, or one that has held it
  // past any save. One that is still being written or says nothing we know is judged by age.
  bool Stale() const {
    const qsizetype at = Content.indexOf("\npid=");
    if (Content.startsWith(MachineLines()) && at >= 0) {
      const qsizetype from = at + 5;
      bool number = false;
      const pid_t pid = Content.mid(from, Content.indexOf('\n', from) - from).toInt(&number);
      if (number && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - Status.st_mtim.tv_sec > StaleAfterSeconds;
  }
};

// Removes the stale lock file, and only the very one judged stale, so of two copies that judge
// it stale at once, the later one cannot remove the first one's new lock file. Only the copy
// that makes the break file removes it, and while the break file is there, the stale file
// stays the one under the name: nobody else removes it, and nobody can make another there.
// True when it is gone.
bool Break(const QByteArray &APath, const TLockFileSeen &AStale) {
  const QByteArray breaker = APath + ".break";
  const int made = MakeExclusive(breaker, LockFileContent());
  if (made == EEXIST) {
    // A copy that ended half-way through a break of its own.
    if (const TLockFileSeen other = TLockFileSeen::Of(breaker); other.Found && other.Stale())
      ::unlink(breaker.constData());
    return false;
  }
  if (made != 0)
    return false;
  const bool same = TLockFileSeen::Of(APath).Same(AStale);
  const bool gone = same && ::unlink(APath.constData()) == 0;
  ::unlink(breaker.constData());
  return gone;
}

// Takes the lock file: 0, EWOULDBLOCK when another copy held it past the deadline, or the
// reason it cannot be made.
int TakeLockFile(const QByteArray &APath, const QByteArray &AContent,
                 const QDeadlineTimer &ADeadline) {
  for (;;) {
    const int made = MakeExclusive(APath, AContent);
    if (made != EEXIST)
      return made;
    const TLockFileSeen holder = TLockFileSeen::Of(APath);
    if (!holder.Found || (holder.Stale() && Break(APath, holder)))
      continue;
    if (ADeadline.hasExpired())
      return EWOULDBLOCK;
    Wait();
  }
}

[[noreturn]] void RaiseBusy(const QString &AFileName) {
  const QString message =
      QStringLiteral("Cannot write file \"%1\". Another copy of the program has been saving "
                     "files in its folder for %2 seconds; the file was left as it was.")
          .arg(AFileName)
          .arg(TimeoutSlot() / 1000.0);
  if (QFileInfo::exists(AFileName))
    throw EFOpenError(message);
  throw EFCreateError(message);
}

} // namespace

TSaveLock::TSaveLock(const QString &AFileName) {
  const QDeadlineTimer deadline(TimeoutSlot());
  // Always the folder first, then the file, so no two copies wait for each other in turn.
  const int folder =
      Lock(FFolder, QFile::encodeName(FolderOf(AFileName)), O_RDONLY | O_DIRECTORY, deadline);
  const int file =
      folder == EWOULDBLOCK ? EWOULDBLOCK : LockFile(FFile, QFile::encodeName(AFileName), deadline);
  // A lock file only where no flock is held and the file system refused one: a folder or file
  // that cannot be opened leaves the save as it was before locks existed.
  if (file != EWOULDBLOCK && !(FFolder < 0 && FFile < 0 && (Refused(folder) || Refused(file))))
    return;
  if (file != EWOULDBLOCK) {
    const QByteArray path = QFile::encodeName(TargetOf(AFileName)) + ".lock";
    const QByteArray content = LockFileContent();
    const int made = TakeLockFile(path, content, deadline);
    if (made == 0) {
      FLockFile = path;
      FLockFileContent = content;
    }
    if (made != EWOULDBLOCK)
      return;
  }
  Close(FFolder);
  RaiseBusy(AFileName);
}

TSaveLock::~TSaveLock() {
  // Closing the only descriptors of the open folder and file drops the locks.
  Close(FFile);
  Close(FFolder);
  // A copy that took it over, judging us gone, holds its own now.
  if (!FLockFile.isEmpty() && TLockFileSeen::Of(FLockFile).Content == FLockFileContent)
    ::unlink(FLockFile.constData());
}

int SaveLockTimeout() {
  return TimeoutSlot();
}

void SetSaveLockTimeout(int AMilliseconds) {
  TimeoutSlot() = AMilliseconds;
}

void SetSaveLockWaitHook(TSaveLockWaitHook AHook) {
  WaitHookSlot() = std::move(AHook);
}

void SetFlockHook(TFlockHook AHook) {
  FlockHookSlot() = std::move(AHook);
}

} // namespace Platform

#include "SaveLock.h"

#include "Errors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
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

// The folder the writer puts the new file in: that of the file a link leads to.
QString FolderOf(const QString &AFileName) {
  const QFileInfo info(AFileName);
  const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
  return QFileInfo(target).absolutePath();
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
    if (::flock(AHandle, LOCK_EX | LOCK_NB) == 0)
      return 0;
    const int error = errno;
    if (error == EINTR)
      continue;
    if (error != EWOULDBLOCK || ADeadline.hasExpired())
      return error;
    if (const TSaveLockWaitHook &hook = WaitHookSlot())
      hook();
    QThread::msleep(5);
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
  if (Lock(FFolder, QFile::encodeName(FolderOf(AFileName)), O_RDONLY | O_DIRECTORY, deadline) !=
          EWOULDBLOCK &&
      LockFile(FFile, QFile::encodeName(AFileName), deadline) != EWOULDBLOCK)
    return;
  Close(FFolder);
  RaiseBusy(AFileName);
}

TSaveLock::~TSaveLock() {
  // Closing the only descriptors of the open folder and file drops the locks.
  Close(FFile);
  Close(FFolder);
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

} // namespace Platform

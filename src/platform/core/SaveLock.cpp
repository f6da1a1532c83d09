#include "SaveLock.h"

#include "Errors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

namespace {

// A save of a hundred thousand events takes well under a second; a copy that holds the lock for
// this long is stuck, and the user is better told than kept waiting.
int &TimeoutSlot() {
  static int timeout = 5000;
  return timeout;
}

// The folder the writer puts the new file in: that of the file a link leads to.
QString FolderOf(const QString &AFileName) {
  const QFileInfo info(AFileName);
  const QString target = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
  return QFileInfo(target).absolutePath();
}

int OpenForLock(const QString &APath, int AFlags) {
  int handle;
  do
    handle = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | AFlags);
  while (handle < 0 && errno == EINTR);
  return handle;
}

} // namespace

TSaveLock::TSaveLock(const QString &AFileName) {
  FHandle = OpenForLock(FolderOf(AFileName), O_DIRECTORY);
  if (FHandle < 0)
    FHandle = OpenForLock(AFileName, 0);
  if (FHandle < 0)
    return;
  const QDeadlineTimer deadline(TimeoutSlot());
  for (;;) {
    if (::flock(FHandle, LOCK_EX | LOCK_NB) == 0)
      return;
    if (errno == EINTR)
      continue;
    if (errno != EWOULDBLOCK || deadline.hasExpired())
      break;
    QThread::msleep(5);
  }
  const bool busy = errno == EWOULDBLOCK;
  ::close(FHandle);
  FHandle = -1;
  if (!busy)
    return;
  const QString message =
      QStringLiteral("Cannot write file \"%1\". Another copy of the program has been saving "
                     "files in its folder for %2 seconds; the file was left as it was.")
          .arg(AFileName)
          .arg(TimeoutSlot() / 1000.0);
  if (QFileInfo::exists(AFileName))
    throw EFOpenError(message);
  throw EFCreateError(message);
}

TSaveLock::~TSaveLock() {
  // Closing the only descriptor of the open folder drops the lock.
  if (FHandle >= 0)
    ::close(FHandle);
}

int SaveLockTimeout() {
  return TimeoutSlot();
}

void SetSaveLockTimeout(int AMilliseconds) {
  TimeoutSlot() = AMilliseconds;
}

} // namespace Platform

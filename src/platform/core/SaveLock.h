#pragma once
// The lock every copy of the program holds while it checks a data file, writes it and takes the
// stamp of what it wrote. Without it a second copy's save could land between our check and our
// write, and be written over unseen, or between our write and our stamp, and be taken as ours.
//
// It is an advisory lock (flock) on the folder the file is written in, and then on the file
// itself. The folder stays while its files are replaced, needs no lock file of its own (so it
// works where new files cannot be made and the file is written in place), and the kernel drops
// the lock when the process ends, however it ends. Saves of the same folder take turns; they are
// short.
//
// The file is locked as well for the copies that cannot lock the folder: a user who may write a
// folder but not read it, and network file systems, which emulate flock with a record lock that
// only a handle opened for writing can take (a folder cannot be opened so). Such a copy locks the
// file alone and still meets every other copy there. The file is the one the name leads to once
// the lock is held: a copy that waited on a file another copy's save has since replaced drops
// that lock and locks the new file. A copy that locks the new file the moment it is renamed into
// place, before its writer has taken its stamp, finds a version it has never seen and asks, so
// the two cannot write over each other unseen. A file that does not exist yet is not made for
// the lock; its first save is guarded by the folder alone.
//
// Where the file system refuses flock itself (network file systems without a lock service, some
// FUSE mounts), the save takes a lock file beside the file instead: "<file>.lock", made only
// where none is, saying which host, process and time hold it, and removed after the save. Every
// copy there meets at it, also copies on other machines. One left by a copy that ended without
// removing it is taken over: at once when its process is gone from this machine, or once it is
// older than any save takes. Where flock works, no lock file is made.
//
// Where neither kind can be had for any reason but another copy's lock (a folder that cannot be
// opened, or that takes no new files where flock is refused), the save goes on without one, as
// it did before locks existed.
#include <QByteArray>
#include <QString>
#include <functional>

namespace Platform {

class TSaveLock {
public:
  // Waits for the lock up to the time-out. When another process holds it for longer, raises
  // EFOpenError (the file exists) or EFCreateError (it does not), so the save fails as a save
  // does that could not write, the file is left as it is and the change stays owed.
  explicit TSaveLock(const QString &AFileName);
  ~TSaveLock();
  TSaveLock(const TSaveLock &) = delete;
  TSaveLock &operator=(const TSaveLock &) = delete;

private:
  int FFolder = -1;
  int FFile = -1;
  QByteArray FLockFile;
  QByteArray FLockFileContent;
};

// How long a save waits for another copy's save of the same folder; tests shorten it.
int SaveLockTimeout();
void SetSaveLockTimeout(int AMilliseconds);

// Runs now and then while a save waits for another copy's lock, so the program can keep its
// windows painted; an empty function only waits.
using TSaveLockWaitHook = std::function<void()>;
void SetSaveLockWaitHook(TSaveLockWaitHook AHook);

// Lets tests stand in for the system's flock on an open folder or file: returns 0 when the lock
// is taken, or the reason it is not (EWOULDBLOCK while another holds it, ENOLCK where the file
// system has no locks); an empty function restores the system's.
using TFlockHook = std::function<int(int AHandle)>;
void SetFlockHook(TFlockHook AHook);

} // namespace Platform

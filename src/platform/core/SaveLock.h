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
// Where the file system refuses flock (network file systems without a lock service, some FUSE
// mounts), and besides flock on network and FUSE file systems, where a flock may hold on one
// machine or one mount only, the save takes a lock file beside the file: "<file>.lock",
// made only where none is and removed after the save. Every copy meets at it, also copies on
// other machines and other mounts. Its first line names its format; then it says which machine
// (host, boot, process space) and which process (its number and start time) holds it, and a
// count its holder raises every few seconds while it holds it.
//
// A lock file is taken over only when its holder is gone, never for its age while its holder
// lives, however long a save stalls: one of this machine when its process has ended (a process
// that took over the number since started at another time), one of another machine, whose
// processes we cannot see and whose clock we do not trust, once it has not changed for a bound
// on this copy's own monotonic clock, counted from when this copy first saw it so; so is one
// still being written (empty, or part of its first lines), which may be left so by a copy that
// ended as it made it. A holder that stalled past the bound may thus lose it: before its new
// content is put in place, every write confirms that the lock file it holds is still the very
// one it made (see ConfirmSaveLock), and raises ESaveLockLost when it is not, leaving the file as
// it was.
//
// Only a lock file in this format (or the earlier one, which began with its host line) is ever
// removed. Anything else under its name, a user's file, a folder, a FIFO or a link, is left as it
// is and stops the save with a message that names it.
//
// Where neither kind can be had for any reason but another copy's lock (a folder that cannot be
// opened, or that takes no new files where flock is refused), the save goes on without one, as
// it did before locks existed.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <memory>

namespace Platform {

class THeldLockFile;

class TSaveLock {
public:
  // Waits for the lock up to the time-out. When another process holds it for longer, raises
  // EFOpenError (the file exists) or EFCreateError (it does not), so the save fails as a save
  // does that could not write, the file is left as it is and the change stays owed. Something
  // other than a lock file under the lock file's name raises the same at once.
  explicit TSaveLock(const QString &AFileName);
  ~TSaveLock();
  TSaveLock(const TSaveLock &) = delete;
  TSaveLock &operator=(const TSaveLock &) = delete;

private:
  void HoldLockFile(const QString &AFileName, const QDeadlineTimer &ADeadline);

  QString FTarget;
  int FFolder = -1;
  int FFile = -1;
  std::unique_ptr<THeldLockFile> FLockFile;
};

// Raises ESaveLockLost when this thread holds the save lock of the file through a lock file that
// another copy has taken over since, judging us gone. Every writer calls it before it puts its
// new content in place; a file whose lock this thread does not hold through a lock file passes.
void ConfirmSaveLock(const QString &AFileName);

// How long a save waits for another copy's save of the same folder; tests shorten it.
int SaveLockTimeout();
void SetSaveLockTimeout(int AMilliseconds);

// How long another machine's lock file may stay unchanged before it counts as left behind; its
// holder changes it twenty times as often. Tests shorten it.
int StaleLockFileBound();
void SetStaleLockFileBound(int AMilliseconds);

// Runs now and then while a save waits for another copy's lock, so the program can keep its
// windows painted; an empty function only waits.
using TSaveLockWaitHook = std::function<void()>;
void SetSaveLockWaitHook(TSaveLockWaitHook AHook);

// Lets tests stand in for the system's flock on an open folder or file: returns 0 when the lock
// is taken, or the reason it is not (EWOULDBLOCK while another holds it, ENOLCK where the file
// system has no locks); an empty function restores the system's.
using TFlockHook = std::function<int(int AHandle)>;
void SetFlockHook(TFlockHook AHook);

// Lets tests stand in for the type of the file system a folder is on (statfs's f_type); an
// empty function restores the system's answer.
using TFileSystemTypeHook = std::function<quint32(const QByteArray &AFolder)>;
void SetFileSystemTypeHook(TFileSystemTypeHook AHook);

// Lets tests stand in for the monotonic clock, in milliseconds, that times another machine's
// lock file; an empty function restores the system's.
using TLockClockHook = std::function<qint64()>;
void SetLockClockHook(TLockClockHook AHook);

// Lets tests stand in for the lines that name this machine in a lock file ("host=...\nboot=...\n
// processes=...\n"), as a copy on another machine; an empty function restores this machine's.
using TLockMachineHook = std::function<QByteArray()>;
void SetLockMachineHook(TLockMachineHook AHook);

} // namespace Platform

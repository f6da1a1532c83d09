#pragma once
// The lock every copy of the program holds while it checks a data file, writes it and takes the
// stamp of what it wrote. Without it a second copy's save could land between our check and our
// write, and be written over unseen, or between our write and our stamp, and be taken as ours.
//
// It is an advisory lock (flock) on the folder the file is written in. A lock on the file itself
// would not do: the save replaces the file with a new one, so a copy waiting on the old file
// would get a lock on a file that is no longer there, and a file that does not exist yet has
// nothing to lock. The folder stays while its files are replaced, needs no lock file of its own
// (so it works where new files cannot be made and the file is written in place), and the kernel
// drops the lock when the process ends, however it ends. Saves of the same folder take turns;
// they are short.
//
// A folder that cannot be opened falls back to the file; where the file system offers no locks
// (some network file systems), the save goes on without one, as it did before locks existed.
#include <QString>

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
  int FHandle = -1;
};

// How long a save waits for another copy's save of the same folder; tests shorten it.
int SaveLockTimeout();
void SetSaveLockTimeout(int AMilliseconds);

} // namespace Platform

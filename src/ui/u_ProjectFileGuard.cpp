#include "u_ProjectFileGuard.h"

#include "HeldFiles.h"
#include "u_Files.h"

TQvFile *ProjectDatabaseOf(const TQvFiles &files, const QString &fileName) {
  for (int i = 0; i < files.Count(); ++i)
    if (Platform::SameFile(files.GetItem(i)->FileName(), fileName))
      return files.GetItem(i);
  return nullptr;
}

QString ProjectFileRefusal(const TQvFiles &files, const QString &fileName, const TQvFile *Writes) {
  const QString refusal = Platform::HeldFileRefusal(files.HeldFiles(), fileName, Writes);
  // The project may not be held yet while it opens; the files held beside it (the options file)
  // are refused all the same.
  return refusal.isEmpty() ? Platform::HeldFileRefusal(fileName, Writes) : refusal;
}

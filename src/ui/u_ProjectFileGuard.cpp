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
  return Platform::HeldFileRefusal(files.HeldFiles(), fileName, Writes);
}

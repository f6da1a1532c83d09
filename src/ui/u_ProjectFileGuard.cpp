#include "u_ProjectFileGuard.h"

#include "u_Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

const QString DatabaseInProjectText =
    QStringLiteral("Databázový soubor (%1) je již součástí projektu.");
const QString ProjectFileText =
    QStringLiteral("Soubor (%1) je souborem aktuálního projektu, a proto jej nelze použít.");

bool Stat(const QString &fileName, struct stat &buffer) {
  return !fileName.isEmpty() && ::stat(QFile::encodeName(fileName).constData(), &buffer) == 0;
}

// A file that does not exist yet has no inode: its folder, which may be reached through a link,
// is resolved instead.
QString ResolvedName(const QString &fileName) {
  const QFileInfo info(fileName);
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (folder.isEmpty())
    return QDir::cleanPath(info.absoluteFilePath());
  return QDir(folder).filePath(info.fileName());
}

} // namespace

bool SameFile(const QString &a, const QString &b) {
  struct stat sa {};
  struct stat sb {};
  const bool aExists = Stat(a, sa);
  const bool bExists = Stat(b, sb);
  if (aExists || bExists)
    return aExists && bExists && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return !a.isEmpty() && !b.isEmpty() && ResolvedName(a) == ResolvedName(b);
}

TQvFile *ProjectDatabaseOf(const TQvFiles &files, const QString &fileName) {
  for (int i = 0; i < files.Count(); ++i)
    if (SameFile(files.GetItem(i)->FileName(), fileName))
      return files.GetItem(i);
  return nullptr;
}

QString ProjectFileRefusal(const TQvFiles &files, const QString &fileName, const TQvFile *Writes) {
  if (SameFile(files.FileName(), fileName))
    return ProjectFileText.arg(fileName);
  for (int i = 0; i < files.Count(); ++i)
    if (files.GetItem(i) != Writes && SameFile(files.GetItem(i)->FileName(), fileName))
      return DatabaseInProjectText.arg(fileName);
  return QString();
}

/*
 * Finds out where the running program file lies, what it is called and which version it has, and
 * looks up the user's folders. InitAppInfo resolves the file through AppExeName, cuts the path
 * apart and stores the parts in the global App. Code that builds addresses from App needs that
 * call to come first, since its texts are empty until then.
 */
#include "u_QvFileLib.h"

#include "Errors.h"
#include "ostrix_config.h"

#include <QFileInfo>
#include <QStandardPaths>

TAppInfo App;

namespace {
void SplitAt(const QString &text, QChar separator, QString &first, QString &second) {
  const qsizetype i = text.lastIndexOf(separator);
  first = i < 0 ? QString() : text.left(i);
  second = text.mid(i + 1);
}
} // namespace

void SplitPath(const QString &APath, QString &ADir, QString &AName) {
  SplitAt(APath, QLatin1Char('/'), ADir, AName);
}

void SplitExt(const QString &AFileName, QString &AName, QString &AExt) {
  SplitAt(AFileName, QLatin1Char('.'), AName, AExt);
}

QString AppExeName() {
  static const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return path;
}

void InitAppInfo() {
  const QString exe = AppExeName();
  SplitPath(exe, App.FilePath, App.FileName);
  // A Linux program file usually has no extension: split only a name that has a dot, so the
  // name never comes out empty.
  App.FilePrefix.clear();
  if (App.FileName.contains(QLatin1Char('.'))) {
    // The name goes to a separate variable because SplitAt writes its first output before it reads
    // the text again; App.FileName as both input and output would lose the extension.
    QString name;
    SplitExt(App.FileName, name, App.FilePrefix);
    App.FileName = name;
  }
  App.Version = GetFileVersionString(exe);
}

QString GetFileVersionString(const QString &AFileName) {
  const QString canonical = QFileInfo(AFileName).canonicalFilePath();
  // A missing file has an empty canonical path, which must not match an equally empty AppExeName.
  if (canonical.isEmpty() || canonical != AppExeName())
    return QString();
  return QStringLiteral("%1.%2.%3.%4")
      .arg(OSTRIX_VERSION_MAJOR)
      .arg(OSTRIX_VERSION_MINOR)
      .arg(OSTRIX_VERSION_PATCH)
      .arg(OSTRIX_VERSION_BUILD);
}

QString GetShellFolder(const QString &AName) {
  QStandardPaths::StandardLocation location;
  if (AName == QLatin1String("AppData"))
    location = QStandardPaths::GenericConfigLocation;
  else if (AName == QLatin1String("Personal"))
    location = QStandardPaths::DocumentsLocation;
  else
    return QString();
  const QString folder = QStandardPaths::writableLocation(location);
  if (folder.isEmpty())
    throw Exception(QStringLiteral("Cannot find path in the registry."));
  return folder;
}

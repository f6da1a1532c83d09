#include "FileAccess.h"

#include "Errors.h"

#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

TFileWriteHook &WriteHookSlot() {
  static TFileWriteHook hook;
  return hook;
}

const QString NotRegularFile = QStringLiteral("It is not a regular file.");

// The system's reason for a write or flush that failed. Written in place, QSaveFile reports a
// failed flush with no reason of its own ("Unknown error") while the system's is in errno.
QString WriteFailure(const QFileDevice &AFile, int ASystemError) {
  return ASystemError != 0 ? qt_error_string(ASystemError) : AFile.errorString();
}

// Asked with the identity the writes themselves use, in the folder of the file a link leads to,
// where the temporary file would go.
bool FolderRefusesNewFiles(const QFileInfo &AFile) {
  const QByteArray folder = QFile::encodeName(QFileInfo(AFile.canonicalFilePath()).absolutePath());
  return ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0;
}

} // namespace

bool OpenRegularFile(QFile &AFile) {
  const QFileInfo info(AFile.fileName());
  if (info.exists() && !info.isFile())
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(AFile.fileName(), NotRegularFile));
  return AFile.open(QIODevice::ReadOnly);
}

bool IsMarkedReadOnly(const QString &AFileName) {
  const QFileInfo info(AFileName);
  return info.exists() && (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner));
}

TFileWriter::TFileWriter(const QString &AFileName) : FFileName(AFileName), FFile(AFileName) {
  const QFileInfo info(AFileName);
  FExisted = info.exists();
  const auto raiseOpenError = [this](const QString &reason) {
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\" for writing. %2").arg(FFileName, reason));
  };
  if (FExisted && !info.isFile())
    raiseOpenError(NotRegularFile);
  if (FExisted && IsMarkedReadOnly(AFileName))
    raiseOpenError(QStringLiteral("The file is read-only."));
  // Written in place, the file is gone the moment it is opened, so what it held is kept to be
  // put back should the new content not fit.
  if (FExisted && FolderRefusesNewFiles(info)) {
    QFile old(AFileName);
    struct stat status {};
    if (old.open(QIODevice::ReadOnly) && ::fstat(old.handle(), &status) == 0) {
      FOldContent = old.readAll();
      FOldModified = status.st_mtim;
      FInPlace = old.error() == QFileDevice::NoError;
    }
  }
  FFile.setDirectWriteFallback(FInPlace);
  if (FFile.open(QIODevice::WriteOnly))
    return;
  if (FExisted)
    raiseOpenError(FFile.errorString());
  throw EFCreateError(
      QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, FFile.errorString()));
}

TFileWriter::~TFileWriter() {
  if (!FDone)
    Discard();
}

void TFileWriter::Write(const QByteArray &AData) {
  errno = 0;
  if (const TFileWriteHook &hook = WriteHookSlot())
    hook(FFile, AData);
  else if (FFile.write(AData) != AData.size())
    Fail(WriteFailure(FFile, errno));
}

void TFileWriter::Commit() {
  // QSaveFile::commit ignores a failure of its final flush and would put the incomplete file in
  // place, so the flush is made and checked here.
  errno = 0;
  if (!FFile.flush())
    Fail(WriteFailure(FFile, errno));
  // Some file systems (network ones among them) report a lost write only when it is synced.
  if (::fsync(FFile.handle()) != 0 && errno != EINVAL)
    Fail(qt_error_string(errno));
  if (!FFile.commit())
    Fail(FFile.errorString());
  FDone = true;
}

void TFileWriter::Fail(const QString &AReason) {
  QString message = QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, AReason);
  const QString restoreFailure = Discard();
  if (!restoreFailure.isEmpty())
    message +=
        QStringLiteral(" Its old content could not be put back either: %1").arg(restoreFailure);
  if (FExisted)
    throw EFOpenError(message);
  throw EFCreateError(message);
}

QString TFileWriter::Discard() {
  FDone = true;
  if (FFile.isOpen()) {
    FFile.cancelWriting();
    FFile.commit();
  }
  if (!FInPlace)
    return QString();
  QFile file(FFileName);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly) || file.write(FOldContent) != FOldContent.size() ||
      !file.flush())
    return WriteFailure(file, errno);
  // Its time goes back too where we may set it (only the file's owner may); elsewhere the
  // saving side takes the restored file for the version it meant to write over.
  const timespec times[2] = {{0, UTIME_OMIT}, FOldModified};
  ::futimens(file.handle(), times);
  return QString();
}

void WriteFile(const QString &AFileName, const QByteArray &AData) {
  TFileWriter writer(AFileName);
  writer.Write(AData);
  writer.Commit();
}

void SetFileWriteHook(TFileWriteHook AHook) {
  WriteHookSlot() = std::move(AHook);
}

} // namespace Platform

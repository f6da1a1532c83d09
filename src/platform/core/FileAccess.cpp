#include "FileAccess.h"

#include "Errors.h"
#include "HeldFiles.h"
#include "SaveLock.h"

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

int ReserveSpace(int AHandle, qint64 ASize) {
  // A size of nothing is no range to the system; the file then needs no block at all.
  if (ASize == 0 || ::fallocate(AHandle, FALLOC_FL_KEEP_SIZE, 0, ASize) == 0)
    return 0;
  return errno == ENOSYS ? EOPNOTSUPP : errno;
}

TFileReserveHook &ReserveHookSlot() {
  static TFileReserveHook hook = ReserveSpace;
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

TFileWriter::TFileWriter(const QString &AFileName, const void *AWriter)
    : FFileName(AFileName), FFile(ResolvedFileName(AFileName)), FInPlaceFile(FFile.fileName()) {
  CheckNotHeld(AFileName, AWriter);
  const QFileInfo info(FFile.fileName());
  FExisted = info.exists();
  if (FExisted && !info.isFile())
    RaiseOpenError(NotRegularFile);
  if (FExisted && IsMarkedReadOnly(FFile.fileName()))
    RaiseOpenError(QStringLiteral("The file is read-only."));
  if (FExisted && FolderRefusesNewFiles(info)) {
    OpenInPlace();
    return;
  }
  if (FFile.open(QIODevice::WriteOnly))
    return;
  if (FExisted)
    RaiseOpenError(FFile.errorString());
  throw EFCreateError(
      QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, FFile.errorString()));
}

TFileWriter::~TFileWriter() {
  if (!FDone)
    Discard();
}

void TFileWriter::RaiseOpenError(const QString &AReason) const {
  throw EFOpenError(
      QStringLiteral("Cannot open file \"%1\" for writing. %2").arg(FFileName, AReason));
}

// Opened without cutting it: what it holds is kept to be put back should the new content fail
// half-way, and the new content is gathered, to be written once the space it needs is the file's.
void TFileWriter::OpenInPlace() {
  FInPlace = true;
  struct stat status {};
  if (!FInPlaceFile.open(QIODevice::ReadWrite | QIODevice::Unbuffered) ||
      ::fstat(FInPlaceFile.handle(), &status) != 0)
    RaiseOpenError(FInPlaceFile.errorString());
  FOldModified = status.st_mtim;
  FOldContent = FInPlaceFile.readAll();
  if (FInPlaceFile.error() != QFileDevice::NoError)
    RaiseOpenError(FInPlaceFile.errorString());
}

void TFileWriter::Write(const QByteArray &AData) {
  if (FInPlace)
    FNewContent += AData;
  else
    Transfer(FFile, AData);
}

void TFileWriter::Transfer(QFileDevice &AFile, QByteArrayView AData) {
  errno = 0;
  if (const TFileWriteHook &hook = WriteHookSlot())
    hook(AFile, AData.toByteArray());
  else if (AFile.write(AData.data(), AData.size()) != AData.size())
    Fail(WriteFailure(AFile, errno));
}

void TFileWriter::Commit() {
  // A save whose lock another copy took over meanwhile would write over that copy's version.
  ConfirmSaveLock(FFile.fileName());
  if (FInPlace) {
    CommitInPlace();
    return;
  }
  // QSaveFile::commit ignores a failure of its final flush and would put the incomplete file in
  // place, so the flush is made and checked here.
  errno = 0;
  if (!FFile.flush())
    Fail(WriteFailure(FFile, errno));
  Sync(FFile);
  if (!FFile.commit())
    Fail(FFile.errorString());
  FDone = true;
}

// The space the new content needs becomes the file's before any of the old content is touched.
// Cut first, the file would give its blocks back to a disk that other programs fill too, and its
// old content might find no room to go back. Where the file system reserves nothing, the part
// that grows the file is written first, past its old end, which takes the same space.
void TFileWriter::CommitInPlace() {
  const qsizetype oldSize = FOldContent.size();
  const QByteArrayView content(FNewContent);
  const int reserved = ReserveHookSlot()(FInPlaceFile.handle(), content.size());
  if (reserved != 0 && reserved != EOPNOTSUPP)
    Fail(qt_error_string(reserved));
  if (content.size() > oldSize) {
    FGrown = true;
    FInPlaceFile.seek(oldSize);
    Transfer(FInPlaceFile, content.sliced(oldSize));
  }
  // From here on the file needs no block it does not hold: the old content can always go back.
  FRewritten = true;
  FInPlaceFile.seek(0);
  Transfer(FInPlaceFile, content.first(std::min(oldSize, content.size())));
  if (!FInPlaceFile.resize(content.size()))
    Fail(FInPlaceFile.errorString());
  Sync(FInPlaceFile);
  FInPlaceFile.close();
  FDone = true;
}

// Some file systems (network ones among them) report a lost write only when it is synced.
void TFileWriter::Sync(const QFileDevice &AFile) {
  if (::fsync(AFile.handle()) != 0 && errno != EINVAL)
    Fail(qt_error_string(errno));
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
  if (!FGrown && !FRewritten)
    return QString();
  errno = 0;
  if (FRewritten &&
      (!FInPlaceFile.seek(0) || FInPlaceFile.write(FOldContent) != FOldContent.size()))
    return WriteFailure(FInPlaceFile, errno);
  if (!FInPlaceFile.resize(FOldContent.size()))
    return FInPlaceFile.errorString();
  // Its time goes back too where we may set it (only the file's owner may); elsewhere the
  // saving side takes the restored file for the version it meant to write over.
  const timespec times[2] = {{0, UTIME_OMIT}, FOldModified};
  ::futimens(FInPlaceFile.handle(), times);
  FInPlaceFile.close();
  return QString();
}

void WriteFile(const QString &AFileName, const QByteArray &AData, const void *AWriter) {
  TFileWriter writer(AFileName, AWriter);
  writer.Write(AData);
  writer.Commit();
}

void SetFileWriteHook(TFileWriteHook AHook) {
  WriteHookSlot() = std::move(AHook);
}

void SetFileReserveHook(TFileReserveHook AHook) {
  ReserveHookSlot() = AHook ? std::move(AHook) : ReserveSpace;
}

} // namespace Platform

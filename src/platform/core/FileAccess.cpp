#include "FileAccess.h"

#include "Errors.h"
#include "HeldFiles.h"
#include "SaveLock.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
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

// The system's reason for a write or flush that failed: a failed flush comes with no reason of
// its own ("Unknown error") while the system's is in errno.
QString WriteFailure(const QFileDevice &AFile, int ASystemError) {
  return ASystemError != 0 ? qt_error_string(ASystemError) : AFile.errorString();
}

// An existing file could not be opened for writing, or a missing one could not be made.
[[noreturn]] void RaiseOpenFailure(const QString &AFileName, bool AExisted,
                                   const QString &AReason) {
  if (AExisted)
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\" for writing. %2").arg(AFileName, AReason));
  throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, AReason));
}

// Links at the end of the name are followed: a target that is a link to a file elsewhere stays a
// link, and the file it leads to gets the new content. Its folder's links are resolved too.
QString FinalTarget(const QString &AFileName) {
  QFileInfo target(ResolvedFileName(AFileName));
  for (int depth = 0; depth < 40 && target.isSymLink(); ++depth)
    target.setFile(ResolvedFileName(target.symLinkTarget()));
  return target.filePath();
}

int OpenFolderOf(const QString &ATarget) {
  const QByteArray folder = QFile::encodeName(QFileInfo(ATarget).absolutePath());
  return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The held files are asked about the target in the folder the handle reached, by the folder's
// name as the system tells it now (the name it was opened by where the system does not tell):
// the name was resolved before the folder was opened, and a folder swapped in between is the one
// written to.
void CheckNotHeldIn(int AFolder, const QString &ATarget, const void *AWriter) {
  const QFileInfo target(ATarget);
  const QString reached =
      QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(AFolder)).symLinkTarget();
  CheckNotHeld((reached.isEmpty() ? target.absolutePath() : reached) + u'/' + target.fileName(),
               AWriter);
}

// The name is cut where the whole would not fit a folder entry: a target of a long name still
// gets a temporary file, and the same target always the same prefix.
QByteArray TemporaryPrefix(const QByteArray &AName) {
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  const QByteArray tag = ".ostrix-" + host + '-';
  // The process number and the random part with their separators and the extension.
  constexpr qsizetype Rest = 10 + 1 + 8 + 4;
  return '.' + AName.first(std::min(AName.size(), NAME_MAX - 1 - tag.size() - Rest)) + tag;
}

QByteArray TemporaryName(const QByteArray &AName) {
  return TemporaryPrefix(AName) + QByteArray::number(::getpid()) + '-' +
         QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') +
         ".tmp";
}

// The process that made a temporary file of ours for the target the prefix belongs to; 0 for a
// name that is not of that pattern.
pid_t TemporaryFileOwner(const QByteArray &AEntry, const QByteArray &APrefix) {
  static const QRegularExpression rest(QStringLiteral("^([1-9][0-9]{0,9})-[0-9a-f]{8}\\.tmp$"));
  if (!AEntry.startsWith(APrefix))
    return 0;
  const QRegularExpressionMatch match = rest.match(QString::fromLatin1(AEntry.mid(APrefix.size())));
  return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Tries fresh temporary names for the target until AMake succeeds, or fails for another reason
// than a name that is taken. Returns the name; empty on failure, with the reason in errno.
QByteArray WithFreshName(const QByteArray &ATarget,
                         const std::function<bool(const QByteArray &)> &AMake) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = TemporaryName(ATarget);
    if (AMake(name))
      return name;
    if (errno != EEXIST)
      break;
  }
  return QByteArray();
}

// The entries of the folder the handle reaches, read through a handle of their own.
void ForEachEntry(int AFolder, const std::function<void(const QByteArray &)> &AVisit) {
  const int handle = ::openat(AFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *folder = handle >= 0 ? ::fdopendir(handle) : nullptr;
  if (!folder) {
    if (handle >= 0)
      ::close(handle);
    return;
  }
  while (const dirent *entry = ::readdir(folder))
    AVisit(QByteArray(entry->d_name));
  ::closedir(folder);
}

} // namespace

TSystemHandle::~TSystemHandle() {
  if (FHandle >= 0)
    ::close(FHandle);
}

TSystemHandle &TSystemHandle::operator=(int AHandle) {
  if (FHandle >= 0)
    ::close(FHandle);
  FHandle = AHandle;
  return *this;
}

bool OpenRegularFile(QFile &AFile) {
  const QFileInfo info(AFile.fileName());
  if (info.exists() && !info.isFile())
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(AFile.fileName(), NotRegularFile));
  return AFile.open(QIODevice::ReadOnly);
}

std::optional<QByteArray> ReadBounded(QFile &AFile, qint64 AMaxBytes) {
  if (AFile.size() - AFile.pos() > AMaxBytes)
    return std::nullopt;
  // Files that grow while they are read, and those that tell no size, are held to the bound too.
  QByteArray data;
  char chunk[64 * 1024];
  qint64 n = 0;
  while ((n = AFile.read(chunk, sizeof chunk)) > 0) {
    if (data.size() + n > AMaxBytes)
      return std::nullopt;
    data.append(chunk, n);
  }
  // Part of a file is no file: written back, the rest would be lost.
  if (n < 0)
    return std::nullopt;
  return data;
}

bool IsMarkedReadOnly(const QString &AFileName) {
  const QFileInfo info(AFileName);
  return info.exists() && (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner));
}

TFileWriter::TFileWriter(const QString &AFileName, const void *AWriter) : FFileName(AFileName) {
  CheckNotHeld(AFileName, AWriter);
  OpenFolder(FinalTarget(AFileName), AWriter);
  struct stat status {};
  FExisted = ::fstatat(FFolder.Get(), FName.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (FExisted && !S_ISREG(status.st_mode))
    RaiseOpenError(NotRegularFile);
  if (FExisted && IsMarkedReadOnly(FFile.fileName()))
    RaiseOpenError(QStringLiteral("The file is read-only."));
  if (FExisted && ::faccessat(FFolder.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    OpenInPlace(AWriter);
    return;
  }
  RemoveLeftTemporaryFiles();
  OpenTemporaryFile(FExisted ? status.st_mode & 07777 : 0666);
}

TFileWriter::~TFileWriter() {
  if (!FDone)
    Discard();
}

void TFileWriter::RaiseOpenError(const QString &AReason) const {
  RaiseOpenFailure(FFileName, true, AReason);
}

void TFileWriter::RaiseCreateError(const QString &AReason) const {
  RaiseOpenFailure(FFileName, FExisted, AReason);
}

void TFileWriter::OpenFolder(const QString &ATarget, const void *AWriter) {
  FFile.SetName(ATarget);
  FName = QFile::encodeName(QFileInfo(ATarget).fileName());
  FFolder = OpenFolderOf(ATarget);
  if (FFolder.Get() < 0) {
    FExisted = QFileInfo::exists(ATarget);
    RaiseCreateError(qt_error_string(errno));
  }
  CheckNotHeldIn(FFolder.Get(), ATarget, AWriter);
}

// Opened without cutting it: what it holds is kept to be put back should the new content fail
// half-way, and the new content is gathered, to be written once the space it needs is the file's.
// Opened through the folder and never through a link, and checked again once open: the name may
// have been replaced since it was asked about.
void TFileWriter::OpenInPlace(const void *AWriter) {
  FInPlace = true;
  const int handle =
      ::openat(FFolder.Get(), FName.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0)
    RaiseOpenError(qt_error_string(errno));
  if (!FFile.open(handle, QIODevice::ReadWrite | QIODevice::Unbuffered,
                  QFileDevice::AutoCloseHandle)) {
    ::close(handle);
    RaiseOpenError(FFile.errorString());
  }
  struct stat status {};
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode))
    RaiseOpenError(NotRegularFile);
  CheckHandleNotHeld(handle, FFileName, AWriter);
  FOldModified = status.st_mtim;
  ReadOldContent(status.st_size);
}

// A database of a million events takes some 1.4 GB; nothing the program writes comes near 2 GiB,
// and a larger file is no file of ours to keep whole in memory (a sparse one may claim a
// terabyte).
constexpr qint64 MaxInPlaceContent = qint64(2) << 30;

void TFileWriter::ReadOldContent(qint64 ASize) {
  if (ASize > MaxInPlaceContent)
    RaiseOpenError(QStringLiteral("It is too large to be written in place."));
  try {
    FOldContent.resize(ASize);
  } catch (const std::bad_alloc &) {
    RaiseOpenError(QStringLiteral("There is not enough memory to keep its old content."));
  }
  const qint64 read = FFile.read(FOldContent.data(), ASize);
  if (read < 0)
    RaiseOpenError(FFile.errorString());
  FOldContent.truncate(read);
}

// Only a file of our own pattern for this very target, left by a process of this machine that is
// gone: a user's file of a similar name, or one a live copy is writing, stays.
void TFileWriter::RemoveLeftTemporaryFiles() const {
  const QByteArray prefix = TemporaryPrefix(FName);
  ForEachEntry(FFolder.Get(), [&](const QByteArray &AEntry) {
    const pid_t owner = TemporaryFileOwner(AEntry, prefix);
    struct stat status {};
    if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH &&
        ::fstatat(FFolder.Get(), AEntry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode))
      ::unlinkat(FFolder.Get(), AEntry.constData(), 0);
  });
}

// Where the system makes a file without a name, a copy killed while it writes leaves nothing
// behind: the file gets its name only right before it replaces the target. Naming it needs the
// handle's entry under /proc.
void TFileWriter::OpenTemporaryFile(mode_t AMode) {
  static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
  int handle = canName ? ::openat(FFolder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, AMode) : -1;
  FUnnamed = handle >= 0;
  if (!FUnnamed)
    FTemporaryName = WithFreshName(FName, [&](const QByteArray &AName) {
      handle = ::openat(FFolder.Get(), AName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        AMode);
      return handle >= 0;
    });
  if (handle < 0)
    RaiseCreateError(qt_error_string(errno));
  // The permissions of the file it replaces, not those the process would give a new one.
  if (FExisted)
    ::fchmod(handle, AMode);
  if (!FFile.open(handle, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(handle);
    Fail(FFile.errorString());
  }
}

void TFileWriter::NameTemporaryFile() {
  const QByteArray handle = "/proc/self/fd/" + QByteArray::number(FFile.handle());
  FTemporaryName = WithFreshName(FName, [&](const QByteArray &AName) {
    return ::linkat(AT_FDCWD, handle.constData(), FFolder.Get(), AName.constData(),
                    AT_SYMLINK_FOLLOW) == 0;
  });
  if (FTemporaryName.isEmpty())
    Fail(qt_error_string(errno));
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
  ConfirmSaveLock(FFileName);
  if (FInPlace)
    CommitInPlace();
  else
    CommitReplacing();
}

// The flush is checked before anything is renamed: a file that did not get all of its content
// must never replace the old one.
void TFileWriter::CommitReplacing() {
  errno = 0;
  if (!FFile.flush())
    Fail(WriteFailure(FFile, errno));
  Sync(FFile.handle());
  if (FUnnamed)
    NameTemporaryFile();
  FFile.close();
  if (::renameat(FFolder.Get(), FTemporaryName.constData(), FFolder.Get(), FName.constData()) != 0)
    Fail(qt_error_string(errno));
  FTemporaryName.clear();
  // Until the folder is synced, a crash may still find the old file under the name.
  Sync(FFolder.Get());
  FDone = true;
}

// The space the new content needs becomes the file's before any of the old content is touched.
// Cut first, the file would give its blocks back to a disk that other programs fill too, and its
// old content might find no room to go back. Where the file system reserves nothing, the part
// that grows the file is written first, past its old end, which takes the same space.
void TFileWriter::CommitInPlace() {
  const qsizetype oldSize = FOldContent.size();
  const QByteArrayView content(FNewContent);
  const int reserved = ReserveHookSlot()(FFile.handle(), content.size());
  if (reserved != 0 && reserved != EOPNOTSUPP)
    Fail(qt_error_string(reserved));
  if (content.size() > oldSize) {
    FGrown = true;
    FFile.seek(oldSize);
    Transfer(FFile, content.sliced(oldSize));
  }
  // From here on the file needs no block it does not hold: the old content can always go back.
  FRewritten = true;
  FFile.seek(0);
  Transfer(FFile, content.first(std::min(oldSize, content.size())));
  if (!FFile.resize(content.size()))
    Fail(FFile.errorString());
  Sync(FFile.handle());
  FFile.close();
  FDone = true;
}

// Some file systems (network ones among them) report a lost write only when it is synced.
void TFileWriter::Sync(int AHandle) {
  if (::fsync(AHandle) != 0 && errno != EINVAL)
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
  if (!FInPlace) {
    FFile.close();
    if (!FTemporaryName.isEmpty())
      ::unlinkat(FFolder.Get(), FTemporaryName.constData(), 0);
    FTemporaryName.clear();
    return QString();
  }
  return FGrown || FRewritten ? RestoreOldContent() : QString();
}

QString TFileWriter::RestoreOldContent() {
  errno = 0;
  if (FRewritten && (!FFile.seek(0) || FFile.write(FOldContent) != FOldContent.size()))
    return WriteFailure(FFile, errno);
  if (!FFile.resize(FOldContent.size()))
    return FFile.errorString();
  // Its time goes back too where we may set it (only the file's owner may); elsewhere the
  // saving side takes the restored file for the version it meant to write over.
  const timespec times[2] = {{0, UTIME_OMIT}, FOldModified};
  ::futimens(FFile.handle(), times);
  FFile.close();
  return QString();
}

void WriteFile(const QString &AFileName, const QByteArray &AData, const void *AWriter) {
  TFileWriter writer(AFileName, AWriter);
  writer.Write(AData);
  writer.Commit();
}

// Never through a link at the end of the name once it was resolved, and what was opened is
// asked about: the log is added to, so a held file it reached would keep what was written.
void OpenForAppending(QFile &AFile, const QString &AFileName, const void *AWriter) {
  CheckNotHeld(AFileName, AWriter);
  const QString target = FinalTarget(AFileName);
  const bool existed = QFileInfo::exists(target);
  const auto raise = [&](const QString &AReason) { RaiseOpenFailure(AFileName, existed, AReason); };
  const TSystemHandle folder(OpenFolderOf(target));
  if (folder.Get() < 0)
    raise(qt_error_string(errno));
  CheckNotHeldIn(folder.Get(), target, AWriter);
  const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
  // Not blocked by a FIFO put under the name, which is refused once open.
  const int handle =
      ::openat(folder.Get(), name.constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (handle < 0)
    raise(qt_error_string(errno));
  auto closeHandle = qScopeGuard([handle] { ::close(handle); });
  struct stat status {};
  if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode))
    raise(NotRegularFile);
  CheckHandleNotHeld(handle, AFileName, AWriter);
  if (!AFile.open(handle, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
    raise(AFile.errorString());
  closeHandle.dismiss();
}

void SetFileWriteHook(TFileWriteHook AHook) {
  WriteHookSlot() = std::move(AHook);
}

void SetFileReserveHook(TFileReserveHook AHook) {
  ReserveHookSlot() = AHook ? std::move(AHook) : ReserveSpace;
}

} // namespace Platform

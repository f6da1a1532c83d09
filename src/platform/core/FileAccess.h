#pragma once
// The one way in and out of the files the program keeps: databases, projects, the options file,
// CSV exports and the desktop's entries.
//
// Reading opens regular files only: a FIFO would block until some writer appears and a device
// such as /dev/zero never ends, so both are refused before they are opened.
//
// Writing goes to a temporary file beside the target, which replaces the target only once every
// byte is on disk. The buffer is flushed and checked before the replacement: a write that fails
// only at the final flush (a full disk) must never rename an empty file over the old one. The
// file is synced before it replaces the target, and its folder after. The target's folder is
// opened once, when the writer is made: the temporary file is made in it and renamed in it, so a
// folder swapped for a link meanwhile cannot send the file elsewhere. Where the system allows,
// the temporary file has no name until it replaces the target; otherwise it is named
// ".<target>.ostrix-<host>-<pid>-<random>.tmp", and one that a killed copy on this machine left
// for the same target is removed by the next write of that target.
//
// Where the folder refuses new files but the file itself may be written, the file is written in
// place: the space the new content needs is reserved first, and where it cannot be had the file
// is left as it was; a write that fails later puts the old content back (its time too, where we
// own it). The old content is kept in memory for that, so a file too large to keep is refused.
//
// A write goes where the system resolves its name (see ResolvedFileName), and never to a file
// held by the open project, the options file or one read by the running operation unless it is
// meant for that very file (see HeldFiles.h): such a write raises EHeldFileError before anything
// is touched.
//
// Failures of a write raise EFOpenError when the target existed (it could not be opened or
// written) and EFCreateError when it did not (it could not be made); both are stream errors,
// which the save commands offer to retry.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <ctime>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace Platform {

// Opens the file for reading. A path that names a FIFO, a device or a folder raises EFOpenError
// at once. Returns false, with the reason in AFile.errorString(), when the path names no file or
// a file that cannot be opened, so each reader raises its own error.
bool OpenRegularFile(QFile &AFile);

// The rest of an open file when it holds at most AMaxBytes; nothing when it holds more, or when a
// read fails (the reason in AFile.errorString()). Memory grows with what is read, never to the
// bound up front, and a file that announces more than the bound (a sparse one of a terabyte) is
// refused before a byte of it is read.
std::optional<QByteArray> ReadBounded(QFile &AFile, qint64 AMaxBytes);

// True when an existing file counts as read-only: its owner may not write it, even when the
// permissions would not stop the current user (such as root).
bool IsMarkedReadOnly(const QString &AFileName);

// A file opened on a handle: Qt forgets the name of such a file, while the write hooks and the
// error messages ask for it.
class TNamedFile : public QFile {
public:
  void SetName(const QString &AFileName) { FName = AFileName; }
  QString fileName() const override { return FName; }

private:
  QString FName;
};

// A handle of the system, closed with its owner.
class TSystemHandle {
public:
  explicit TSystemHandle(int AHandle = -1) : FHandle(AHandle) {}
  ~TSystemHandle();
  TSystemHandle(const TSystemHandle &) = delete;
  TSystemHandle &operator=(const TSystemHandle &) = delete;
  TSystemHandle &operator=(int AHandle);
  int Get() const { return FHandle; }

private:
  int FHandle;
};

// A new content of one file, written chunk by chunk.
class TFileWriter {
public:
  // AWriter is the holder the write is meant for (nullptr: none). Raises EHeldFileError for a
  // held file of another holder, EFOpenError when an existing file cannot be opened for writing
  // (marked read-only, not a regular file) and EFCreateError when a missing one cannot be made
  // (no folder, no right).
  explicit TFileWriter(const QString &AFileName, const void *AWriter = nullptr);
  // Without Commit the old file stays as it was.
  ~TFileWriter();
  TFileWriter(const TFileWriter &) = delete;
  TFileWriter &operator=(const TFileWriter &) = delete;

  void Write(const QByteArray &AData);
  // Puts the new content in place of the old file once all of it reached the disk. Raises
  // ESaveLockLost, the old file left as it was, where the lock file this thread held for the
  // save was taken over meanwhile (see ConfirmSaveLock).
  void Commit();

private:
  [[noreturn]] void RaiseOpenError(const QString &AReason) const;
  [[noreturn]] void RaiseCreateError(const QString &AReason) const;
  void OpenFolder(const QString &ATarget, const void *AWriter);
  void OpenInPlace(const void *AWriter);
  void ReadOldContent(qint64 ASize);
  void RemoveLeftTemporaryFiles() const;
  void OpenTemporaryFile(mode_t AMode);
  void NameTemporaryFile();
  void Transfer(QFileDevice &AFile, QByteArrayView AData);
  void CommitReplacing();
  void CommitInPlace();
  void Sync(int AHandle);
  [[noreturn]] void Fail(const QString &AReason);
  // Gives the new content up; written in place, the old content goes back. Returns why that
  // failed, or nothing.
  QString Discard();
  QString RestoreOldContent();

  QString FFileName;
  // The target's folder, opened once, and the target's name in it.
  TSystemHandle FFolder;
  QByteArray FName;
  QByteArray FTemporaryName;
  // Made without a name, it gets one only to replace the target.
  bool FUnnamed = false;
  TNamedFile FFile;
  bool FExisted = false;
  bool FInPlace = false;
  // Written in place: past the old end, and over the old content.
  bool FGrown = false;
  bool FRewritten = false;
  bool FDone = false;
  QByteArray FOldContent;
  QByteArray FNewContent;
  std::timespec FOldModified{};
};

// Replaces the file's content with AData, as TFileWriter does.
void WriteFile(const QString &AFileName, const QByteArray &AData, const void *AWriter = nullptr);

// Opens the file for adding to its end, made when missing. It is reached as TFileWriter reaches
// its target, and what was opened is checked again: a held file of another holder raises
// EHeldFileError also where a link to it was swapped in meanwhile. Raises EFOpenError or
// EFCreateError, as a write does, when it cannot be opened.
void OpenForAppending(QFile &AFile, const QString &AFileName, const void *AWriter = nullptr);

// Lets tests stand in for the transfer of data into the file, e.g. to stop half-way as a crash
// would; an empty function restores the plain write.
using TFileWriteHook = std::function<void(QFileDevice &AFile, const QByteArray &AData)>;
void SetFileWriteHook(TFileWriteHook AHook);

// Lets tests stand in for the reservation of a file's space before it is written in place:
// returns 0 or the system's reason (EOPNOTSUPP where the file system reserves nothing); an empty
// function restores the system's reservation.
using TFileReserveHook = std::function<int(int AHandle, qint64 ASize)>;
void SetFileReserveHook(TFileReserveHook AHook);

} // namespace Platform

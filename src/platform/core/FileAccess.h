#pragma once
// The one way in and out of the files the program keeps: databases, projects, the options file,
// CSV exports and the desktop's entries.
//
// Reading opens regular files only: a FIFO would block until some writer appears and a device
// such as /dev/zero never ends, so both are refused before they are opened.
//
// Writing goes to a temporary file beside the target, which replaces the target only once every
// byte is on disk. The buffer is flushed and checked before the replacement: a write that fails
// only at the final flush (a full disk) must never rename an empty file over the old one. Where
// the folder refuses new files but the file itself may be written, the file is written in place:
// the space the new content needs is reserved first, and where it cannot be had the file is left
// as it was; a write that fails later puts the old content back (its time too, where we own it).
//
// A write goes where the system resolves its name (see ResolvedFileName), and never to a file
// held by the open project or read by the running operation unless it is meant for that very
// file (see HeldFiles.h): such a write raises EHeldFileError before anything is touched.
//
// Failures of a write raise EFOpenError when the target existed (it could not be opened or
// written) and EFCreateError when it did not (it could not be made); both are stream errors,
// which the save commands offer to retry.
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <ctime>
#include <functional>

namespace Platform {

// Opens the file for reading. A path that names a FIFO, a device or a folder raises EFOpenError
// at once. Returns false, with the reason in AFile.errorString(), when the path names no file or
// a file that cannot be opened, so each reader raises its own error.
bool OpenRegularFile(QFile &AFile);

// True when an existing file counts as read-only: its owner may not write it, even when the
// permissions would not stop the current user (such as root).
bool IsMarkedReadOnly(const QString &AFileName);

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
  void OpenInPlace();
  void Transfer(QFileDevice &AFile, QByteArrayView AData);
  void CommitInPlace();
  void Sync(const QFileDevice &AFile);
  [[noreturn]] void Fail(const QString &AReason);
  // Gives the new content up; written in place, the old content goes back. Returns why that
  // failed, or nothing.
  QString Discard();

  QString FFileName;
  QSaveFile FFile;
  QFile FInPlaceFile;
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

#pragma once
// The files the open project holds (its project file and databases), the options file and the
// file an operation reads, which no write may reach unless it is meant for that very file: a
// project file written over a database, or a CSV over the file it was made from, loses what the
// user kept there. Every write of the program asks here (TFileWriter does), so a command that
// forgets to ask itself still cannot write over them.
//
// Names are compared as the system reaches them: a symbolic or hard link, "..", "." and a
// relative name reach the file they lead to.
#include "Errors.h"

#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

// A write that would reach a held file it is not meant for; the message names the file as given.
OSTRIX_EXCEPTION_CLASS(EHeldFileError, Exception)

namespace Platform {

enum class THeldFileKind { ProjectFile, Database, Options, Source };

struct THeldFile {
  QString FileName;
  // Whose writes are meant for the file: the project for its project file, the database for its
  // own, the options storage for the options file; nothing writes a file that is only read.
  const void *Holder = nullptr;
  THeldFileKind Kind = THeldFileKind::Database;
};

// Holds the files the list names, as the list names them whenever a write asks, for as long as
// the object lives.
class THeldFiles {
public:
  using TList = std::function<std::vector<THeldFile>()>;
  explicit THeldFiles(TList AList);
  ~THeldFiles();
  THeldFiles(const THeldFiles &) = delete;
  THeldFiles &operator=(const THeldFiles &) = delete;

private:
  TList FList;
};

// The full name as the system resolves it: relative to the current folder, its folder's links
// and ".." followed as the kernel follows them (a link's ".." leads out of the folder the link
// points at, not back to where the link is). A name in a folder that cannot be reached is only
// cleaned as text.
QString ResolvedFileName(const QString &AFileName);

// What tells a file apart: its device and inode where the name reaches a file, else the resolved
// name. Keys in a hash set sort out many names in one pass, where comparing each name with every
// other one takes time that grows with the square of their number.
struct TFileKey {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  QString Name; // only where the name reaches no file
  friend bool operator==(const TFileKey &, const TFileKey &) = default;
};
size_t qHash(const TFileKey &AKey, size_t ASeed = 0);
// A name that is empty has no key: it reaches no file, and no other name reaches it.
std::optional<TFileKey> FileKey(const QString &AFileName);

// Two names reach one file: their keys are the same.
bool SameFile(const QString &A, const QString &B);

// Why a write meant for AWriter (nullptr: for no held file) must not go to AFileName, naming the
// file as given; empty when it may. The first asks about the files held now, the second about
// the files of a list (a project's, before its files are held).
QString HeldFileRefusal(const QString &AFileName, const void *AWriter);
QString HeldFileRefusal(const std::vector<THeldFile> &AHeld, const QString &AFileName,
                        const void *AWriter);
// Raises EHeldFileError with that reason.
void CheckNotHeld(const QString &AFileName, const void *AWriter);
// The same for a file already open, by the file its handle reaches: a name swapped for a link
// between a check by name and the opening cannot lead a write onto a held file.
void CheckHandleNotHeld(int AHandle, const QString &AFileName, const void *AWriter);

} // namespace Platform

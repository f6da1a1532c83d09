/*
 * Refuses a write that would land on a file listed by some live THeldFiles object. Each object
 * registers a pointer to its list function, and every check calls the registered functions anew,
 * so it sees the files held at that moment. Names are compared through FileKey: by device and
 * inode where they reach a file, by resolved name otherwise. CheckHandleNotHeld compares an
 * already open handle instead.
 */
#include "HeldFiles.h"

#include <QDir>
#include <QFile>
#include <QHashFunctions>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace Platform {

namespace {

const QString DatabaseInProjectText =
    QStringLiteral("Databázový soubor (%1) je již součástí projektu.");
const QString ProjectFileText =
    QStringLiteral("Soubor (%1) je souborem aktuálního projektu, a proto jej nelze použít.");
const QString OptionsFileText =
    QStringLiteral("Soubor (%1) je souborem nastavení programu, a proto jej nelze použít.");
const QString SourceFileText =
    QStringLiteral("Soubor (%1) je zdrojovým souborem, a proto jej nelze použít.");

struct TRegistry {
  std::mutex Mutex;
  std::vector<const THeldFiles::TList *> Lists;
};

// Built on first use, so a THeldFiles constructed during static initialization already finds it
// ready.
TRegistry &Registry() {
  static TRegistry registry;
  return registry;
}

std::vector<THeldFile> AllHeldFiles() {
  TRegistry &registry = Registry();
  // Held while the list functions run, so no THeldFiles can go away in mid-call. The mutex is not
  // recursive: a list function must not create or destroy a THeldFiles, nor ask about held files
  // itself.
  const std::lock_guard lock(registry.Mutex);
  std::vector<THeldFile> files;
  for (const THeldFiles::TList *list : registry.Lists)
    for (THeldFile &file : (*list)())
      files.push_back(std::move(file));
  return files;
}

bool Stat(const QString &AFileName, struct stat &ABuffer) {
  return !AFileName.isEmpty() && ::stat(QFile::encodeName(AFileName).constData(), &ABuffer) == 0;
}

QString RefusalText(THeldFileKind AKind) {
  switch (AKind) {
  case THeldFileKind::ProjectFile:
    return ProjectFileText;
  case THeldFileKind::Database:
    return DatabaseInProjectText;
  case THeldFileKind::Options:
    return OptionsFileText;
  case THeldFileKind::Source:
    break;
  }
  return SourceFileText;
}

} // namespace

THeldFiles::THeldFiles(TList AList) : FList(std::move(AList)) {
  TRegistry &registry = Registry();
  const std::lock_guard lock(registry.Mutex);
  // The member's address is the registration, and the destructor erases by it; a copied or moved
  // object would break that.
  registry.Lists.push_back(&FList);
}

THeldFiles::~THeldFiles() {
  TRegistry &registry = Registry();
  const std::lock_guard lock(registry.Mutex);
  std::erase(registry.Lists, &FList);
}

// The folder's text goes to the system as it stands: cleaned as text first, "l/.." would be
// taken for "" where the kernel goes up from wherever the link l points.
QString ResolvedFileName(const QString &AFileName) {
  if (AFileName.isEmpty())
    return QString();
  const QString full =
      QDir::isAbsolutePath(AFileName) ? AFileName : QDir::currentPath() + u'/' + AFileName;
  const qsizetype slash = full.lastIndexOf(u'/');
  const QString name = full.mid(slash + 1);
  // For "/a.txt" the slash is at 0 and the text before it is empty, so the root is named outright.
  // Only the folder is resolved: a link in the last part stays as named.
  const QString folderText = slash == 0 ? QStringLiteral("/") : full.first(slash);
  char resolved[PATH_MAX];
  // A folder the system cannot reach leads nowhere either way: its text is all there is.
  if (name.isEmpty() || name == u"." || name == u".." ||
      !::realpath(QFile::encodeName(folderText).constData(), resolved))
    return QDir::cleanPath(full);
  const QString folder = QFile::decodeName(resolved);
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

size_t qHash(const TFileKey &AKey, size_t ASeed) {
  return qHashMulti(ASeed, AKey.Device, AKey.Inode, AKey.Name);
}

std::optional<TFileKey> FileKey(const QString &AFileName) {
  if (AFileName.isEmpty())
    return std::nullopt;
  struct stat info {};
  if (Stat(AFileName, info))
    return TFileKey{true, info.st_dev, info.st_ino, QString()};
  // Reached whenever stat fails, so a dangling link is keyed by its own name, not by the target it
  // lacks.
  return TFileKey{false, 0, 0, ResolvedFileName(AFileName)};
}

bool SameFile(const QString &A, const QString &B) {
  const std::optional<TFileKey> a = FileKey(A);
  // Without the test of a, two empty names would count as one file, since two empty optionals
  // compare equal.
  return a && a == FileKey(B);
}

QString HeldFileRefusal(const QString &AFileName, const void *AWriter) {
  return HeldFileRefusal(AllHeldFiles(), AFileName, AWriter);
}

QString HeldFileRefusal(const std::vector<THeldFile> &AHeld, const QString &AFileName,
                        const void *AWriter) {
  // The first match in list order picks the message. A null AWriter is exempt from nothing, not
  // even from entries whose Holder is null.
  for (const THeldFile &held : AHeld)
    if ((!AWriter || held.Holder != AWriter) && SameFile(held.FileName, AFileName))
      return RefusalText(held.Kind).arg(AFileName);
  return QString();
}

void CheckNotHeld(const QString &AFileName, const void *AWriter) {
  const QString refusal = HeldFileRefusal(AFileName, AWriter);
  if (!refusal.isEmpty())
    throw EHeldFileError(refusal);
}

void CheckHandleNotHeld(int AHandle, const QString &AFileName, const void *AWriter) {
  struct stat opened {};
  if (::fstat(AHandle, &opened) != 0)
    return;
  struct stat held {};
  // A held name that reaches no file is skipped, having no inode to match. AFileName serves only
  // the message.
  for (const THeldFile &file : AllHeldFiles())
    if ((!AWriter || file.Holder != AWriter) && Stat(file.FileName, held) &&
        held.st_dev == opened.st_dev && held.st_ino == opened.st_ino)
      throw EHeldFileError(RefusalText(file.Kind).arg(AFileName));
}

} // namespace Platform

#include "u_Files.h"

#include "Errors.h"
#include "MessageBox.h"
#include "u_CsvExport.h"
#include "u_FieldXml.h"
#include "u_Import20.h"
#include "u_Log.h"
#include "u_Parallel.h"
#include "u_Progress.h"
#include "u_XmlFile.h"
#include "u_XmlValues.h"
#include "u_XmlWriter.h"

#include "HeldFiles.h"
#include "SaveLock.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

const QString FileModule = QStringLiteral("QvFile");
const QString FilesModule = QStringLiteral("QvFiles");

QString WithFileName(const char *pattern, const QString &fileName) {
  return QString::fromUtf8(pattern).replace(QStringLiteral("%FileName%"), fileName);
}

QString ChangedFilesQuestion() {
  return QStringLiteral("Kontrola změn v souborech zjistila, že některé soubory byly změněny "
                        "některým jiným programem. Přejete si změněné verze načíst?\n\r"
                        "Zvolíte-li NE, budou soubory na disku přepsány daty z této instance "
                        "programu.");
}

// One question per check: a Yes answers it for every later changed file of the same check.
bool MayReload(bool &AutoReload, bool &result) {
  if (!AutoReload) {
    if (Platform::Confirm(ChangedFilesQuestion()))
      AutoReload = true;
    else
      result = false;
  }
  return AutoReload;
}

// A save made by the check on the timer: a write that fails is told as an error of the check.
void SaveOnCheck(const QString &module, bool &ErrorOccured, const std::function<void()> &save) {
  try {
    save();
  } catch (const EStreamError &e) {
    LogAdd(module, QStringLiteral("CheckFileChange"), e.Message());
    ErrorOccured = true;
  }
}

// A load reads on several threads and builds large temporary structures; once they are gone,
// the allocator is told to give the free memory back to the system, so the resident size of a
// program that idles in the tray is that of its data. That takes a while, and the load is done
// by then: it goes on beside whatever comes next.
class THeapReturn {
public:
  THeapReturn() = default;
  ~THeapReturn() { Parallel::ReturnFreeMemory(); }
  THeapReturn(const THeapReturn &) = delete;
  THeapReturn &operator=(const THeapReturn &) = delete;
};

qint64 Nanoseconds(const timespec &time) {
  return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

TDateTime LocalTimeOf(const TQvDiskStamp &stamp) {
  return DateTime::FromQDateTime(stamp.Modified().toLocalTime());
}

// The versions this copy last read or wrote, by file name. Loads and saves run on one thread in
// the program, but nothing stops two projects of one process from saving on two.
struct TKnownVersions {
  std::mutex Mutex;
  QHash<QString, TQvDiskStamp> Items;
};

TKnownVersions &KnownVersions() {
  static TKnownVersions versions;
  return versions;
}

QString VersionKey(const QString &fileName) {
  return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

// What one object holds of its file, noted also as this copy's last version of it.
void Remember(TQvDiskStamp &slot, const QString &fileName, const TQvDiskStamp &stamp) {
  slot = stamp;
  if (fileName.isEmpty() || !stamp.Known)
    return;
  TKnownVersions &versions = KnownVersions();
  const std::lock_guard lock(versions.Mutex);
  versions.Items.insert(VersionKey(fileName), stamp);
}

// Writes the file and takes the stamp of what was written. A write that fails is our own, not
// another program's change: the file is as it was, or put back in place under a new time, or
// cut short where even that failed. A file left as it was is still the version we know, with
// the content that vouches for it, so a later change of its mode alone (the user lifting a write
// protection) is not taken for another program's. A file our failed write touched is ours to
// write over at the next save, which then asks nothing; so is a version the user chose to write
// over. A save whose lock another copy took over never touched the file.
void WriteAndStamp(const QString &fileName, TQvDiskStamp &ours, const TQvDiskStamp &found,
                   bool foundIsOurs, const std::function<quint64()> &write) {
  quint64 digest = 0;
  try {
    digest = write();
  } catch (const ESaveLockLost &) {
    throw;
  } catch (...) {
    const TQvDiskStamp now = TQvDiskStamp::Of(fileName);
    if (found.Known && !(foundIsOurs && now.Same(found)))
      Remember(ours, fileName, now);
    throw;
  }
  TQvDiskStamp written = TQvDiskStamp::Of(fileName);
  written.Digest = digest;
  Remember(ours, fileName, written);
}

// The stamp alone cannot tell ours from a write that kept every field of it; where we hold the
// content it stands for, that tells.
bool NeedsContent(const TQvDiskStamp &ours) {
  return ours.Racy() && ours.Digest;
}

// The file holds the content we read or wrote, though its stamp moved (its mode, owner, links or
// attributes changed, or a copy of the same bytes took its place with our write time) or may have
// been kept by a write within the same second or tick. Only a file of our size and write time is
// read to tell.
bool SameContent(const QString &fileName, const TQvDiskStamp &ours, const TQvDiskStamp &now) {
  return ours.Known && ours.Digest && now.Known && now.Size == ours.Size &&
         now.ModifiedNs == ours.ModifiedNs && XmlFile::DigestOf(fileName) == ours.Digest;
}

// Whether another program changed the file since ours. A stamp found over the same content
// becomes ours, so the next check reads nothing: it was taken before the content was read, so
// once it lies past the file system's granularity, no later write can keep it whole.
bool ChangedOnDisk(const QString &fileName, TQvDiskStamp &ours, TQvDiskStamp now,
                   TDateTime lastLoaded) {
  if (!now.ChangedSince(ours, lastLoaded) && !NeedsContent(ours))
    return false;
  if (!SameContent(fileName, ours, now))
    return true;
  now.Digest = ours.Digest;
  Remember(ours, fileName, now);
  return false;
}

// Whether the file found is the version accepted: a file we hold no version of (one this copy
// never read) or that is gone counts as such.
bool FoundAccepted(const QString &fileName, const TQvDiskStamp &accepted,
                   const TQvDiskStamp &found) {
  return !accepted.Known || !found.Known || (found.Same(accepted) && !NeedsContent(accepted)) ||
         SameContent(fileName, accepted, found);
}

// Merges our changes onto another program's version of the file in memory; false, with nothing
// changed, when their version cannot be read. Sets the digest of the content merged.
using TMergeTheirs = std::function<bool(std::optional<quint64> &digest)>;

// Their version, merged with ours, is the version we hold from now on.
bool MergedTheirs(const QString &fileName, TQvDiskStamp &ours, TQvDiskStamp found,
                  const TMergeTheirs &merge) {
  if (!merge || !merge(found.Digest))
    return false;
  Remember(ours, fileName, found);
  return true;
}

// How often a save goes round when other copies keep taking its lock over.
constexpr int MaxLockRounds = 8;

// Checks, writes and stamps under the lock every copy of the program takes, so another copy's
// save can land neither between our check and our write (and be written over unseen) nor
// between our write and our stamp (and be taken for ours). ours is the version this object last
// read or wrote. When another program wrote the file since, merge puts our changes onto their
// version and the result is written, under the same lock. Without a merge, or when theirs cannot
// be read, the user chooses, with the question the check on the timer asks: Yes returns false
// and writes nothing (the caller loads their version), No writes ours over theirs. A save whose
// lock another copy took over meanwhile goes round again and meets that copy's write like any
// other.
bool SaveUnderLock(const QString &fileName, TQvDiskStamp &ours,
                   const std::function<quint64()> &write, const TMergeTheirs &merge = {}) {
  TQvDiskStamp accepted = ours;
  bool overwrite = false;
  for (int round = 1;; ++round) {
    TQvDiskStamp found;
    {
      const Platform::TSaveLock lock(fileName);
      found = TQvDiskStamp::Of(fileName);
      bool writable = FoundAccepted(fileName, accepted, found);
      if (!writable && MergedTheirs(fileName, ours, found, merge)) {
        writable = true;
        overwrite = false;
      }
      if (writable) {
        try {
          WriteAndStamp(fileName, ours, accepted.Known ? found : TQvDiskStamp(), !overwrite, write);
          return true;
        } catch (const ESaveLockLost &) {
          if (round == MaxLockRounds)
            throw;
          accepted = ours;
          overwrite = false;
          continue;
        }
      }
    }
    // Asked with the lock given back: no other copy's save waits for the user's answer.
    if (Platform::Confirm(ChangedFilesQuestion()))
      return false;
    // Theirs is to be written over, unless it changes again before we hold the lock.
    accepted = found;
    overwrite = true;
  }
}

const QString DroppedText = QStringLiteral(
    "Changed by another program since it was last read or written here; the changes made here "
    "are dropped and the file is loaded again");
const QString MergedText = QStringLiteral(
    "Changed by another program since it was last read or written here; the changes made here "
    "are applied onto its version");
const QString UnreadableText =
    QStringLiteral("Changed by another program, and its version cannot be read: ");

QString FirstFolder(const QString &path) {
  return path.section(QLatin1Char('/'), 1, 1);
}

TDiskStampHook &DiskStampHookSlot() {
  static TDiskStampHook hook;
  return hook;
}

constexpr qint64 NsPerSecond = 1000000000;

// How long a write after the file's last change may leave its times as they are. Times in whole
// seconds come from a file system that keeps no more (ext4 with small inodes, ext3, many network
// file systems), or from FAT, which keeps write times in two-second steps. Finer times still
// come from the kernel's coarse clock, which moves in ticks of a few milliseconds; twice a tick,
// and no less than a margin for a clock that catches up late after an idle spell.
qint64 GranularityNs(qint64 changedNs) {
  if (changedNs % NsPerSecond == 0)
    return 2 * NsPerSecond;
  static const qint64 tick = [] {
    timespec resolution{};
    return ::clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0 ? Nanoseconds(resolution)
                                                                   : qint64(0);
  }();
  return std::max<qint64>(20000000, 2 * tick);
}

} // namespace

void SetDiskStampHook(TDiskStampHook AHook) {
  DiskStampHookSlot() = std::move(AHook);
}

TQvDiskStamp TQvDiskStamp::Of(const QString &fileName) {
  TQvDiskStamp stamp;
  timespec taken{};
  ::clock_gettime(CLOCK_REALTIME, &taken);
  // Asked of the file system itself, past what a network or FUSE mount kept of the file: a copy
  // on another machine or mount may have written it since.
  struct statx info {};
  if (fileName.isEmpty() ||
      ::statx(AT_FDCWD, QFile::encodeName(fileName).constData(), AT_STATX_FORCE_SYNC,
              STATX_BASIC_STATS, &info) != 0 ||
      !S_ISREG(info.stx_mode))
    return stamp;
  stamp.Known = true;
  stamp.Device = makedev(info.stx_dev_major, info.stx_dev_minor);
  stamp.Inode = info.stx_ino;
  stamp.Size = qint64(info.stx_size);
  stamp.ModifiedNs = Nanoseconds({info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec});
  stamp.ChangedNs = Nanoseconds({info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec});
  stamp.TakenNs = Nanoseconds(taken);
  if (const TDiskStampHook &hook = DiskStampHookSlot())
    hook(stamp);
  return stamp;
}

QDateTime TQvDiskStamp::Modified() const {
  // Rounded down also before 1970, so a time never lies later than the file's.
  const qint64 msecs = ModifiedNs / 1000000 - (ModifiedNs % 1000000 < 0 ? 1 : 0);
  return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

bool TQvDiskStamp::Same(const TQvDiskStamp &other) const {
  return Known == other.Known && Device == other.Device && Inode == other.Inode &&
         Size == other.Size && ModifiedNs == other.ModifiedNs && ChangedNs == other.ChangedNs;
}

bool TQvDiskStamp::ChangedSince(const TQvDiskStamp &ours, TDateTime lastLoaded) const {
  if (ours.Known)
    return !Same(ours);
  return DateTime::MilliSecondsBetween(lastLoaded, LocalTimeOf(*this)) > 1000;
}

// Every write moves the change time, and no program can set it, so it is the time a later write
// would have to keep; a clock that was set back since makes the stamp racy too, which costs a
// read and loses nothing.
bool TQvDiskStamp::Racy() const {
  return Known && TakenNs - ChangedNs < GranularityNs(ChangedNs);
}

TQvDiskStamp LastKnownVersion(const QString &fileName) {
  TKnownVersions &versions = KnownVersions();
  const std::lock_guard lock(versions.Mutex);
  return versions.Items.value(VersionKey(fileName));
}

QString RelativeDatabasePath(const QString &databaseFileName, const QString &projectFileName) {
  if (databaseFileName.isEmpty())
    return QString();
  // Both as the system reaches them, so the stored path leads from the project's real folder to
  // the file the database writes, whatever links and ".." the names were typed with.
  const QString projectFolder =
      QFileInfo(Platform::ResolvedFileName(projectFileName)).absolutePath();
  const QString database = Platform::ResolvedFileName(databaseFileName);
  // Paths that part right below the root (another disk, another mount) stay absolute, so the
  // project can move together with its own folder tree.
  if (projectFolder != QStringLiteral("/") && FirstFolder(projectFolder) != FirstFolder(database))
    return database;
  return QDir(projectFolder).relativeFilePath(database);
}

QString ResolveDatabasePath(const QString &storedPath, const QString &projectFileName) {
  if (storedPath.isEmpty())
    return QString();
  // The stored path was made from the project's real folder: it is followed from there as the
  // system follows it, never cleaned as text.
  const auto resolve = [&projectFileName](const QString &path) {
    if (QDir::isAbsolutePath(path))
      return Platform::ResolvedFileName(path);
    const QString project = Platform::ResolvedFileName(projectFileName);
    return Platform::ResolvedFileName(QFileInfo(project).absolutePath() + QLatin1Char('/') + path);
  };
  // A backslash is a character of a file name here: only a name of no such file was written on
  // Windows, where it parts the folders.
  const QString literal = resolve(storedPath);
  if (!storedPath.contains(QLatin1Char('\\')) || QFileInfo::exists(literal))
    return literal;
  return resolve(QString(storedPath).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

// --- TQvFile ---

TQvFile::TQvFile(TQvFields *AFields) : FFields(AFields) {}

TQvFile::~TQvFile() {
  FFields->DeleteFileID(FID);
  if (FOnChange)
    FOnChange();
}

void TQvFile::Touch() {
  ++FChangeCount;
  FLastUpdate = DateTime::Now();
}

void TQvFile::SetFileName(const QString &value) {
  if (value == FFileName)
    return;
  FFileName = value;
  // What we knew of the old file says nothing about the new one.
  FDiskStamp = TQvDiskStamp();
  FBase.clear();
  Touch();
  LogAdd(FileModule, QStringLiteral("SetFileName"), QStringLiteral("LastUpdate"), FLastUpdate);
  if (FOnProjectEntryChange)
    FOnProjectEntryChange();
  if (FOnChange)
    FOnChange();
}

void TQvFile::SetReadOnly(bool value) {
  if (value == FReadOnly)
    return;
  FReadOnly = value;
  Touch();
  LogAdd(FileModule, QStringLiteral("SetReadOnly"), QStringLiteral("LastUpdate"), FLastUpdate);
  if (FOnProjectEntryChange)
    FOnProjectEntryChange();
  if (FOnChange)
    FOnChange();
}

void TQvFile::MarkChanged() {
  Touch();
}

TQvFieldOnChange TQvFile::MarkChangedHandler() {
  return [this] { MarkChanged(); };
}

void TQvFile::Clear() {
  FFields->DeleteFileID(FID);
  SetFileName(QString());
}

void TQvFile::LoadFromXML(pugi::xml_node Element, const QString &ProjectFileName) {
  SetFileName(
      ResolveDatabasePath(XmlValues::ElementText(Element.child("FileName")), ProjectFileName));
  SetReadOnly(XmlValues::ReadBool(Element.child("ReadOnly").child_value(), false));
}

void TQvFile::SaveToFromXML(TQvXmlWriter &writer, const QString &ProjectFileName) const {
  writer.TextElement("FileName", RelativeDatabasePath(FFileName, ProjectFileName));
  writer.AsciiElement("ReadOnly", XmlValues::BoolText(FReadOnly));
}

void TQvFile::SetLoaded(const TQvDiskStamp &stamp) {
  FLastLoaded = DateTime::Now();
  FSavedChangeCount = FChangeCount;
  Remember(FDiskStamp, FFileName, stamp);
}

void TQvFile::LoadFromDocument(FieldXml::TDatabaseRead &read, TQvDiskStamp stamp) {
  if (FOnLoad)
    FOnLoad();
  try {
    FBase = FileMerge::NoteBase(
        FieldXml::LoadFromDocument(*FFields, read, FFileName, FID, MarkChangedHandler()));
  } catch (...) {
    MarkLoadFailed(stamp);
    throw;
  }
  FLoadFailed = false;
  stamp.Digest = read.Digest;
  SetLoaded(stamp);
  const QString location = QStringLiteral("LoadFromFile");
  LogAdd(FileModule, location, QStringLiteral("LastUpdate"), FLastUpdate);
  LogAdd(FileModule, location, QStringLiteral("Fields.Count"), FFields->Count());
}

void TQvFile::LoadFromFile(const QString &AFileName) {
  const QString fileName = AFileName.isEmpty() ? FFileName : AFileName;
  // Taken before reading: a write that slips in between is then seen by the next check.
  const TQvDiskStamp stamp = TQvDiskStamp::Of(fileName);
  const THeapReturn heapReturn;
  FieldXml::TDatabaseRead read;
  try {
    FieldXml::ReadDocument(read, fileName);
  } catch (...) {
    // Named after the file but holding nothing of it (just added and named, or its last load
    // failed too), the database must not write its emptiness over the file.
    const bool holdsNothingOfIt = FLoadFailed || !FDiskStamp.Known;
    if (!fileName.isEmpty() && fileName == FFileName && holdsNothingOfIt)
      MarkLoadFailed(stamp);
    throw;
  }
  SetFileName(fileName);
  LoadFromDocument(read, stamp);
}

// A load that fails once the events have begun to go in leaves part of the database read. What
// did load goes again, and the database keeps nothing that a save could write over its intact
// file. The version that failed is noted, so the check on the timer offers a reload only once
// the file changes again.
void TQvFile::MarkLoadFailed(const TQvDiskStamp &stamp) {
  FFields->DeleteFileID(FID);
  FLoadFailed = true;
  FSavedChangeCount = FChangeCount;
  FDiskStamp = stamp;
}

// The user answered No to reloading: the version on disk is to be replaced with ours, which
// stays owed (marked changed) until a save writes it.
void TQvFile::KeepOurs() {
  if (FReadOnly || FLoadFailed)
    return;
  const TQvDiskStamp now = TQvDiskStamp::Of(FFileName);
  if (!now.Known || !ChangedOnDisk(FFileName, FDiskStamp, now, FLastLoaded))
    return;
  FDiskStamp = now;
  MarkChanged();
}

void TQvFile::SaveToFile(const QString &AFileName, bool AChangedOnly) {
  if (FReadOnly)
    return;
  if (!AFileName.isEmpty() && AFileName != FFileName) {
    SaveUnderNewName(AFileName);
    return;
  }
  const bool write = !AChangedOnly || Changed();
  if (FLoadFailed && write)
    throw EFCreateError(WithFileName(
        "Databázi (%FileName%) se nepodařilo načíst, proto ji nelze uložit přes původní soubor.",
        FFileName));
  FileMerge::TBaseNoter written;
  if (write &&
      !SaveUnderLock(
          FFileName, FDiskStamp,
          [&] { return FieldXml::SaveToFile(*FFields, FFileName, FID, Writer(), &written); },
          [this](std::optional<quint64> &digest) { return MergeTheirs(digest); })) {
    LoadFromFile(QString());
    LogAdd(FileModule, QStringLiteral("SaveToFile"), DroppedText);
    return;
  }
  if (write)
    SetWritten(written.Take());
  SetSaved();
}

// Their version with our changes since the base applied; what the file holds then is the base
// of what remains ours to write.
bool TQvFile::MergeTheirs(std::optional<quint64> &digest) {
  FieldXml::TDatabaseRead read;
  try {
    FieldXml::ReadDocument(read, FFileName);
  } catch (const Exception &e) {
    LogAdd(FileModule, QStringLiteral("SaveToFile"), UnreadableText + e.Message());
    return false;
  }
  if (FOnLoad)
    FOnLoad();
  FileMerge::TMergeResult merged =
      FileMerge::Merge(*FFields, FID, FBase, read, FFileName, MarkChangedHandler());
  FBase = std::move(merged.Base);
  FKeptTwice << merged.KeptTwice;
  digest = read.Digest;
  LogAdd(FileModule, QStringLiteral("SaveToFile"), MergedText);
  return true;
}

void TQvFile::SetWritten(FileMerge::TBase base) {
  FBase = std::move(base);
  TellKeptTwice();
}

void TQvFile::TellKeptTwice() {
  if (FKeptTwice.isEmpty())
    return;
  const QStringList events = std::exchange(FKeptTwice, QStringList());
  const QString database = QDir::toNativeSeparators(FFileName);
  if (events.size() == 1) {
    Platform::ShowInformation(
        QStringLiteral("Událost „%1“ byla mezitím změněna i jiným programem, proto jsou nyní "
                       "v databázi (%2) uloženy obě její verze.")
            .arg(events.first(), database));
    return;
  }
  QStringList lines;
  for (const QString &event : events)
    lines << QStringLiteral("„%1“").arg(event);
  Platform::ShowInformation(
      QStringLiteral("Následující události byly mezitím změněny i jiným programem, proto jsou "
                     "nyní v databázi (%1) uloženy obě verze každé z nich:\n\r%2")
          .arg(database, lines.join(QStringLiteral("\n\r"))));
}

// The file is written before the database takes the new name, so a file that cannot be written
// leaves the database on the name, the version and the changes it had. Under a new name nothing
// of an unread file is at stake.
void TQvFile::SaveUnderNewName(const QString &AFileName) {
  // Refused before the file is locked or compared, so nothing is asked about a file that will
  // not be written.
  Platform::CheckNotHeld(AFileName, Writer());
  TQvDiskStamp stamp = LastKnownVersion(AFileName);
  FileMerge::TBaseNoter written;
  if (!SaveUnderLock(AFileName, stamp, [&] {
        return FieldXml::SaveToFile(*FFields, AFileName, FID, Writer(), &written);
      })) {
    LoadFromFile(AFileName);
    LogAdd(FileModule, QStringLiteral("SaveToFile"), DroppedText);
    return;
  }
  SetFileName(AFileName);
  FLoadFailed = false;
  FDiskStamp = stamp;
  SetWritten(written.Take());
  SetSaved();
}

void TQvFile::SetSaved() {
  FLastLoaded = DateTime::Now();
  FSavedChangeCount = FChangeCount;
  LogAdd(FileModule, QStringLiteral("SaveToFile"), QStringLiteral("LastUpdate"), FLastUpdate);
}

// The imported events are not in the database file yet, so the database stays changed: a
// changed-only save still writes them.
void TQvFile::LoadFromFileVersion20(const QString &AFileName) {
  Import20::LoadFromFileVersion20(*FFields, AFileName, FID, MarkChangedHandler());
  FLastLoaded = DateTime::Now();
  LogAdd(FileModule, QStringLiteral("LoadFromFileVersion20"), QStringLiteral("LastUpdate"),
         FLastUpdate);
}

void TQvFile::SaveToFileCSV(const QString &AFileName) {
  LogAdd(FileModule, QStringLiteral("SaveToFileCSV"), QStringLiteral("Fields.Count"),
         FFields->Count());
  FieldCsv::SaveToFileCSV(*FFields, AFileName, FID);
}

void TQvFile::LoadFromCSV(const QString &AFileName, const QStringList &ANames,
                          bool AFirstRowIsHeader) {
  FieldCsv::LoadFromCSV(*FFields, AFileName, FID, ANames, AFirstRowIsHeader, MarkChangedHandler());
  FLastLoaded = DateTime::Now();
  LogAdd(FileModule, QStringLiteral("LoadFromCSV"), QStringLiteral("LastUpdate"), FLastUpdate);
}

bool TQvFile::CheckFileChange(bool &ErrorOccured, bool &AutoReload) {
  const QString location = QStringLiteral("CheckFileChange");
  LogAdd(FileModule, location, QStringLiteral("FileName"), FFileName);
  if (FFileName.isEmpty())
    return true;
  const TQvDiskStamp now = TQvDiskStamp::Of(FFileName);
  if (!now.Known) {
    ErrorOccured = true;
    return true;
  }
  LogAdd(FileModule, location, QStringLiteral("FileTime"), LocalTimeOf(now));
  LogAdd(FileModule, location, QStringLiteral("LastLoaded"), FLastLoaded);
  if (!ChangedOnDisk(FFileName, FDiskStamp, now, FLastLoaded) || MergeOnCheck(ErrorOccured))
    return true;
  bool result = true;
  if (MayReload(AutoReload, result))
    LoadFromFile(QString());
  return result;
}

// Changes of ours that a save has not written yet (it failed, and the user gave up) are not
// dropped by a reload: the save merges them with theirs. A write that fails again keeps the
// merged events owed, as the failed save before it did, and is told as an error of the check.
bool TQvFile::MergeOnCheck(bool &ErrorOccured) {
  if (!Changed() || FReadOnly || FLoadFailed)
    return false;
  SaveOnCheck(FileModule, ErrorOccured, [this] { SaveToFile(QString(), true); });
  return true;
}

// --- TQvFiles ---

TQvFiles::TQvFiles() : FFields(std::make_unique<TQvFields>()) {
  FFields->SetOnFieldFileIDChange([this](TQvField *Sender) { FieldFileIDChanged(Sender); });
}

TQvFiles::~TQvFiles() {
  Clear();
}

void TQvFiles::MarkChanged(const QString &location) {
  ++FChangeCount;
  FLastUpdate = DateTime::Now();
  if (!location.isEmpty())
    LogAdd(FilesModule, location, QStringLiteral("LastUpdate"), FLastUpdate);
}

bool TQvFiles::AnyChanged() const {
  if (Changed())
    return true;
  for (const auto &file : FItems) {
    if (!file->ReadOnly() && file->Changed())
      return true;
  }
  return false;
}

TQvFile *TQvFiles::FindByID(int ID) const {
  for (const auto &file : FItems) {
    if (file->ID() == ID)
      return file.get();
  }
  return nullptr;
}

// Without the project's hook: a file being loaded into a list of its own is not part of the
// project yet, and its name must not mark the open project changed.
std::unique_ptr<TQvFile> TQvFiles::NewFile(TQvFields *fields) {
  auto file = std::make_unique<TQvFile>(fields);
  file->SetID(FNewID++);
  file->SetfrmProgress(FfrmProgress);
  file->FOnLoad = [this] { ++FLoadCount; };
  return file;
}

TQvFile *TQvFiles::Insert(int Index) {
  if (Index < 0 || Index > Count())
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
  std::unique_ptr<TQvFile> file = NewFile(FFields.get());
  file->FOnProjectEntryChange = [this] { MarkChanged(QString()); };
  TQvFile *result = file.get();
  FItems.insert(FItems.begin() + Index, std::move(file));
  MarkChanged(QStringLiteral("Insert"));
  return result;
}

TQvFile *TQvFiles::Add() {
  return Insert(Count());
}

void TQvFiles::Delete(int i) {
  if (i < 0 || i >= Count())
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
  // Out of the list first, so handlers fired while it goes see a consistent project.
  std::unique_ptr<TQvFile> file = std::move(FItems[static_cast<size_t>(i)]);
  FItems.erase(FItems.begin() + i);
  file.reset();
  MarkChanged(QStringLiteral("Delete"));
}

void TQvFiles::DeleteByID(int ID) {
  for (int i = 0; i < Count(); ++i) {
    if (FItems[static_cast<size_t>(i)]->ID() == ID) {
      Delete(i);
      return;
    }
  }
}

void TQvFiles::Clear() {
  std::vector<std::unique_ptr<TQvFile>> items = std::move(FItems);
  FItems.clear();
  items.clear();
  FFields->Clear();
  MarkChanged(QStringLiteral("Clear"));
}

void TQvFiles::SetFileName(const QString &value) {
  if (value == FFileName)
    return;
  FFileName = value;
  FDiskStamp = TQvDiskStamp();
  MarkChanged(QStringLiteral("FileName"));
}

void TQvFiles::SetfrmProgress(TQvProgress *value) {
  for (const auto &file : FItems)
    file->SetfrmProgress(value);
  FFields->SetfrmProgress(value);
  FfrmProgress = value;
}

void TQvFiles::FieldFileIDChanged(TQvField *Sender) {
  if (!Sender)
    return;
  TQvFile *file = FindByID(Sender->FileID());
  Sender->SetOnChange(file ? file->MarkChangedHandler() : TQvFieldOnChange());
}

namespace {

// A project and its databases as read from disk, before anything in memory is touched.
struct TProjectRead {
  XmlFile::TDocument Project;
  TQvDiskStamp ProjectStamp;
  std::vector<pugi::xml_node> Entries;
  std::vector<FieldXml::TDatabaseRead> Databases;
  std::vector<TQvDiskStamp> DatabaseStamps;
};

void ReadProjectFile(TProjectRead &read, const QString &fileName, TQvProgress *progress) {
  TQvProgressScope scope(progress, WithFileName("Načítání projektu (%FileName%)...", fileName), 0);
  read.ProjectStamp = TQvDiskStamp::Of(fileName);
  XmlFile::Load(read.Project, fileName);
  read.ProjectStamp.Digest = read.Project.Digest;
  const pugi::xml_node root = read.Project.Root();
  if (std::string_view(root.name()) != "Files")
    throw EParserError(
        WithFileName("Soubor (%FileName%) není ve správném formátu pro projekt.", fileName));
  if (progress)
    progress->ProgressSetEnd(XmlFile::ElementCount(root) - 1);
  int i = 0;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element)
      continue;
    if (progress)
      progress->ProgressSet(i++);
    if (std::string_view(child.name()) == "File")
      read.Entries.push_back(child);
  }
}

QString DatabasePathOf(pugi::xml_node entry, const QString &projectFileName) {
  return ResolveDatabasePath(XmlValues::ElementText(entry.child("FileName")), projectFileName);
}

// A file named twice (by a link, another spelling) would be loaded twice and its two entries
// would each write their own copy of its events over the other's: it is opened once, under the
// first of its names.
void DropSecondNames(TProjectRead &read, const QString &fileName) {
  QSet<Platform::TFileKey> named;
  std::erase_if(read.Entries, [&](pugi::xml_node entry) {
    const std::optional<Platform::TFileKey> key =
        Platform::FileKey(DatabasePathOf(entry, fileName));
    if (!key)
      return false;
    const qsizetype before = named.size();
    named.insert(*key);
    return named.size() == before;
  });
}

void ReadDatabases(TProjectRead &read, const QString &fileName, TQvProgress *progress) {
  DropSecondNames(read, fileName);
  const int count = static_cast<int>(read.Entries.size());
  TQvProgressScope scope(progress, QStringLiteral("Načítání databází projektu..."), 0, count - 1);
  for (int i = 0; i < count; ++i) {
    if (progress)
      progress->ProgressSet(i);
    const QString path = DatabasePathOf(read.Entries[static_cast<size_t>(i)], fileName);
    read.DatabaseStamps.push_back(TQvDiskStamp::Of(path));
    FieldXml::ReadDocument(read.Databases.emplace_back(), path);
  }
}

} // namespace

void TQvFiles::LoadFromFile(const QString &AFileName) {
  const QString fileName = AFileName.isEmpty() ? FFileName : AFileName;
  const THeapReturn heapReturn;
  TProjectRead read;
  ReadProjectFile(read, fileName, FfrmProgress);
  ReadDatabases(read, fileName, FfrmProgress);

  // The events go into a list of their own: a database that fails half-way then takes only
  // that list with it, and the open project stays whole.
  auto fields = std::make_unique<TQvFields>(FFields->NextID());
  fields->SetfrmProgress(FfrmProgress);
  fields->SetOnFieldFileIDChange([this](TQvField *Sender) { FieldFileIDChanged(Sender); });
  std::vector<std::unique_ptr<TQvFile>> items;
  for (pugi::xml_node entry : read.Entries) {
    items.push_back(NewFile(fields.get()));
    items.back()->LoadFromXML(entry, fileName);
  }
  for (size_t i = 0; i < items.size(); ++i)
    items[i]->LoadFromDocument(read.Databases[i], read.DatabaseStamps[i]);

  ++FLoadCount;
  Clear();
  FItems = std::move(items);
  FFields = std::move(fields);
  for (const auto &file : FItems)
    file->FOnProjectEntryChange = [this] { MarkChanged(QString()); };
  SetFileName(fileName);
  FLastLoaded = DateTime::Now();
  FSavedChangeCount = FChangeCount;
  FBase = Entries();
  Remember(FDiskStamp, FFileName, read.ProjectStamp);
  LogAdd(FilesModule, QStringLiteral("LoadFromFile"), QStringLiteral("LastUpdate"), FLastUpdate);
}

TQvProjectEntries TQvFiles::Entries() const {
  TQvProjectEntries entries;
  entries.reserve(FItems.size());
  for (const auto &file : FItems)
    entries.push_back({Platform::ResolvedFileName(file->FileName()), file->ReadOnly()});
  return entries;
}

namespace {

using TEntryIndex = QHash<QString, size_t>;

TEntryIndex IndexOf(const TQvProjectEntries &entries) {
  TEntryIndex index;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].FileName.isEmpty())
      index.insert(entries[i].FileName, i);
  return index;
}

// Their list of databases with our changes since the base applied, in their order: what we
// removed goes, a flag we set is set on theirs, and what we added follows unless they name it
// too. What they removed stays only where keep says our database of it holds changes that
// reached no file yet.
std::vector<TQvMergedEntry> MergeEntries(const TQvProjectEntries &base,
                                         const TQvProjectEntries &ours,
                                         const TQvProjectEntries &theirs,
                                         const std::function<bool(size_t)> &keep) {
  const TEntryIndex inBase = IndexOf(base), inOurs = IndexOf(ours), inTheirs = IndexOf(theirs);
  std::vector<TQvMergedEntry> merged;
  for (const TQvProjectEntry &entry : theirs) {
    const auto our = inOurs.find(entry.FileName);
    const auto was = inBase.find(entry.FileName);
    if (entry.FileName.isEmpty() || (was != inBase.end() && our == inOurs.end()))
      continue;
    TQvMergedEntry &kept = merged.emplace_back(TQvMergedEntry{entry, std::nullopt});
    if (our == inOurs.end())
      continue;
    kept.Ours = *our;
    if (was == inBase.end() || base[*was].ReadOnly != ours[*our].ReadOnly)
      kept.Entry.ReadOnly = ours[*our].ReadOnly;
  }
  for (size_t i = 0; i < ours.size(); ++i) {
    const QString &name = ours[i].FileName;
    if (inTheirs.contains(name))
      continue;
    if (!inBase.contains(name) || keep(i))
      merged.push_back({ours[i], i});
  }
  return merged;
}

} // namespace

// Their version of the project file with our changes to its list since the base applied; the
// databases the list gains are opened and those it loses are closed.
bool TQvFiles::MergeTheirs(std::optional<quint64> &digest) {
  TProjectRead read;
  try {
    ReadProjectFile(read, FFileName, FfrmProgress);
  } catch (const Exception &e) {
    LogAdd(FilesModule, QStringLiteral("SaveToFile"), UnreadableText + e.Message());
    return false;
  }
  DropSecondNames(read, FFileName);
  TQvProjectEntries theirs;
  for (pugi::xml_node entry : read.Entries)
    theirs.push_back({DatabasePathOf(entry, FFileName),
                      XmlValues::ReadBool(entry.child("ReadOnly").child_value(), false)});
  // Changes of ours that no file holds yet are not dropped with the entry they removed.
  const auto unsaved = [this](size_t i) {
    const TQvFile &file = *FItems[i];
    return file.Changed() && !file.ReadOnly() && !file.LoadFailed();
  };
  AdoptEntries(MergeEntries(FBase, Entries(), theirs, unsaved));
  FBase = std::move(theirs);
  digest = read.Project.Digest;
  LogAdd(FilesModule, QStringLiteral("SaveToFile"), MergedText);
  return true;
}

// The merged list takes the place of ours: every database it names is opened before anything
// in the list changes, so a failure leaves the project as it was.
void TQvFiles::AdoptEntries(const std::vector<TQvMergedEntry> &entries) {
  ++FLoadCount;
  std::vector<std::unique_ptr<TQvFile>> added;
  for (const TQvMergedEntry &entry : entries)
    if (!entry.Ours)
      added.push_back(OpenAdded(entry.Entry));
  std::vector<std::unique_ptr<TQvFile>> items;
  items.reserve(entries.size());
  auto next = added.begin();
  for (const TQvMergedEntry &entry : entries) {
    if (!entry.Ours) {
      items.push_back(std::move(*next++));
      continue;
    }
    std::unique_ptr<TQvFile> &ours = FItems[*entry.Ours];
    // A flag of theirs is no change of ours, and writes nothing.
    ours->FReadOnly = entry.Entry.ReadOnly;
    items.push_back(std::move(ours));
  }
  // Those not taken over are closed, their events with them.
  const std::vector<std::unique_ptr<TQvFile>> closed = std::exchange(FItems, std::move(items));
}

// A database the other program added, loaded as its own load loads it: one that cannot be read
// stays in the list as a database whose load failed, and is never written over its file.
std::unique_ptr<TQvFile> TQvFiles::OpenAdded(const TQvProjectEntry &entry) {
  std::unique_ptr<TQvFile> file = NewFile(FFields.get());
  file->SetFileName(entry.FileName);
  file->FReadOnly = entry.ReadOnly;
  try {
    file->LoadFromFile(QString());
  } catch (const Exception &e) {
    LogAdd(FilesModule, QStringLiteral("SaveToFile"), e.Message());
  }
  file->FOnProjectEntryChange = [this] { MarkChanged(QString()); };
  return file;
}

quint64 TQvFiles::WriteProjectFile(const QString &fileName) {
  TQvProgressScope scope(FfrmProgress, WithFileName("Ukládání projektu (%FileName%)...", fileName),
                         0, Count() - 1);
  TQvXmlWriter writer;
  writer.Open("Files");
  for (int i = 0; i < Count(); ++i) {
    if (FfrmProgress)
      FfrmProgress->ProgressSet(i);
    writer.Open("File");
    GetItem(i)->SaveToFromXML(writer, fileName);
    writer.Close();
  }
  writer.Close();
  const quint64 digest = XmlFile::Write(fileName, writer.Data(), this);
  FBase = Entries();
  FLastLoaded = DateTime::Now();
  FSavedChangeCount = FChangeCount;
  LogAdd(FilesModule, QStringLiteral("SaveToFile"), QStringLiteral("LastUpdate"), FLastUpdate);
  return digest;
}

// The project file is written before the project takes the new name, so a file that cannot be
// written leaves the project on the name and the version it had, and the next save writes there.
// False when the user chose to load another program's file of that name instead.
bool TQvFiles::WriteUnderNewName(const QString &AFileName) {
  Platform::CheckNotHeld(AFileName, this);
  TQvDiskStamp stamp = LastKnownVersion(AFileName);
  const bool written = SaveUnderLock(AFileName, stamp, [&] { return WriteProjectFile(AFileName); });
  SetFileName(AFileName);
  FDiskStamp = stamp;
  if (written)
    FSavedChangeCount = FChangeCount;
  return written;
}

void TQvFiles::SaveToFile(const QString &AFileName, bool AChangedOnly) {
  bool takeTheirs = false;
  if (!AFileName.isEmpty() && AFileName != FFileName) {
    takeTheirs = !WriteUnderNewName(AFileName);
    AChangedOnly = false;
  } else if (!AChangedOnly || Changed()) {
    takeTheirs = !SaveUnderLock(
        FFileName, FDiskStamp, [this] { return WriteProjectFile(FFileName); },
        [this](std::optional<quint64> &digest) { return MergeTheirs(digest); });
  }
  std::exception_ptr failure;
  {
    TQvProgressScope scope(FfrmProgress, QStringLiteral("Ukládání databází projektu..."), 0,
                           Count() - 1);
    for (int i = 0; i < Count(); ++i) {
      if (FfrmProgress)
        FfrmProgress->ProgressSet(i);
      try {
        GetItem(i)->SaveToFile(QString(), AChangedOnly);
      } catch (...) {
        if (!failure)
          failure = std::current_exception();
      }
    }
  }
  // The databases are saved first, so reloading drops only what changed in the project file
  // itself (its list of databases).
  if (takeTheirs) {
    LoadFromFile(QString());
    LogAdd(FilesModule, QStringLiteral("SaveToFile"), DroppedText);
  }
  if (failure)
    std::rethrow_exception(failure);
}

std::vector<Platform::THeldFile> TQvFiles::HeldFiles() const {
  std::vector<Platform::THeldFile> held;
  if (!FFileName.isEmpty())
    held.push_back({FFileName, this, Platform::THeldFileKind::ProjectFile});
  for (const auto &file : FItems)
    if (!file->FileName().isEmpty())
      held.push_back({file->FileName(), file.get(), Platform::THeldFileKind::Database});
  return held;
}

void TQvFiles::KeepOurs() {
  const TQvDiskStamp now = TQvDiskStamp::Of(FFileName);
  if (now.Known && ChangedOnDisk(FFileName, FDiskStamp, now, FLastLoaded)) {
    FDiskStamp = now;
    MarkChanged(QString());
  }
  for (const auto &file : FItems)
    file->KeepOurs();
}

// A change of ours to the list of databases that a save has not written yet is not dropped by
// a reload: the save merges it with theirs, as it does for a database.
bool TQvFiles::MergeOnCheck(bool &ErrorOccured) {
  if (!Changed())
    return false;
  SaveOnCheck(FilesModule, ErrorOccured, [this] { SaveToFile(QString(), true); });
  return true;
}

bool TQvFiles::CheckFileChange(bool &ErrorOccured, bool &AutoReload) {
  const QString location = QStringLiteral("CheckFileChange");
  LogAdd(FilesModule, location, QStringLiteral("FileName"), FFileName);
  bool result = true;
  if (!FFileName.isEmpty()) {
    const TQvDiskStamp now = TQvDiskStamp::Of(FFileName);
    if (!now.Known) {
      ErrorOccured = true;
      return true;
    }
    LogAdd(FilesModule, location, QStringLiteral("FileTime"), LocalTimeOf(now));
    LogAdd(FilesModule, location, QStringLiteral("LastLoaded"), FLastLoaded);
    if (ChangedOnDisk(FFileName, FDiskStamp, now, FLastLoaded) && !MergeOnCheck(ErrorOccured) &&
        MayReload(AutoReload, result)) {
      // Changes of a database not yet written reach its file first, merged with whatever another
      // program put there, so the project read again holds them.
      for (const auto &file : FItems)
        file->MergeOnCheck(ErrorOccured);
      LoadFromFile(QString());
    }
  }
  for (int i = 0; result && i < Count(); ++i)
    result = GetItem(i)->CheckFileChange(ErrorOccured, AutoReload);
  if (!result)
    KeepOurs();
  return result;
}

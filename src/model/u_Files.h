#pragma once
// A project: the database files (kld) that are open together, named by a project file (klp),
// and the one event list that holds the events of all of them.
//
// Whether a file must be written is decided by a change counter, not by comparing wall-clock
// stamps, so a clock that steps back can never hide a change. Whether a file changed on disk is
// decided against the stamp (file, size, write and change times) that this program itself took
// of that very file when it last read or wrote it, and, where only its metadata moved, against
// the content read or written then; a save checks, writes and takes the new stamp under a lock
// that every copy of the program takes. LastUpdate and LastLoaded are kept for the
// log and the editor.
#include "HeldFiles.h"
#include "u_DateTime.h"
#include "u_Field.h"
#include "u_FileMerge.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

class TQvFields;
class TQvProgress;
class TQvXmlWriter;
namespace FieldXml {
struct TDatabaseRead;
}

// What this program last read or wrote of a file on disk: which file it is (device and inode,
// so a file renamed over ours is another one even with our size and time), its size, and the
// times of its last write and of its last status change, to the nanosecond (a tool that copies
// the old write time onto its new content still moves the change time). With it, the digest of
// the content read or written, where it was taken: a stamp that moved while the size and the
// write time stayed may be a change of the file's metadata alone, which the content then tells.
// And when it was taken: a file system keeps times only to its own granularity (whole seconds on
// some, the kernel's clock tick of a few milliseconds on the others), so a stamp taken within
// that time of the file's last change may be kept whole by a write that lands in the same second
// or tick; until a stamp taken past it agrees, the content tells.
struct TQvDiskStamp {
  bool Known = false;
  quint64 Device = 0;
  quint64 Inode = 0;
  qint64 Size = -1;
  qint64 ModifiedNs = 0; // since the epoch, UTC
  qint64 ChangedNs = 0;
  qint64 TakenNs = 0; // by the system's clock, right before the file was looked at
  std::optional<quint64> Digest;

  // The stamp of the file now; Known stays false when the file cannot be reached.
  static TQvDiskStamp Of(const QString &fileName);
  // The time of the last write, UTC, to the millisecond (for the log and for our own clock).
  QDateTime Modified() const;
  // The very version we recorded: the same file, size and times.
  bool Same(const TQvDiskStamp &other) const;
  // Written by someone else since we recorded ours: any other file, size or time counts.
  // Without a stamp of ours there is only the time of our last load or save pass, read from
  // our own clock, and a file up to a second later than that does not count.
  bool ChangedSince(const TQvDiskStamp &ours, TDateTime lastLoaded) const;
  // Taken so soon after the file's last change that another write may still have kept every
  // field of it.
  bool Racy() const;
};

// Lets tests stand in for what the system tells of a file (a file system with coarser times, a
// stamp taken at another moment); an empty function restores the system's.
using TDiskStampHook = std::function<void(TQvDiskStamp &)>;
void SetDiskStampHook(TDiskStampHook AHook);

// The version of a file that this copy of the program last read or wrote, whichever object of
// it did; Known is false for a file it never read or wrote. A save under a name whose file
// exists compares the file with it, so a file read by one object and written by another (the
// import's append) is not written over another program's change unseen.
TQvDiskStamp LastKnownVersion(const QString &fileName);

// A database path as the project file stores it: relative to the project's folder with '/',
// or absolute when the two share no folder below the root.
QString RelativeDatabasePath(const QString &databaseFileName, const QString &projectFileName);
// The full path of a stored database path. A path that holds a backslash names the file of that
// very name where there is one; otherwise it was written on Windows, and its backslashes are
// taken for slashes. The process's current folder is neither used nor changed.
QString ResolveDatabasePath(const QString &storedPath, const QString &projectFileName);

class TQvFile {
public:
  explicit TQvFile(TQvFields *AFields);
  // Deletes the database's events from memory (never its file) and fires OnChange.
  ~TQvFile();
  TQvFile(const TQvFile &) = delete;
  TQvFile &operator=(const TQvFile &) = delete;

  int ID() const { return FID; }
  void SetID(int value) { FID = value; }
  const QString &FileName() const { return FFileName; }
  void SetFileName(const QString &value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  TDateTime LastLoaded() const { return FLastLoaded; }
  TDateTime LastUpdate() const { return FLastUpdate; }
  const TQvFieldOnChange &OnChange() const { return FOnChange; }
  void SetOnChange(TQvFieldOnChange value) { FOnChange = std::move(value); }
  TQvProgress *frmProgress() const { return FfrmProgress; }
  void SetfrmProgress(TQvProgress *value) { FfrmProgress = value; }
  TQvFields *Fields() const { return FFields; }

  // Changed in memory since the last load or save pass, so a changed-only save writes it.
  bool Changed() const { return FChangeCount != FSavedChangeCount; }
  // The last load failed while the database held nothing else of that file (it stopped
  // half-way, or it was the first load of a database just added and named): the database holds
  // none of the file's events and is not written over it until a load succeeds (saving under a
  // new name still works).
  bool LoadFailed() const { return FLoadFailed; }
  // The OnChange handler of every event of the database.
  void MarkChanged();
  TQvFieldOnChange MarkChangedHandler();
  // Deletes the events from memory and forgets the file name.
  void Clear();

  // A "File" element of the project file.
  void LoadFromXML(pugi::xml_node Element, const QString &ProjectFileName);
  void SaveToFromXML(TQvXmlWriter &writer, const QString &ProjectFileName) const;

  // Loads the database; "" reloads the current file. When the file cannot be read, the events
  // and the name in memory stay as they were, except that a database holding nothing of its
  // file yet is marked as not loaded (see LoadFailed).
  void LoadFromFile(const QString &AFileName);
  // Writes the database when it changed or AChangedOnly is false; a new name always writes;
  // a read-only database is never written. When another program wrote the file since we last
  // read or wrote it, our changes since then are applied onto their version (see FileMerge),
  // which is written and held from then on; the user is told of every event both changed. Only
  // a version that cannot be read, or one under a new name, asks first: Yes loads their version
  // instead (the changes made here are dropped), No writes ours over it. Under a new name whose
  // file exists, "we" is this copy of the program (see LastKnownVersion); a file it never read
  // is written.
  void SaveToFile(const QString &AFileName, bool AChangedOnly);
  // Replaces the database's events with those of a 2.x text database; the database keeps its
  // file name, so the caller decides where the result is saved.
  void LoadFromFileVersion20(const QString &AFileName);
  // Writes the database's events to a CSV file, replacing it.
  void SaveToFileCSV(const QString &AFileName);
  // Not offered to the user: reading CSV records into events is not done yet, so this fails
  // at the file's first record.
  void LoadFromCSV(const QString &AFileName, const QStringList &ANames, bool AFirstRowIsHeader);
  // Asks once per check (see TQvFiles::CheckFileChange) and reloads when allowed; false only
  // when the user declined the reload. A database with changes of ours not yet written asks
  // nothing: the save merges theirs with ours and writes both; a write that fails keeps the
  // merged events owed and sets ErrorOccured.
  bool CheckFileChange(bool &ErrorOccured, bool &AutoReload);
  // A scratch database that writes the events of a project's database for it (the import
  // appends to one) may write that database's file, held by the open project.
  void SetWritesFor(const TQvFile *AFile) { FWritesFor = AFile; }

private:
  friend class TQvFiles;
  // Takes over the events of a file that was read and checked before.
  void LoadFromDocument(FieldXml::TDatabaseRead &read, TQvDiskStamp stamp);
  void SetLoaded(const TQvDiskStamp &stamp);
  void SaveUnderNewName(const QString &AFileName);
  void SetSaved();
  void SetWritten(FileMerge::TBase base);
  bool MergeTheirs(std::optional<quint64> &digest);
  bool MergeOnCheck(bool &ErrorOccured);
  void TellKeptTwice();
  void MarkLoadFailed(const TQvDiskStamp &stamp);
  void KeepOurs();
  void Touch();
  const void *Writer() const { return FWritesFor ? FWritesFor : this; }

  bool FReadOnly = false;
  TDateTime FLastUpdate = 0;
  TDateTime FLastLoaded = 0;
  QString FFileName;
  TQvFields *FFields;
  int FID = -1;
  TQvFieldOnChange FOnChange;
  TQvProgress *FfrmProgress = nullptr;
  std::uint64_t FChangeCount = 0;
  std::uint64_t FSavedChangeCount = 0;
  bool FLoadFailed = false;
  TQvDiskStamp FDiskStamp;
  const TQvFile *FWritesFor = nullptr;
  // What the file held of each event at the last load or save (or the version merged with ours).
  FileMerge::TBase FBase;
  // Events both copies changed, told once the save that keeps both versions is done.
  QStringList FKeptTwice;
  // Set by the owning project: the file's name and read-only flag are stored in the project
  // file, so changing either makes the project changed too; and a load of the database counts
  // among the project's loads.
  std::function<void()> FOnProjectEntryChange;
  std::function<void()> FOnLoad;
};

// One entry of a project file: the database's name as the system resolves it, and its flag.
struct TQvProjectEntry {
  QString FileName;
  bool ReadOnly = false;
};
using TQvProjectEntries = std::vector<TQvProjectEntry>;
// An entry of a list merged from theirs and ours, with the index of our database it stands for.
struct TQvMergedEntry {
  TQvProjectEntry Entry;
  std::optional<size_t> Ours;
};

class TQvFiles {
public:
  TQvFiles();
  ~TQvFiles();
  TQvFiles(const TQvFiles &) = delete;
  TQvFiles &operator=(const TQvFiles &) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TQvFile *GetItem(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TQvFile *Items(int Index) const { return GetItem(Index); }
  TQvFile *FindByID(int ID) const;

  TQvFile *Insert(int Index);
  TQvFile *Add();
  void Delete(int i);
  void DeleteByID(int ID);
  // Removes every database and every event.
  void Clear();

  const QString &FileName() const { return FFileName; }
  void SetFileName(const QString &value);
  TDateTime LastUpdate() const { return FLastUpdate; }
  TDateTime LastLoaded() const { return FLastLoaded; }
  TQvFields *Fields() const { return FFields.get(); }
  TQvProgress *frmProgress() const { return FfrmProgress; }
  void SetfrmProgress(TQvProgress *value);

  // The project file's content (its list of databases or its name) changed since it was last
  // loaded or written.
  bool Changed() const { return FChangeCount != FSavedChangeCount; }
  // The project or any database that a save writes changed: a read-only database is never
  // written, so what changed of it in memory is nothing a save could lose.
  bool AnyChanged() const;

  // Opens the project and all its databases; "" reloads the current project. Everything is
  // read and loaded into a list of its own before it takes the place of what is open, so a
  // failure leaves the project as it was.
  void LoadFromFile(const QString &AFileName);
  // Writes the project file and the databases that the save rule selects; a new name writes
  // everything. A database that cannot be written does not keep the others from being written:
  // the first failure is raised once all were tried. A project file another program wrote since we
  // last read or wrote it is not written over unseen: our changes to its list of databases since
  // then are applied onto their list (see MergeTheirs), which is written and held from then on.
  // Only a version that cannot be read is asked about: Yes saves the databases and then loads the
  // project again (its change made here is dropped), No writes ours.
  void SaveToFile(const QString &AFileName, bool AChangedOnly);
  // Checks the project file and then each database for writes by other programs. A file with
  // changes of ours not yet written asks nothing: its save merges theirs with ours. After a No,
  // the files found changed are owed this copy's version: they count as changed, and the save
  // that follows writes them without asking again.
  bool CheckFileChange(bool &ErrorOccured, bool &AutoReload);
  // The files a write must not reach unless it is this project's own save of that file: the
  // project file and every database (see Platform::THeldFiles).
  std::vector<Platform::THeldFile> HeldFiles() const;
  // Goes up whenever a load of the project or of one of its databases starts to replace what
  // is in memory (also one that then fails half-way), and whenever a save puts another program's
  // version of a database into the list, so a caller sees whether anything did.
  std::uint64_t LoadCount() const { return FLoadCount; }

private:
  std::unique_ptr<TQvFile> NewFile(TQvFields *fields);
  void FieldFileIDChanged(TQvField *Sender);
  void MarkChanged(const QString &location);
  quint64 WriteProjectFile(const QString &fileName);
  bool WriteUnderNewName(const QString &AFileName);
  void KeepOurs();
  TQvProjectEntries Entries() const;
  bool MergeTheirs(std::optional<quint64> &digest);
  bool MergeOnCheck(bool &ErrorOccured);
  void AdoptEntries(const std::vector<TQvMergedEntry> &entries);
  std::unique_ptr<TQvFile> OpenAdded(const TQvProjectEntry &entry);

  std::vector<std::unique_ptr<TQvFile>> FItems;
  int FNewID = 0;
  TDateTime FLastUpdate = 0;
  TDateTime FLastLoaded = 0;
  std::unique_ptr<TQvFields> FFields;
  QString FFileName;
  TQvProgress *FfrmProgress = nullptr;
  std::uint64_t FChangeCount = 0;
  std::uint64_t FSavedChangeCount = 0;
  std::uint64_t FLoadCount = 0;
  TQvDiskStamp FDiskStamp;
  // What the project file held at the last load or write (or the version merged with ours).
  TQvProjectEntries FBase;
};

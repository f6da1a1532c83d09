#include "u_Files.h"

#include "Errors.h"
#include "MessageBox.h"
#include "u_CsvExport.h"
#include "u_FieldXml.h"
#include "u_Import20.h"
#include "u_Log.h"
#include "u_Progress.h"
#include "u_XmlFile.h"
#include "u_XmlValues.h"
#include "u_XmlWriter.h"

#include <QDir>
#include <QFileInfo>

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

TDateTime LocalTimeOf(const TQvDiskStamp &stamp) {
  return DateTime::FromQDateTime(stamp.Modified.toLocalTime());
}

QString FirstFolder(const QString &path) {
  return path.section(QLatin1Char('/'), 1, 1);
}

} // namespace

TQvDiskStamp TQvDiskStamp::Of(const QString &fileName) {
  TQvDiskStamp stamp;
  if (fileName.isEmpty())
    return stamp;
  const QFileInfo info(fileName);
  if (!info.isFile())
    return stamp;
  stamp.Known = true;
  stamp.Modified = info.lastModified().toUTC();
  stamp.Size = info.size();
  return stamp;
}

bool TQvDiskStamp::ChangedSince(const TQvDiskStamp &ours) const {
  if (!ours.Known)
    return true;
  return ours.Modified.msecsTo(Modified) > 1000 || Size != ours.Size;
}

QString RelativeDatabasePath(const QString &databaseFileName, const QString &projectFileName) {
  if (databaseFileName.isEmpty())
    return QString();
  const QString projectFolder = QFileInfo(projectFileName).absolutePath();
  const QString database = QFileInfo(databaseFileName).absoluteFilePath();
  // Paths that part right below the root (another disk, another mount) stay absolute, so the
  // project can move together with its own folder tree.
  if (projectFolder != QStringLiteral("/") && FirstFolder(projectFolder) != FirstFolder(database))
    return database;
  return QDir(projectFolder).relativeFilePath(database);
}

QString ResolveDatabasePath(const QString &storedPath, const QString &projectFileName) {
  QString path = storedPath;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.isEmpty())
    return QString();
  if (QDir::isAbsolutePath(path))
    return QDir::cleanPath(path);
  return QDir::cleanPath(QFileInfo(projectFileName).absolutePath() + QLatin1Char('/') + path);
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
  FDiskStamp = stamp;
}

void TQvFile::LoadFromDocument(const XmlFile::TDocument &document, const TQvDiskStamp &stamp) {
  try {
    FieldXml::LoadFromDocument(*FFields, document, FFileName, FID, MarkChangedHandler());
  } catch (const EConvertError &e) {
    // Reported like any other unusable content, so opening offers another file.
    MarkLoadFailed();
    throw EParserError(
        WithFileName("Databázový soubor (%FileName%) obsahuje hodnotu mimo rozsah kalendáře: ",
                     FFileName) +
        e.Message());
  } catch (...) {
    MarkLoadFailed();
    throw;
  }
  FLoadFailed = false;
  SetLoaded(stamp);
  const QString location = QStringLiteral("LoadFromFile");
  LogAdd(FileModule, location, QStringLiteral("LastUpdate"), FLastUpdate);
  LogAdd(FileModule, location, QStringLiteral("Fields.Count"), FFields->Count());
}

void TQvFile::LoadFromFile(const QString &AFileName) {
  const QString fileName = AFileName.isEmpty() ? FFileName : AFileName;
  // Taken before reading: a write that slips in between is then seen by the next check.
  const TQvDiskStamp stamp = TQvDiskStamp::Of(fileName);
  XmlFile::TDocument document;
  FieldXml::ReadDocument(document, fileName);
  SetFileName(fileName);
  LoadFromDocument(document, stamp);
}

// A well-formed file can still hold a value the events refuse (a warning so far back that it
// leaves the calendar), and then the load stops half-way. What did load goes again, and the
// database keeps nothing that a save could write over its intact file.
void TQvFile::MarkLoadFailed() {
  FFields->DeleteFileID(FID);
  FLoadFailed = true;
  FSavedChangeCount = FChangeCount;
}

void TQvFile::SaveToFile(const QString &AFileName, bool AChangedOnly) {
  if (FReadOnly)
    return;
  if (!AFileName.isEmpty() && AFileName != FFileName) {
    SetFileName(AFileName);
    AChangedOnly = false;
    // Under a new name nothing of the unread file is at stake.
    FLoadFailed = false;
  }
  if (FLoadFailed && (!AChangedOnly || Changed()))
    throw EFCreateError(WithFileName(
        "Databázi (%FileName%) se nepodařilo načíst, proto ji nelze uložit přes původní soubor.",
        FFileName));
  if (!AChangedOnly || Changed()) {
    FieldXml::SaveToFile(*FFields, FFileName, FID);
    FDiskStamp = TQvDiskStamp::Of(FFileName);
  }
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
  bool result = true;
  if (now.ChangedSince(FDiskStamp) && MayReload(AutoReload, result))
    LoadFromFile(QString());
  return result;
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
    if (file->Changed())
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

TQvFile *TQvFiles::Insert(int Index) {
  if (Index < 0 || Index > Count())
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
  auto file = std::make_unique<TQvFile>(FFields.get());
  TQvFile *result = file.get();
  FItems.insert(FItems.begin() + Index, std::move(file));
  result->SetID(FNewID++);
  result->SetfrmProgress(FfrmProgress);
  result->FOnProjectEntryChange = [this] { MarkChanged(QString()); };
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
  std::vector<std::unique_ptr<XmlFile::TDocument>> Databases;
  std::vector<TQvDiskStamp> DatabaseStamps;
};

void ReadProjectFile(TProjectRead &read, const QString &fileName, TQvProgress *progress) {
  TQvProgressScope scope(progress, WithFileName("Načítání projektu (%FileName%)...", fileName), 0);
  read.ProjectStamp = TQvDiskStamp::Of(fileName);
  XmlFile::Load(read.Project, fileName);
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

void ReadDatabases(TProjectRead &read, const QString &fileName, TQvProgress *progress) {
  const int count = static_cast<int>(read.Entries.size());
  TQvProgressScope scope(progress, QStringLiteral("Načítání databází projektu..."), 0, count - 1);
  for (int i = 0; i < count; ++i) {
    if (progress)
      progress->ProgressSet(i);
    const QString path = ResolveDatabasePath(
        XmlValues::ElementText(read.Entries[static_cast<size_t>(i)].child("FileName")), fileName);
    read.DatabaseStamps.push_back(TQvDiskStamp::Of(path));
    read.Databases.push_back(std::make_unique<XmlFile::TDocument>());
    FieldXml::ReadDocument(*read.Databases.back(), path);
  }
}

} // namespace

void TQvFiles::LoadFromFile(const QString &AFileName) {
  const QString fileName = AFileName.isEmpty() ? FFileName : AFileName;
  TProjectRead read;
  ReadProjectFile(read, fileName, FfrmProgress);
  ReadDatabases(read, fileName, FfrmProgress);

  Clear();
  SetFileName(fileName);
  for (pugi::xml_node entry : read.Entries)
    Add()->LoadFromXML(entry, FFileName);
  FLastLoaded = DateTime::Now();
  FSavedChangeCount = FChangeCount;
  FDiskStamp = read.ProjectStamp;
  LogAdd(FilesModule, QStringLiteral("LoadFromFile"), QStringLiteral("LastUpdate"), FLastUpdate);
  for (size_t i = 0; i < FItems.size(); ++i) {
    try {
      FItems[i]->LoadFromDocument(*read.Databases[i], read.DatabaseStamps[i]);
    } catch (...) {
      // The databases after the failing one were never filled: they must not count as loaded.
      for (size_t j = i + 1; j < FItems.size(); ++j)
        FItems[j]->MarkLoadFailed();
      throw;
    }
  }
}

void TQvFiles::WriteProjectFile() {
  TQvProgressScope scope(FfrmProgress, WithFileName("Ukládání projektu (%FileName%)...", FFileName),
                         0, Count() - 1);
  TQvXmlWriter writer;
  writer.Open("Files");
  for (int i = 0; i < Count(); ++i) {
    if (FfrmProgress)
      FfrmProgress->ProgressSet(i);
    writer.Open("File");
    GetItem(i)->SaveToFromXML(writer, FFileName);
    writer.Close();
  }
  writer.Close();
  XmlFile::Write(FFileName, writer.Data());
  FDiskStamp = TQvDiskStamp::Of(FFileName);
  FLastLoaded = DateTime::Now();
  FSavedChangeCount = FChangeCount;
  LogAdd(FilesModule, QStringLiteral("SaveToFile"), QStringLiteral("LastUpdate"), FLastUpdate);
}

void TQvFiles::SaveToFile(const QString &AFileName, bool AChangedOnly) {
  if (!AFileName.isEmpty() && AFileName != FFileName) {
    SetFileName(AFileName);
    AChangedOnly = false;
  }
  if (!AChangedOnly || Changed())
    WriteProjectFile();
  TQvProgressScope scope(FfrmProgress, QStringLiteral("Ukládání databází projektu..."), 0,
                         Count() - 1);
  for (int i = 0; i < Count(); ++i) {
    if (FfrmProgress)
      FfrmProgress->ProgressSet(i);
    GetItem(i)->SaveToFile(QString(), AChangedOnly);
  }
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
    if (now.ChangedSince(FDiskStamp) && MayReload(AutoReload, result))
      LoadFromFile(QString());
  }
  for (int i = 0; result && i < Count(); ++i)
    result = GetItem(i)->CheckFileChange(ErrorOccured, AutoReload);
  return result;
}

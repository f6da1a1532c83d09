#pragma once
// Export of a database's events to CSV for other programs: Windows-1250, CR LF, a header line
// with the 24 column names, then one record per event in task-time order. A CSV import has its
// entry points here too, but reading a record into an event is not done yet: they fail.
#include "FileAccess.h"
#include "u_Field.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <string_view>

// The names written into the file's header and the captions the wizard shows for them.
extern const std::array<QString, 24> FieldColumnNames;
extern const std::array<QString, 24> FieldColumnCaptions;

// Records built as bytes in place: room is made for a record at its longest, the writer fills
// it and tells where it ended.
class TQvCsvBytes {
public:
  char *Room(size_t maxSize);
  void Written(char *end) { FUsed = static_cast<size_t>(end - FBytes.get()); }
  std::string_view Bytes() const { return std::string_view(FBytes.get(), FUsed); }
  void Clear() { FUsed = 0; }

private:
  std::unique_ptr<char[]> FBytes;
  size_t FUsed = 0;
  size_t FCapacity = 0;
};

// The CSV file itself: comma-separated fields, quoted when they hold a blank, a control
// character, a comma or a double quote (doubled inside), records ending in CR LF.
class TQvCsvBase {
public:
  // One line of fields as it goes into the file, encoded (without the line end).
  static QByteArray RecordBytes(const QStringList &values);
  // Splits text into records of fields; a quoted field may span several lines.
  static QList<QStringList> ParseRecords(const QString &text);

  // Starts a new file with the header line. Nothing replaces the file on disk until Close, so
  // a failed export leaves a previous file whole. Raises EFOpenError when an existing file
  // cannot be written over and EFCreateError when a missing one cannot be made.
  void DataBaseCreate(const QString &AFileName, const QStringList &AFieldNames);
  void RecordAppend(const QStringList &values);
  // Records already in bytes, line ends included.
  void RecordsAppend(std::string_view bytes);
  // Replaces the file with what was written; raises like DataBaseCreate when not all of it
  // reached the disk.
  void DataBaseClose();

  // Reads a whole file; its first record gives the field names. Raises EFOpenError, also for
  // a path that names no regular file.
  void DataBaseOpen(const QString &AFileName);
  const QStringList &FieldNames() const { return FFieldNames; }
  const QList<QStringList> &Records() const { return FRecords; }

private:
  void WriteBlock();

  std::unique_ptr<Platform::TFileWriter> FFile;
  // The records not yet written.
  TQvCsvBytes FBlock;
  QStringList FFieldNames;
  QList<QStringList> FRecords;
};

namespace FieldCsv {

// Writes the events of database AFileID in list order, replacing the file: one record per event
// with its 24 values in the order of FieldColumnNames.
void SaveToFileCSV(const TQvFields &fields, const QString &AFileName, int AFileID);

// Reading a record into an event is not designed yet: raises Exception.
void LoadFromCSV(TQvField &field, const QStringList &record, int AFileID, const QStringList &ANames,
                 const TQvFieldOnChange &AOnChange);
// Replaces the events of database AFileID with the file's records; ANames pairs the file's
// columns with the event's fields. Fails at the first record while the reader above does.
void LoadFromCSV(TQvFields &fields, const QString &AFileName, int AFileID,
                 const QStringList &ANames, bool AFirstRowIsHeader,
                 const TQvFieldOnChange &AOnChange);

} // namespace FieldCsv

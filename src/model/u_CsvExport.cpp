/*
 * Turns events into CSV bytes and CSV text back into lists of strings. On export the events are
 * formatted in parallel into separate byte buffers, which are then handed in order to one file
 * writer and committed at the end. A field writer puts each value straight into room reserved
 * beforehand and does no bounds checks of its own, so each caller must reserve enough first. On
 * import the whole file is decoded and split by a small parser, but the step that would fill an
 * event from a record raises.
 */
#include "u_CsvExport.h"

#include "Errors.h"
#include "FileAccess.h"
#include "u_AnsiText.h"
#include "u_FieldXml.h"
#include "u_Log.h"
#include "u_Parallel.h"
#include "u_Progress.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <string>
#include <type_traits>
#include <vector>

// The position in this array is the column number: the header is written from it, and FormatRecord
// puts its values out in the same order. Moving a name means moving the matching call there and
// the caption below.
const std::array<QString, 24> FieldColumnNames{
    QStringLiteral("TaskTime"),
    QStringLiteral("RepetitionActive"),
    QStringLiteral("RepetitionPeriodNumber"),
    QStringLiteral("RepetitionPeriodType"),
    QStringLiteral("RepetitionPeriodItemsActive"),
    QStringLiteral("RepetitionPeriodItems"),
    QStringLiteral("RepetitionPeriodEndOfMonth"),
    QStringLiteral("RepetitionEndType"),
    QStringLiteral("RepetitionEndCount"),
    QStringLiteral("RepetitionEndTime"),
    QStringLiteral("BeforeActive"),
    QStringLiteral("BeforeType"),
    QStringLiteral("BeforeAbsoluteTime"),
    QStringLiteral("BeforeRelativeNumber"),
    QStringLiteral("BeforeRelativeType"),
    QStringLiteral("AfterActive"),
    QStringLiteral("AfterType"),
    QStringLiteral("AfterAbsoluteTime"),
    QStringLiteral("AfterRelativeNumber"),
    QStringLiteral("AfterRelativeType"),
    QStringLiteral("RemindTime"),
    QStringLiteral("Cathegory"),
    QStringLiteral("Description"),
    QStringLiteral("AutoShowDetails"),
};

// Runs parallel to FieldColumnNames, so index 0 captions TaskTime and index 23 captions
// AutoShowDetails.
const std::array<QString, 24> FieldColumnCaptions{
    QStringLiteral("Datum a čas"),
    QStringLiteral("Opakování: Zapnuto / Vypnuto"),
    QStringLiteral("Opakování: Interval: Číslo"),
    QStringLiteral("Opakování: Interval: Typ"),
    QStringLiteral("Opakování: Interval: Pouze v: Zapnuto / Vypnuto"),
    QStringLiteral("Opakování: Interval: Pouze v: Výčet"),
    QStringLiteral("Opakování: Interval: Konec měsíce"),
    QStringLiteral("Opakování: Konec: Typ"),
    QStringLiteral("Opakování: Konec: Zbývá opakování"),
    QStringLiteral("Opakování: Konec: Konkrétní čas"),
    QStringLiteral("Předstih: Zapnuto / Vypnuto"),
    QStringLiteral("Předstih: Absolutně / Relativně"),
    QStringLiteral("Předstih: Absolutně: Čas"),
    QStringLiteral("Předstih: Relativně: Číslo"),
    QStringLiteral("Předstih: Relativně: Typ"),
    QStringLiteral("Vypršení: Zapnuto / Vypnuto"),
    QStringLiteral("Vypršení: Absolutně / Relativně"),
    QStringLiteral("Vypršení: Absolutně: Čas"),
    QStringLiteral("Vypršení: Relativně: Číslo"),
    QStringLiteral("Vypršení: Relativně: Typ"),
    QStringLiteral("Připomenutí"),
    QStringLiteral("Kategorie"),
    QStringLiteral("Popis"),
    QStringLiteral("Zobrazit okno s detaily"),
};

namespace {

const QString FieldsModule = QStringLiteral("Fields");

// Works on a copy, because replace changes the string it is called on.
QString WithFileName(const QString &pattern, const QString &fileName) {
  return QString(pattern).replace(QStringLiteral("%FileName%"), fileName);
}

// A written block goes to the file once it is this large.
constexpr size_t BlockSize = 64 * 1024;
// The longest a field of a fixed kind (a number, a word, a date and time) can be, quotes and
// separator included.
constexpr size_t MaxFixedField = 64;

// The cast to unsigned matters for plain char, which may be signed: a byte from 0x80 up would
// otherwise be negative and count as a control character. An empty field needs no quotes.
template <typename Char> bool NeedsQuotes(const Char *begin, const Char *end) {
  return std::any_of(begin, end, [](Char c) {
    return static_cast<std::make_unsigned_t<Char>>(c) <= 32 || c == ',' || c == '"';
  });
}

// Runs are short: a plain loop costs less than a call to copy them.
char *PutRun(char *out, const char *begin, const char *end) {
  while (begin < end)
    *out++ = *begin++;
  return out;
}

// Encoding gives at most one byte per UTF-16 unit, which is what Room counts on. The char overload
// above copies bytes unchanged, so it suits only text that is already ASCII.
char *PutRun(char *out, const char16_t *begin, const char16_t *end) {
  return AnsiText::EncodeInto(out, QStringView(begin, end));
}

// Writes the fields of one record at a place with room enough: each field quoted when needed
// with every double quote doubled, the text between the quotes encoded in whole runs.
class TFieldWriter {
public:
  // The writer keeps only a bare pointer into the caller's buffer, so that buffer must not grow or
  // move while a record is being written.
  explicit TFieldWriter(char *at) : FAt(at) {}

  // The room a text field can take: one byte per unit, doubled quotes, enclosing quotes, comma.
  static size_t Room(QStringView text) { return 2 * static_cast<size_t>(text.size()) + 3; }

  void Ascii(std::string_view value) { Put(value.data(), value.data() + value.size()); }
  void Text(QStringView value) { Put(value.utf16(), value.utf16() + value.size()); }
  // Flags, numbers and the enumerations' words never need quotes, so they are written as they
  // are, without looking for characters that would.
  void Flag(bool value) {
    Separate();
    *FAt++ = value ? '1' : '0';
  }
  void Number(int value) {
    Separate();
    FAt = std::to_chars(FAt, FAt + MaxFixedField, value).ptr;
  }
  void Word(std::string_view value) {
    Separate();
    FAt = PutRun(FAt, value.data(), value.data() + value.size());
  }
  // The value 0 (30.12.1899, no time) stands in most unused date fields.
  void Time(TDateTime value) {
    // This form holds no blank, comma or quote, so it can skip both the formatting and the search
    // for characters to quote. Other values go through Ascii, which adds quotes when their text
    // contains a blank.
    if (value == 0) {
      Word("30.12.1899");
      return;
    }
    DateTime::TDateTimeText text;
    Ascii(DateTime::DateTimeToText(value, text));
  }
  char *End() const { return FAt; }
  // Adds the line end and returns the place after it, ready for TQvCsvBytes::Written. End gives
  // the same place without a line end.
  char *EndRecord() {
    *FAt++ = '\r';
    *FAt++ = '\n';
    return FAt;
  }

private:
  // Every field starts with this call, so commas stand only between fields: the first call just
  // sets the flag, and an empty field still gets its comma.
  void Separate() {
    if (FStarted)
      *FAt++ = ',';
    FStarted = true;
  }

  template <typename Char> void Put(const Char *begin, const Char *end) {
    Separate();
    if (!NeedsQuotes(begin, end)) {
      FAt = PutRun(FAt, begin, end);
      return;
    }
    *FAt++ = '"';
    // Copies up to the next quote, writes that quote twice and goes on behind it. For a"b the runs
    // are a and b, giving "a""b" with the enclosing quotes: 6 bytes, or 7 with a comma, where Room
    // allows 2 * 3 + 3 = 9. Cutting at a quote cannot split a surrogate pair.
    for (const Char *run = begin; run < end;) {
      const Char *quote = std::find(run, end, Char('"'));
      FAt = PutRun(FAt, run, quote);
      if (quote == end)
        break;
      *FAt++ = '"';
      *FAt++ = '"';
      run = quote + 1;
    }
    *FAt++ = '"';
  }

  char *FAt;
  bool FStarted = false;
};

// Room for a record of these texts, its line end included.
size_t RoomFor(const QStringList &values) {
  // Starts at 2 for the CR LF, so even a record without fields has room for its line end.
  size_t room = 2;
  for (const QString &value : values)
    room += TFieldWriter::Room(value);
  return room;
}

// A small parser state over the decoded text; fields and records end at unquoted commas and
// line ends.
class TCsvParser {
public:
  // Holds a reference to the text, not a copy, so the text must outlive the parser.
  explicit TCsvParser(const QString &text) : FText(text) {}
  QList<QStringList> Records() {
    QList<QStringList> records;
    while (FPos < FText.size()) {
      QStringList record = Record();
      // Drops blank lines, which parse as a single empty field. Record returns at least one field,
      // so first() has something to read.
      if (record.size() > 1 || !record.first().isEmpty())
        records.append(record);
    }
    return records;
  }

private:
  QStringList Record() {
    QStringList fields;
    for (;;) {
      fields.append(Field());
      // Checked after the field is added, so a text ending in a comma still yields its last empty
      // field: "a," gives "a" and "".
      if (FPos >= FText.size())
        return fields;
      const QChar c = FText.at(FPos++);
      // CR LF is consumed as one line end; a lone CR or a lone LF ends the record as well.
      if (c == QLatin1Char('\r') && FPos < FText.size() && FText.at(FPos) == QLatin1Char('\n'))
        ++FPos;
      if (c != QLatin1Char(','))
        return fields;
    }
  }
  static bool IsSeparator(QChar c) {
    return c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
  }
  QString Field() {
    if (FPos < FText.size() && FText.at(FPos) == QLatin1Char('"'))
      return QuotedField();
    const qsizetype start = FPos;
    while (FPos < FText.size() && !IsSeparator(FText.at(FPos)))
      ++FPos;
    return FText.mid(start, FPos - start);
  }
  // Within the quotes, commas and line ends are plain content and a doubled quote stands for one.
  // So "a""b"c reads as a"bc, the c coming from the loop after the closing quote. When the closing
  // quote is missing, the field runs to the end of the text.
  QString QuotedField() {
    QString value;
    ++FPos;
    while (FPos < FText.size()) {
      const QChar c = FText.at(FPos++);
      if (c != QLatin1Char('"')) {
        value += c;
      } else if (FPos < FText.size() && FText.at(FPos) == QLatin1Char('"')) {
        value += c;
        ++FPos;
      } else {
        break;
      }
    }
    // Text after the closing quote still belongs to the field.
    while (FPos < FText.size() && !IsSeparator(FText.at(FPos)))
      value += FText.at(FPos++);
    return value;
  }

  const QString &FText;
  qsizetype FPos = 0;
};

// The members, then the list of removed members after the ";", which is always empty.
std::string PeriodItemsText(const TQvFieldPeriodItems &items) {
  // Items 1 and 3 give "1,3;", which the writer then quotes because of the comma; no items give
  // ";".
  std::string text;
  items.ForEach([&text](int item) {
    if (!text.empty())
      text += ',';
    text += std::to_string(item);
  });
  return text + ';';
}

// An ordinal outside the list gives an empty word, and so an empty field, instead of reading past
// the end. The returned view points at a string literal, so it outlives the list.
std::string_view WordOf(std::initializer_list<std::string_view> words, int ordinal) {
  if (ordinal < 0 || ordinal >= static_cast<int>(words.size()))
    return {};
  return *(words.begin() + ordinal);
}

// The word is picked by the enumeration's numeric value, 0 being "Absolute", so the order of the
// words here must follow the enumerators.
std::string_view EndTypeText(TQvFieldRepetitionEndType value) {
  return WordOf({"Absolute", "Count", "Permanent"}, value);
}

std::string_view BeforeAfterText(int value) {
  return WordOf({"Absolute", "Relative"}, value);
}

} // namespace

// --- TQvCsvBytes, TQvCsvBase ---

char *TQvCsvBytes::Room(size_t maxSize) {
  // Growing at least doubles the buffer, so many small records cause few copies, and the first
  // request takes at least 64 KB. Growth moves the bytes, which makes pointers from earlier calls
  // invalid: fill the room and call Written before asking again.
  if (FUsed + maxSize > FCapacity) {
    FCapacity = std::max({FUsed + maxSize, 2 * FCapacity, BlockSize});
    auto bytes = std::make_unique_for_overwrite<char[]>(FCapacity);
    std::copy(FBytes.get(), FBytes.get() + FUsed, bytes.get());
    FBytes = std::move(bytes);
  }
  return FBytes.get() + FUsed;
}

QByteArray TQvCsvBase::RecordBytes(const QStringList &values) {
  QByteArray line(static_cast<qsizetype>(RoomFor(values)), Qt::Uninitialized);
  TFieldWriter out(line.data());
  for (const QString &value : values)
    out.Text(value);
  // The array was made at the longest possible size and left uninitialized, so it is cut back to
  // the bytes really written.
  line.truncate(out.End() - line.data());
  return line;
}

QList<QStringList> TQvCsvBase::ParseRecords(const QString &text) {
  return TCsvParser(text).Records();
}

void TQvCsvBase::DataBaseCreate(const QString &AFileName, const QStringList &AFieldNames) {
  // Lets go of any writer still held, without committing it, before the new one is opened.
  FFile.reset();
  FFile = std::make_unique<Platform::TFileWriter>(AFileName);
  FFieldNames = AFieldNames;
  // The header goes through the same block as records do, so it usually waits in memory until the
  // next WriteBlock.
  RecordAppend(AFieldNames);
}

void TQvCsvBase::WriteBlock() {
  const std::string_view bytes = FBlock.Bytes();
  if (bytes.empty())
    return;
  // fromRawData wraps the block's memory without copying it, so the block is cleared only after
  // Write has returned.
  FFile->Write(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  FBlock.Clear();
}

void TQvCsvBase::RecordAppend(const QStringList &values) {
  TFieldWriter out(FBlock.Room(RoomFor(values)));
  for (const QString &value : values)
    out.Text(value);
  FBlock.Written(out.EndRecord());
  // The size is checked after a whole record is in, so a block may exceed 64 KB but does not end
  // in the middle of a record.
  if (FBlock.Bytes().size() >= BlockSize)
    WriteBlock();
}

void TQvCsvBase::RecordsAppend(std::string_view bytes) {
  // Records still waiting in the block come first; without this the header would land behind the
  // exported events.
  WriteBlock();
  FFile->Write(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void TQvCsvBase::DataBaseClose() {
  // With no file open this does nothing, so a second call has no effect.
  if (!FFile)
    return;
  // The last block is usually below the size that triggers a write, so it must go out before the
  // commit.
  WriteBlock();
  FFile->Commit();
  FFile.reset();
}

void TQvCsvBase::DataBaseOpen(const QString &AFileName) {
  QFile file(AFileName);
  if (AFileName.isEmpty() || !Platform::OpenRegularFile(file))
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, file.errorString()));
  FRecords = ParseRecords(AnsiText::Decode(file.readAll()));
  // Takes the header out of the list, so Records() starts with the record after it. An empty file
  // leaves both lists empty.
  FFieldNames = FRecords.isEmpty() ? QStringList() : FRecords.takeFirst();
}

// --- FieldCsv ---

namespace FieldCsv {

namespace {

// The record straight into the bytes, every field formatted in place.
void FormatRecord(const FieldXml::TWrittenField &source, TQvCsvBytes &out) {
  // Room for all 24 fields is taken in one request, so the writer's pointer holds to the end: 22
  // fields of a fixed kind, the two texts by their length, and 2 bytes for CR LF. A new column
  // needs its share here, a call at its place below and an entry in both column arrays.
  const TQvField &field = *source.Field;
  const QString &cathegory = field.Cathegory();
  const QString &description = field.Description();
  TFieldWriter w(out.Room(22 * MaxFixedField + TFieldWriter::Room(cathegory) +
                          TFieldWriter::Room(description) + 2));
  w.Time(field.TaskTime());
  w.Flag(source.RepetitionActive);
  w.Number(field.RepetitionPeriodNumber());
  w.Word(FieldXml::PeriodTypeText(field.RepetitionPeriodType()));
  w.Flag(field.RepetitionPeriodItemsActive());
  w.Ascii(PeriodItemsText(field.RepetitionPeriodItems()));
  w.Flag(field.RepetitionPeriodEndOfMonth());
  w.Word(EndTypeText(field.RepetitionEndType()));
  w.Number(field.RepetitionEndCount());
  w.Time(field.RepetitionEndTime());
  w.Flag(field.BeforeActive());
  w.Word(BeforeAfterText(field.BeforeType()));
  w.Time(field.BeforeAbsoluteTime());
  w.Number(field.BeforeRelativeNumber());
  w.Word(FieldXml::PeriodTypeText(field.BeforeRelativeType()));
  w.Flag(field.AfterActive());
  w.Word(BeforeAfterText(field.AfterType()));
  w.Time(field.AfterAbsoluteTime());
  w.Number(field.AfterRelativeNumber());
  w.Word(FieldXml::PeriodTypeText(field.AfterRelativeType()));
  w.Time(field.RemindTime());
  w.Text(cathegory);
  w.Text(description);
  w.Flag(field.AutoShowDetails());
  out.Written(w.EndRecord());
}

void FormatChunk(const std::vector<FieldXml::TWrittenField> &sources, size_t begin, size_t end,
                 TQvCsvBytes &out) {
  for (size_t i = begin; i < end; ++i) {
    // Asks for the event a full distance ahead and for its texts at half of that, since finding
    // the texts needs the event itself. Both checks keep the index inside this chunk.
    if (i + PrefetchDistance < end)
      PrefetchField(*sources[i + PrefetchDistance].Field);
    if (i + PrefetchDistance / 2 < end)
      PrefetchFieldTexts(*sources[i + PrefetchDistance / 2].Field);
    FormatRecord(sources[i], out);
  }
}

// The records are formatted in chunks on several threads, then written in order.
void WriteRecords(TQvCsvBase &CSV, const std::vector<FieldXml::TWrittenField> &sources) {
  using FieldXml::WrittenChunk;
  // Rounds up so that a partial last chunk counts: if WrittenChunk were 100, 250 events would make
  // (250 + 99) / 100 = 3 chunks, the last covering 200 to 249. Each task writes only to its own
  // buffer, so the formatting needs no lock.
  std::vector<TQvCsvBytes> chunks((sources.size() + WrittenChunk - 1) / WrittenChunk);
  Parallel::ForEach(chunks.size(), Parallel::CoreCount(), [&](size_t chunk, size_t) {
    FormatChunk(sources, chunk * WrittenChunk, std::min(sources.size(), (chunk + 1) * WrittenChunk),
                chunks[chunk]);
  });
  for (TQvCsvBytes &chunk : chunks) {
    CSV.RecordsAppend(chunk.Bytes());
    // Frees each buffer as soon as it is written, so memory use shrinks while the file grows.
    chunk = TQvCsvBytes();
  }
}

} // namespace

void SaveToFileCSV(const TQvFields &fields, const QString &AFileName, int AFileID) {
  const QString location = QStringLiteral("SaveToFileCSV");
  LogAdd(FieldsModule, location, QStringLiteral("Count"), fields.Count());
  TQvProgressScope scope(
      fields.frmProgress(),
      WithFileName(QStringLiteral("Ukládání databáze (%FileName%)..."), AFileName), 0,
      fields.Count() - 1);
  TQvCsvBase CSV;
  CSV.DataBaseCreate(AFileName, QStringList(FieldColumnNames.begin(), FieldColumnNames.end()));
  LogAdd(FieldsModule, location, QStringLiteral("Count"), fields.Count());
  WriteRecords(CSV, FieldXml::FieldsOfFile(fields, AFileID));
  // Only this call commits the file; an exception in any step before it skips the commit.
  CSV.DataBaseClose();
}

void LoadFromCSV(TQvField &, const QStringList &, int, const QStringList &,
                 const TQvFieldOnChange &) {
  throw Exception(QStringLiteral("TQvField.LoadFromCSV Not Implemented Yet!"));
}

void LoadFromCSV(TQvFields &fields, const QString &AFileName, int AFileID,
                 const QStringList &ANames, bool AFirstRowIsHeader,
                 const TQvFieldOnChange &AOnChange) {
  fields.DeleteFileID(AFileID);
  TQvCsvBase CSV;
  CSV.DataBaseOpen(AFileName);
  TQvProgress *progress = fields.frmProgress();
  TQvProgressScope scope(
      progress, WithFileName(QStringLiteral("Načítání databáze (%FileName%)..."), AFileName), 0);
  const QList<QStringList> &records = CSV.Records();
  int counter = 0;
  for (qsizetype r = AFirstRowIsHeader ? 1 : 0; r < records.size(); ++r) {
    // The progress object may be null, in which case records are not counted.
    if (progress)
      progress->ProgressSet(++counter);
    TQvField *field = fields.Add();
    try {
      LoadFromCSV(*field, records.at(r), AFileID, ANames, AOnChange);
    } catch (...) {
      // Takes the event just added out again before passing the exception on, so a failed record
      // leaves no half-filled event in the list. Events from earlier records stay.
      fields.Delete(fields.IndexOf(field));
      throw;
    }
  }
}

} // namespace FieldCsv

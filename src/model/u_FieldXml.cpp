#include "u_FieldXml.h"

#include "Errors.h"
#include "FileAccess.h"
#include "u_Log.h"
#include "u_Parallel.h"
#include "u_Progress.h"
#include "u_XmlText.h"
#include "u_XmlValues.h"
#include "u_XmlWriter.h"

#include <QFile>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <functional>
#include <future>
#include <optional>

namespace FieldXml {

namespace {

const QString FieldModule = QStringLiteral("QvField");
const QString FieldsModule = QStringLiteral("QvFields");

constexpr std::array<std::string_view, 7> PeriodTypeWords{"None",  "Minutes", "Hours", "Days",
                                                          "Weeks", "Months",  "Years"};
constexpr std::array<std::string_view, 3> EndTypeWords{"Absolute", "Count", "Permanent"};
constexpr std::array<std::string_view, 2> BeforeAfterWords{"Absolute", "Relative"};

// The children of a Field element in the order the writer creates them.
enum Row {
  rTaskTime,
  rRepetitionActive,
  rRepetitionPeriodNumber,
  rRepetitionPeriodType,
  rRepetitionPeriodItemsActive,
  rRepetitionPeriodItems,
  rRepetitionEndOfMonth,
  rRepetitionEndType,
  rRepetitionEndCount,
  rRepetitionEndTime,
  rBeforeActive,
  rBeforeType,
  rBeforeAbsoluteTime,
  rBeforeRelativeNumber,
  rBeforeRelativeType,
  rAfterActive,
  rAfterType,
  rAfterAbsoluteTime,
  rAfterRelativeNumber,
  rAfterRelativeType,
  rRemindTime,
  rCathegory,
  rDescription,
  rAutoShowDetails,
  RowCount
};

constexpr std::array<std::string_view, RowCount> RowNames{"TaskTime",
                                                          "RepetitionActive",
                                                          "RepetitionPeriodNumber",
                                                          "RepetitionPeriodType",
                                                          "RepetitionPeriodItemsActive",
                                                          "RepetitionPeriodItems",
                                                          "RepetitionEndOfMonth",
                                                          "RepetitionEndType",
                                                          "RepetitionEndCount",
                                                          "RepetitionEndTime",
                                                          "BeforeActive",
                                                          "BeforeType",
                                                          "BeforeAbsoluteTime",
                                                          "BeforeRelativeNumber",
                                                          "BeforeRelativeType",
                                                          "AfterActive",
                                                          "AfterType",
                                                          "AfterAbsoluteTime",
                                                          "AfterRelativeNumber",
                                                          "AfterRelativeType",
                                                          "RemindTime",
                                                          "Cathegory",
                                                          "Description",
                                                          "AutoShowDetails"};

// The row of a child's name; files we wrote list the rows in order, so the expected row is tried
// before the others. The names are string literals, hence zero-terminated like the parser's, and
// one strcmp per child costs less than measuring the name and then comparing it.
int RowOf(const char *name, int expected) {
  if (expected < RowCount && std::strcmp(name, RowNames[static_cast<size_t>(expected)].data()) == 0)
    return expected;
  for (int i = 0; i < RowCount; ++i) {
    if (std::strcmp(name, RowNames[static_cast<size_t>(i)].data()) == 0)
      return i;
  }
  return -1;
}

// The first child of each row's name, found in one pass over the children. Every pugixml accessor
// is a call into the library, so the rows are kept as optionals (a null node costs a call to make)
// and the children are told apart by name alone: with our parse options only elements have one.
class TRows {
public:
  explicit TRows(pugi::xml_node element) {
    int expected = 0;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
      const int row = RowOf(child.name(), expected);
      if (row < 0)
        continue;
      if (!FRows[static_cast<size_t>(row)])
        FRows[static_cast<size_t>(row)] = child;
      expected = row + 1;
    }
  }
  pugi::xml_node Node(Row row) const { return FRows[row] ? *FRows[row] : pugi::xml_node(); }
  std::string_view Value(Row row) const { return FRows[row] ? FRows[row]->child_value() : ""; }

private:
  std::array<std::optional<pugi::xml_node>, RowCount> FRows;
};

void WriteBool(TQvXmlWriter &writer, Row row, bool value) {
  writer.AsciiElement(RowNames[row], XmlValues::BoolText(value));
}

void WriteInteger(TQvXmlWriter &writer, Row row, int value) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  writer.AsciiElement(RowNames[row], std::string_view(buffer, result.ptr - buffer));
}

template <size_t N>
void WriteWord(TQvXmlWriter &writer, Row row, const std::array<std::string_view, N> &words,
               int ordinal) {
  writer.AsciiElement(RowNames[row], XmlValues::WordText(words, ordinal));
}

void WriteDateTime(TQvXmlWriter &writer, Row row, TDateTime value) {
  XmlValues::WriteDateTime(writer, RowNames[row], value);
}

std::string PeriodItemsText(const TQvFieldPeriodItems &items) {
  std::string text;
  items.ForEach([&text](int i) {
    if (!text.empty())
      text += ',';
    text += std::to_string(i);
  });
  return text;
}

TQvFieldPeriodItems ReadPeriodItems(pugi::xml_node element) {
  TQvFieldPeriodItems items;
  XmlValues::ReadItemSet(
      element, [&](int i) { items.Include(i); }, [&](int i) { items.Exclude(i); });
  return items;
}

void RepairRepetition(TQvField &field, bool repetitionActive, pugi::xml_node periodType) {
  if (field.RepetitionPeriodType() != qvfptNone || !repetitionActive)
    return;
  const QString location = QStringLiteral("LoadFromXML");
  LogAdd(FieldModule, location,
         QStringLiteral("Warning: Source file corrupted! Setting PeriodActive and AfterActive to "
                        "false."));
  LogAdd(FieldModule, location, QStringLiteral("- Start of variables -"));
  LogAdd(FieldModule, location, QStringLiteral("Loaded RepetitionActive"), repetitionActive);
  LogAdd(FieldModule, location, QStringLiteral("Loaded RepetitionPeriodType"),
         XmlValues::ElementText(periodType));
  LogAdd(FieldModule, location, QStringLiteral("FileID"), field.FileID());
  LogAdd(FieldModule, location, QStringLiteral("ID"), field.ID());
  LogAdd(FieldModule, location, QStringLiteral("- End of variables -"));
  field.SetRepetitionActive(false);
  field.SetAfterActive(false);
}

// An advance warning or expiry that the file switches on but that leaves the calendar is
// switched off, like a broken repetition, and the event keeps everything else it holds. The
// other rows went in with it off, so only switching it on can fail, and the setter that fails
// changes nothing.
void SwitchOnIfUsable(TQvField &field, const TRows &rows, bool active, const char *what,
                      void (TQvField::*setActive)(bool), std::initializer_list<Row> shown) {
  if (!active)
    return;
  try {
    (field.*setActive)(true);
  } catch (const EConvertError &e) {
    const QString location = QStringLiteral("LoadFromXML");
    LogAdd(FieldModule, location,
           QStringLiteral("Warning: %1 out of range! Setting %1Active to false.")
               .arg(QLatin1String(what)));
    LogAdd(FieldModule, location, QStringLiteral("- Start of variables -"));
    LogAdd(FieldModule, location, QStringLiteral("Error"), e.Message());
    LogAdd(FieldModule, location, QStringLiteral("Loaded TaskTime"), field.TaskTime());
    for (const Row row : shown)
      LogAdd(FieldModule, location, QStringLiteral("Loaded %1").arg(QLatin1String(RowNames[row])),
             XmlValues::ElementText(rows.Node(row)));
    LogAdd(FieldModule, location, QStringLiteral("FileID"), field.FileID());
    LogAdd(FieldModule, location, QStringLiteral("ID"), field.ID());
    LogAdd(FieldModule, location, QStringLiteral("- End of variables -"));
  }
}

QString WithFileName(const char *pattern, const QString &fileName) {
  return QString::fromUtf8(pattern).replace(QStringLiteral("%FileName%"), fileName);
}

// Most events of a database share a few category texts: one decoded text per distinct stored
// text serves them all, which spares a string per event.
class TTextCache {
public:
  QString Text(std::string_view raw) {
    for (const auto &[stored, text] : FEntries) {
      if (stored == raw)
        return text;
    }
    if (FEntries.size() == MaxEntries)
      FEntries.pop_back();
    FEntries.emplace_back(std::string(raw), XmlText::Decode(raw));
    return FEntries.back().second;
  }

private:
  static constexpr size_t MaxEntries = 16;
  std::vector<std::pair<std::string, QString>> FEntries;
};

} // namespace

TQvFieldPeriodType LoadPeriodType(std::string_view text, TQvFieldPeriodType defaultValue) {
  return static_cast<TQvFieldPeriodType>(XmlValues::ReadWord(text, PeriodTypeWords, defaultValue));
}

TQvFieldPeriodType LoadPeriodType(const QString &text, TQvFieldPeriodType defaultValue) {
  return LoadPeriodType(std::string_view(text.toUtf8().toStdString()), defaultValue);
}

QString SavePeriodType(TQvFieldPeriodType value) {
  const std::string_view word = PeriodTypeText(value);
  return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}

std::string_view PeriodTypeText(TQvFieldPeriodType value) {
  return XmlValues::WordText(PeriodTypeWords, value);
}

TQvFieldRepetitionEndType LoadRepetitionEndType(std::string_view text,
                                                TQvFieldRepetitionEndType defaultValue) {
  return static_cast<TQvFieldRepetitionEndType>(
      XmlValues::ReadWord(text, EndTypeWords, defaultValue));
}

TQvFieldBeforeType LoadBeforeType(std::string_view text, TQvFieldBeforeType defaultValue) {
  return static_cast<TQvFieldBeforeType>(XmlValues::ReadWord(text, BeforeAfterWords, defaultValue));
}

TQvFieldAfterType LoadAfterType(std::string_view text, TQvFieldAfterType defaultValue) {
  return static_cast<TQvFieldAfterType>(XmlValues::ReadWord(text, BeforeAfterWords, defaultValue));
}

namespace {

void LoadValues(TQvField &field, pugi::xml_node element, TTextCache *cathegories = nullptr) {
  using namespace XmlValues;
  const TRows r(element);
  field.SetTaskTime(ReadDateTime(r.Node(rTaskTime), 0));
  const bool repetitionActive = ReadBool(r.Value(rRepetitionActive), true);
  field.SetRepetitionActive(repetitionActive);
  field.SetRepetitionPeriodNumber(ReadInteger(r.Value(rRepetitionPeriodNumber)));
  field.SetRepetitionPeriodType(LoadPeriodType(r.Value(rRepetitionPeriodType), qvfptNone));
  field.SetRepetitionPeriodItemsActive(ReadBool(r.Value(rRepetitionPeriodItemsActive), true));
  field.SetRepetitionPeriodItems(ReadPeriodItems(r.Node(rRepetitionPeriodItems)));
  field.SetRepetitionPeriodEndOfMonth(ReadBool(r.Value(rRepetitionEndOfMonth), false));
  field.SetRepetitionEndType(LoadRepetitionEndType(r.Value(rRepetitionEndType), qvfretAbsolute));
  field.SetRepetitionEndCount(ReadInteger(r.Value(rRepetitionEndCount)));
  field.SetRepetitionEndTime(ReadDateTime(r.Node(rRepetitionEndTime), 0));
  // A new event has the warning and the expiry off; each is switched on once its values are in.
  field.SetBeforeType(LoadBeforeType(r.Value(rBeforeType), qvfbtAbsolute));
  field.SetBeforeAbsoluteTime(ReadDateTime(r.Node(rBeforeAbsoluteTime), 0));
  field.SetBeforeRelativeNumber(ReadInteger(r.Value(rBeforeRelativeNumber)));
  field.SetBeforeRelativeType(LoadPeriodType(r.Value(rBeforeRelativeType), qvfptNone));
  SwitchOnIfUsable(field, r, ReadBool(r.Value(rBeforeActive), true), "Before",
                   &TQvField::SetBeforeActive,
                   {rBeforeType, rBeforeRelativeNumber, rBeforeRelativeType});
  field.SetAfterType(LoadAfterType(r.Value(rAfterType), qvfatAbsolute));
  field.SetAfterAbsoluteTime(ReadDateTime(r.Node(rAfterAbsoluteTime), 0));
  field.SetAfterRelativeNumber(ReadInteger(r.Value(rAfterRelativeNumber)));
  field.SetAfterRelativeType(LoadPeriodType(r.Value(rAfterRelativeType), qvfptNone));
  SwitchOnIfUsable(field, r, ReadBool(r.Value(rAfterActive), true), "After",
                   &TQvField::SetAfterActive,
                   {rAfterType, rAfterRelativeNumber, rAfterRelativeType});
  field.SetRemindTime(ReadDateTime(r.Node(rRemindTime), 0));
  field.SetCathegory(cathegories ? cathegories->Text(r.Value(rCathegory))
                                 : ElementText(r.Node(rCathegory)));
  field.SetDescription(ElementText(r.Node(rDescription)));
  field.SetAutoShowDetails(ReadBool(r.Value(rAutoShowDetails), true));
  RepairRepetition(field, repetitionActive, r.Node(rRepetitionPeriodType));
}

} // namespace

void LoadFromXML(TQvField &field, pugi::xml_node element, int AFileID,
                 const TQvFieldOnChange &AOnChange) {
  field.SetFileID(AFileID);
  // The values go in through the setters without a change handler, so the event reports to
  // AOnChange once they are all in rather than once per value; the end state is the same.
  field.SetOnChange({});
  try {
    LoadValues(field, element);
  } catch (...) {
    field.SetOnChange(AOnChange);
    throw;
  }
  field.SetOnChange(AOnChange);
}

namespace {

// One "Field" element with its 24 children.
void SaveToXML(const TWrittenField &written, TQvXmlWriter &writer) {
  const TQvField &field = *written.Field;
  writer.Open("Field");
  WriteDateTime(writer, rTaskTime, field.TaskTime());
  WriteBool(writer, rRepetitionActive, written.RepetitionActive);
  WriteInteger(writer, rRepetitionPeriodNumber, field.RepetitionPeriodNumber());
  WriteWord(writer, rRepetitionPeriodType, PeriodTypeWords, field.RepetitionPeriodType());
  WriteBool(writer, rRepetitionPeriodItemsActive, field.RepetitionPeriodItemsActive());
  XmlValues::WriteItemSet(writer, RowNames[rRepetitionPeriodItems],
                          PeriodItemsText(field.RepetitionPeriodItems()));
  WriteBool(writer, rRepetitionEndOfMonth, field.RepetitionPeriodEndOfMonth());
  WriteWord(writer, rRepetitionEndType, EndTypeWords, field.RepetitionEndType());
  WriteInteger(writer, rRepetitionEndCount, field.RepetitionEndCount());
  WriteDateTime(writer, rRepetitionEndTime, field.RepetitionEndTime());
  WriteBool(writer, rBeforeActive, field.BeforeActive());
  WriteWord(writer, rBeforeType, BeforeAfterWords, field.BeforeType());
  WriteDateTime(writer, rBeforeAbsoluteTime, field.BeforeAbsoluteTime());
  WriteInteger(writer, rBeforeRelativeNumber, field.BeforeRelativeNumber());
  WriteWord(writer, rBeforeRelativeType, PeriodTypeWords, field.BeforeRelativeType());
  WriteBool(writer, rAfterActive, field.AfterActive());
  WriteWord(writer, rAfterType, BeforeAfterWords, field.AfterType());
  WriteDateTime(writer, rAfterAbsoluteTime, field.AfterAbsoluteTime());
  WriteInteger(writer, rAfterRelativeNumber, field.AfterRelativeNumber());
  WriteWord(writer, rAfterRelativeType, PeriodTypeWords, field.AfterRelativeType());
  WriteDateTime(writer, rRemindTime, field.RemindTime());
  writer.TextElement(RowNames[rCathegory], field.Cathegory());
  writer.TextElement(RowNames[rDescription], field.Description());
  WriteBool(writer, rAutoShowDetails, field.AutoShowDetails());
  writer.Close();
}

} // namespace

std::vector<TWrittenField> FieldsOfFile(const TQvFields &fields, int AFileID) {
  TQvProgress *progress = fields.frmProgress();
  std::vector<TWrittenField> written;
  const int count = fields.Count();
  for (int i = 0; i < count; ++i) {
    if (progress)
      progress->ProgressSet(i);
    if (i + static_cast<int>(PrefetchDistance) < count)
      PrefetchField(*fields.Items(i + static_cast<int>(PrefetchDistance)));
    const TQvField *field = fields.Items(i);
    if (field->FileID() == AFileID)
      written.push_back({field, field->RepetitionActive()});
  }
  return written;
}

namespace {

// Fills an event, made apart from any list, from a "Field" element on the thread that parsed
// it. An element that the reader must repair or log anything about is left to the careful read
// on the calling thread (false), where its entries name the event's file and ID in their order.
bool ReadField(pugi::xml_node element, TTextCache &cathegories, std::vector<TReadElement> &out) {
  auto field = std::make_unique<TQvField>(nullptr);
  const TLogWatch watch;
  try {
    LoadValues(*field, element, &cathegories);
  } catch (...) {
    return false;
  }
  if (watch.Noted())
    return false;
  out.push_back(TReadElement{std::move(field), QString()});
  return true;
}

bool ReadElements(pugi::xml_node root, std::vector<TReadElement> &out) {
  TTextCache cathegories;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element)
      continue;
    if (std::string_view(child.name()) != "Field")
      out.push_back(TReadElement{nullptr, QString::fromUtf8(child.name())});
    else if (!ReadField(child, cathegories, out))
      return false;
  }
  return true;
}

constexpr qint64 PiecesPerThread = 4;

qint64 &ReadPieceSize() {
  static qint64 size = DefaultReadPieceSize;
  return size;
}

// A file of two pieces or more is read on as many threads as there are cores. A file of a few
// pieces per thread is cut finer, so the threads finish together.
bool ReadInPieces(TDatabaseRead &read, const QString &AFileName) {
  QFile file;
  XmlFile::OpenForReading(file, AFileName);
  XmlFile::TPieces pieces;
  XmlFile::TContentDigest digest(file.size());
  const qint64 pieceSize =
      std::min(ReadPieceSize(), file.size() / (PiecesPerThread * Parallel::CoreCount()));
  if (file.size() < 2 * ReadPieceSize() ||
      !XmlFile::CutIntoPieces(file, "Fields", "Field", pieceSize, pieces, digest))
    return false;
  read.Pieces.resize(pieces.Count());
  std::atomic<bool> careful{false};
  const bool parsed = XmlFile::ParsePieces(
      file, pieces, Parallel::CoreCount(),
      [&](size_t i, pugi::xml_node root) {
        if (!careful && !ReadElements(root, read.Pieces[i]))
          careful = true;
      },
      digest);
  if (parsed && !careful) {
    read.Digest = digest.Value();
    return true;
  }
  read.Pieces.clear();
  return false;
}

} // namespace

int TDatabaseRead::ElementCount() const {
  if (Whole)
    return XmlFile::ElementCount(Whole->Root());
  size_t count = 0;
  for (const std::vector<TReadElement> &piece : Pieces)
    count += piece.size();
  return static_cast<int>(count);
}

void SetReadPieceSize(qint64 bytes) {
  ReadPieceSize() = bytes;
}

// Every event read is stamped with one moment, on every thread. A file that cannot be cut, or
// whose pieces do not parse, or that holds an event to repair, is read whole and its events are
// filled when they go into the list, which also reports any fault as before.
void ReadDocument(TDatabaseRead &read, const QString &AFileName) {
  const DateTime::TSingleInstant instant;
  read = TDatabaseRead();
  if (ReadInPieces(read, AFileName))
    return;
  read.Whole = std::make_unique<XmlFile::TDocument>();
  XmlFile::Load(*read.Whole, AFileName);
  read.Digest = read.Whole->Digest;
  if (std::string_view(read.Whole->Root().name()) != "Fields")
    throw EParserError(
        WithFileName("Soubor (%FileName%) není ve správném formátu pro úkoly.", AFileName));
}

namespace {

std::vector<const TQvField *> LoadChildren(TQvFields &fields, TDatabaseRead &read,
                                           const QString &AFileName, int AFileID,
                                           const TQvFieldOnChange &AOnChange) {
  const QString location = QStringLiteral("LoadFromFile");
  TQvProgress *progress = fields.frmProgress();
  TQvProgressScope scope(progress, WithFileName("Načítání databáze (%FileName%)...", AFileName), 0);
  const int count = read.ElementCount();
  if (progress)
    progress->ProgressSetEnd(count - 1);
  LogAdd(FieldsModule, location, QStringLiteral("Element.Items.Count"), count);
  const auto skip = [&location](const QString &name) {
    LogAdd(FieldsModule, location, QStringLiteral("Warning! Skipping SubRoot element"), name);
  };
  int i = 0;
  std::vector<const TQvField *> loaded;
  if (read.Whole) {
    for (pugi::xml_node child = read.Whole->Root().first_child(); child;
         child = child.next_sibling()) {
      if (child.type() != pugi::node_element)
        continue;
      if (progress)
        progress->ProgressSet(i);
      ++i;
      if (std::string_view(child.name()) == "Field") {
        TQvField *field = fields.Add();
        loaded.push_back(field);
        LoadFromXML(*field, child, AFileID, AOnChange);
      } else {
        skip(QString::fromUtf8(child.name()));
      }
    }
    return loaded;
  }
  // The events filled on the reading threads join the list together, after the steps. Each
  // piece's elements are gathered into their places side by side; the places of elements that
  // are no events are then logged and closed up, in file order.
  std::vector<size_t> starts(read.Pieces.size() + 1, 0);
  for (size_t p = 0; p < read.Pieces.size(); ++p)
    starts[p + 1] = starts[p] + read.Pieces[p].size();
  std::vector<std::unique_ptr<TQvField>> events;
  Parallel::ResizeFresh(events, starts.back());
  std::atomic<bool> skipped{false};
  Parallel::ForEach(read.Pieces.size(), Parallel::CoreCount(), [&](size_t p, size_t) {
    std::vector<TReadElement> &piece = read.Pieces[p];
    for (size_t j = 0; j < piece.size(); ++j)
      if (!(events[starts[p] + j] = std::move(piece[j].Field)))
        skipped = true;
  });
  if (progress && count > 0)
    progress->ProgressSet(count - 1);
  if (skipped) {
    for (size_t p = 0; p < read.Pieces.size(); ++p)
      for (size_t j = 0; j < read.Pieces[p].size(); ++j)
        if (!events[starts[p] + j])
          skip(read.Pieces[p][j].Name);
    std::erase(events, nullptr);
  }
  loaded.reserve(events.size());
  for (const std::unique_ptr<TQvField> &event : events)
    loaded.push_back(event.get());
  fields.AdoptAll(std::move(events), AFileID, AOnChange);
  return loaded;
}

} // namespace

std::vector<const TQvField *> LoadFromDocument(TQvFields &fields, TDatabaseRead &read,
                                               const QString &AFileName, int AFileID,
                                               const TQvFieldOnChange &AOnChange) {
  const DateTime::TSingleInstant instant;
  fields.DeleteFileID(AFileID);
  // The progress operation is closed before the count of the loaded list is logged.
  std::vector<const TQvField *> loaded = LoadChildren(fields, read, AFileName, AFileID, AOnChange);
  LogAdd(FieldsModule, QStringLiteral("LoadFromFile"), QStringLiteral("Fields.Count"),
         fields.Count());
  return loaded;
}

void LoadFromFile(TQvFields &fields, const QString &AFileName, int AFileID,
                  const TQvFieldOnChange &AOnChange) {
  TDatabaseRead read;
  ReadDocument(read, AFileName);
  LoadFromDocument(fields, read, AFileName, AFileID, AOnChange);
}

namespace {

constexpr size_t WrittenBuffersPerThread = 2;

size_t &WrittenBufferEvents() {
  static size_t events = DefaultWrittenBufferEvents;
  return events;
}

// The markup goes out piece after piece, in document order, on one thread at a time.
using TPut = std::function<void(std::string_view)>;
// Writers at the events' level whose buffers serve batch after batch.
using TBatch = std::vector<TQvXmlWriter>;

// The elements of the events from `begin` on, as many as the batch's writers take, each writer's
// share written on a core of its own.
void MakeBatch(const std::vector<TWrittenField> &written, size_t begin, TBatch &batch,
               TWrittenVisitor *visitor) {
  const size_t per = WrittenBufferEvents();
  Parallel::ForEach(batch.size(), Parallel::CoreCount(), [&](size_t buffer, size_t) {
    const size_t from = std::min(written.size(), begin + buffer * per);
    const size_t to = std::min(written.size(), from + per);
    TQvXmlWriter &writer = batch[buffer];
    writer.Clear();
    // About 1.5 kB per event; a buffer that grows in few steps keeps the writing a single pass.
    writer.Reserve(static_cast<qsizetype>(to - from) * 1536);
    for (size_t i = from; i < to; ++i) {
      if (i + PrefetchDistance < to)
        PrefetchField(*written[i + PrefetchDistance].Field);
      if (i + PrefetchDistance / 2 < to)
        PrefetchFieldTexts(*written[i + PrefetchDistance / 2].Field);
      SaveToXML(written[i], writer);
      if (visitor)
        visitor->Written(i, *written[i].Field);
    }
  });
}

// A pipeline of two batches: while one goes out through put on a thread of its own, the next is
// made in the other's buffers.
void PutElements(const std::vector<TWrittenField> &written, const TPut &put,
                 TWrittenVisitor *visitor) {
  const size_t buffers = WrittenBuffersPerThread * static_cast<size_t>(Parallel::CoreCount());
  const size_t perBatch = buffers * WrittenBufferEvents();
  std::array<TBatch, 2> batches;
  for (TBatch &batch : batches)
    for (size_t i = 0; i < buffers; ++i)
      batch.emplace_back(1);
  // Declared after the batches, so a failure waits for the putting before the buffers go.
  std::future<void> putting;
  for (size_t begin = 0, k = 0; begin < written.size(); begin += perBatch, ++k) {
    TBatch &batch = batches[k % 2];
    MakeBatch(written, begin, batch, visitor);
    if (putting.valid())
      putting.get();
    putting = std::async(std::launch::async, [&put, &batch] {
      for (const TQvXmlWriter &writer : batch)
        if (!writer.View().empty())
          put(writer.View());
    });
  }
  if (putting.valid())
    putting.get();
}

// The document of the events of database AFileID handed to put while the progress is shown: the
// declaration and the root's start tag, the events' elements, the root's end tag; then finish.
void WriteFields(const TQvFields &fields, const QString &AFileName, int AFileID, const TPut &put,
                 const std::function<void()> &finish, TWrittenVisitor *visitor = nullptr) {
  TQvProgressScope progress(fields.frmProgress(),
                            WithFileName("Ukládání databáze (%FileName%)...", AFileName), 0,
                            fields.Count() - 1);
  const std::vector<TWrittenField> written = FieldsOfFile(fields, AFileID);
  if (visitor)
    visitor->Begin(written.size());
  TQvXmlWriter writer;
  writer.Open("Fields");
  if (!written.empty())
    writer.OpenChildren();
  writer.Flush(put);
  PutElements(written, put, visitor);
  writer.Close();
  writer.Flush(put);
  finish();
}

} // namespace

void SetWrittenBufferEvents(size_t events) {
  WrittenBufferEvents() = std::max<size_t>(events, 1);
}

QByteArray SaveToBytes(const TQvFields &fields, const QString &AFileName, int AFileID) {
  QByteArray bytes;
  WriteFields(
      fields, AFileName, AFileID,
      [&bytes](std::string_view piece) {
        bytes.append(piece.data(), static_cast<qsizetype>(piece.size()));
      },
      [] {});
  return bytes;
}

// The markup goes to the file batch by batch as it is made, hashed on the way: a database of
// many events is megabytes, and holding all of it first costs as much memory as the events and
// as much time as writing them. The file is opened once the events to write are known, as the
// first bytes go out.
quint64 SaveToFile(const TQvFields &fields, const QString &AFileName, int AFileID,
                   const void *AWriter, TWrittenVisitor *AVisitor) {
  std::optional<Platform::TFileWriter> file;
  XmlFile::TOrderedDigest digest;
  WriteFields(
      fields, AFileName, AFileID,
      [&](std::string_view piece) {
        if (!file)
          file.emplace(AFileName, AWriter);
        const auto size = static_cast<qsizetype>(piece.size());
        digest.Add(piece.data(), size);
        file->Write(QByteArray::fromRawData(piece.data(), size));
      },
      [&file] { file->Commit(); }, AVisitor);
  return digest.Value();
}

} // namespace FieldXml

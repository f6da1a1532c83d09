#pragma once
// The database file (kld): the events of one database as a "Fields" root with one "Field"
// element per event and one child per stored property. Reading is done in two steps so that a
// file that cannot be read never touches the events in memory: ReadDocument parses and checks
// the whole file first, and only then LoadFromDocument replaces the database's events.
#include "u_Field.h"
#include "u_XmlFile.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class TQvFields;
class TQvXmlWriter;

namespace FieldXml {

// The stored words of the enumerations, by ordinal.
TQvFieldPeriodType LoadPeriodType(std::string_view text, TQvFieldPeriodType defaultValue);
TQvFieldPeriodType LoadPeriodType(const QString &text, TQvFieldPeriodType defaultValue);
QString SavePeriodType(TQvFieldPeriodType value);
std::string_view PeriodTypeText(TQvFieldPeriodType value);
TQvFieldRepetitionEndType LoadRepetitionEndType(std::string_view text,
                                                TQvFieldRepetitionEndType defaultValue);
TQvFieldBeforeType LoadBeforeType(std::string_view text, TQvFieldBeforeType defaultValue);
TQvFieldAfterType LoadAfterType(std::string_view text, TQvFieldAfterType defaultValue);

// Fills the event from one "Field" element through its setters, so the event takes its place
// in the list and reports the changes; an element that claims a repetition without a period
// type is repaired (repetition and expiry switched off) and logged.
void LoadFromXML(TQvField &field, pugi::xml_node element, int AFileID,
                 const TQvFieldOnChange &AOnChange);
// An event of database AFileID as it is written out, with its repetition flag as the guarded
// getter gives it. The getter logs, so FieldsOfFile asks it on the calling thread in list order,
// and the events can then be written on several threads. Every event of the list, the other
// databases' included, is a step of the progress.
struct TWrittenField {
  const TQvField *Field;
  bool RepetitionActive;
};
std::vector<TWrittenField> FieldsOfFile(const TQvFields &fields, int AFileID);
// How many events a thread writes at a time.
inline constexpr size_t WrittenChunk = 1024;
// How many events go into one buffer of a save. A save makes its file in batches of two such
// buffers per core, on every core, while the batch before goes to the file, so it holds a few
// megabytes whatever the database's size; tests make it small so many batches are crossed.
inline constexpr size_t DefaultWrittenBufferEvents = 256;
void SetWrittenBufferEvents(size_t events);

// A database file as ReadDocument read it. Mostly its root's elements, in file order, each
// "Field" element as an event filled through its setters apart from any list and registry, an
// element of another name by its name. A file that had to be read whole (see ReadDocument)
// keeps its tree instead, and its events are filled when they go into the list.
struct TReadElement {
  std::unique_ptr<TQvField> Field;
  QString Name;
};
struct TDatabaseRead {
  // One list per piece of the file that was read on its own.
  std::vector<std::vector<TReadElement>> Pieces;
  std::unique_ptr<XmlFile::TDocument> Whole;
  // Of the content the events were read from (see XmlFile::TContentDigest).
  std::optional<quint64> Digest;
  int ElementCount() const;
};

// Parses the file and checks its root; raises EFOpenError, EJclSimpleXMLError or EParserError.
// A large file is read in pieces on several threads; the result is the same.
void ReadDocument(TDatabaseRead &read, const QString &AFileName);
// Replaces the events of database AFileID with those ReadDocument read, in file order: each joins
// the list with AOnChange as its handler, which hears that they came (see TQvFields::AdoptAll).
// Returns the events loaded, in file order.
std::vector<const TQvField *> LoadFromDocument(TQvFields &fields, TDatabaseRead &read,
                                               const QString &AFileName, int AFileID,
                                               const TQvFieldOnChange &AOnChange);
// The size of the pieces a large file is read in; tests make it small so small files are cut.
// A thread reuses one buffer and one tree for all its pieces, so the memory the reading takes
// from the system is that of a piece per thread: a small piece keeps it in the caches and spares
// the system handing out fresh pages for it.
inline constexpr qint64 DefaultReadPieceSize = 128 << 10;
void SetReadPieceSize(qint64 bytes);
// Both steps: on any failure the events in memory stay as they were.
void LoadFromFile(TQvFields &fields, const QString &AFileName, int AFileID,
                  const TQvFieldOnChange &AOnChange);

// The file content for the events of database AFileID, in list order.
QByteArray SaveToBytes(const TQvFields &fields, const QString &AFileName, int AFileID);
// Hears of the events as they are written, each on the thread that writes it, while it is at
// hand: Begin with their count first, on the calling thread, then Written with each one's place.
class TWrittenVisitor {
public:
  virtual ~TWrittenVisitor() = default;
  virtual void Begin(size_t count) = 0;
  virtual void Written(size_t index, const TQvField &field) = 0;
};
// Writes them for AWriter (see Platform::TFileWriter), replacing the file only once the new
// content is complete; returns the digest of the content written.
quint64 SaveToFile(const TQvFields &fields, const QString &AFileName, int AFileID,
                   const void *AWriter = nullptr, TWrittenVisitor *AVisitor = nullptr);

} // namespace FieldXml

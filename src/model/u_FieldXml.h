#pragma once
// The database file (kld): the events of one database as a "Fields" root with one "Field"
// element per event and one child per stored property. Reading is done in two steps so that a
// file that cannot be read never touches the events in memory: ReadDocument parses and checks
// the whole file first, and only then LoadFromDocument replaces the database's events.
#include "u_Field.h"
#include "u_XmlFile.h"

#include <QByteArray>
#include <QString>
#include <string_view>

class TQvFields;
class TQvXmlWriter;

namespace FieldXml {

// The stored words of the enumerations, by ordinal.
TQvFieldPeriodType LoadPeriodType(std::string_view text, TQvFieldPeriodType defaultValue);
TQvFieldPeriodType LoadPeriodType(const QString &text, TQvFieldPeriodType defaultValue);
QString SavePeriodType(TQvFieldPeriodType value);
TQvFieldRepetitionEndType LoadRepetitionEndType(std::string_view text,
                                                TQvFieldRepetitionEndType defaultValue);
TQvFieldBeforeType LoadBeforeType(std::string_view text, TQvFieldBeforeType defaultValue);
TQvFieldAfterType LoadAfterType(std::string_view text, TQvFieldAfterType defaultValue);

// Fills the event from one "Field" element through its setters, so the event takes its place
// in the list and reports the changes; an element that claims a repetition without a period
// type is repaired (repetition and expiry switched off) and logged.
void LoadFromXML(TQvField &field, pugi::xml_node element, int AFileID,
                 const TQvFieldOnChange &AOnChange);
// Writes one "Field" element with its 24 children.
void SaveToXML(const TQvField &field, TQvXmlWriter &writer);

// Parses the file and checks its root; raises EFOpenError, EJclSimpleXMLError or EParserError.
void ReadDocument(XmlFile::TDocument &document, const QString &AFileName);
// Replaces the events of database AFileID with those of a document ReadDocument accepted.
void LoadFromDocument(TQvFields &fields, const XmlFile::TDocument &document,
                      const QString &AFileName, int AFileID, const TQvFieldOnChange &AOnChange);
// Both steps: on any failure the events in memory stay as they were.
void LoadFromFile(TQvFields &fields, const QString &AFileName, int AFileID,
                  const TQvFieldOnChange &AOnChange);

// The file content for the events of database AFileID, in list order.
QByteArray SaveToBytes(const TQvFields &fields, const QString &AFileName, int AFileID);
// Writes them, replacing the file only once the new content is complete.
void SaveToFile(const TQvFields &fields, const QString &AFileName, int AFileID);

} // namespace FieldXml

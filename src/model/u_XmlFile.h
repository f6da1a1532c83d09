#pragma once
// Reading and writing whole XML files. Reading takes the file into memory and parses it with
// line-end normalisation and escape decoding switched off, so CR LF inside a value survives and
// our own decoder (XmlText) resolves entities exactly as our writer produced them. Writing goes
// through a temporary file that replaces the target only once it is complete, so a crash or a
// full disk leaves the previous file whole.
#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

namespace XmlFile {

// The parse options every reader of our files uses.
unsigned int ParseOptions();

// A parsed document together with the buffer it was parsed in place from.
struct TDocument {
  QByteArray Buffer;
  pugi::xml_document Document;
  pugi::xml_node Root() const { return Document.document_element(); }
};

// The number of child elements: text between them (kept when it is an element's only content)
// and other nodes are not items of the file.
int ElementCount(pugi::xml_node node);

// Raises EFOpenError when the file cannot be read or is no regular file, and EJclSimpleXMLError
// when it is not well-formed XML.
void Load(TDocument &document, const QString &fileName);

// Replaces the file's content with the data through the program's one checked write. Raises
// EFOpenError when an existing file cannot be opened for writing (marked read-only, say) or the
// data cannot be written into its place (a full disk), and EFCreateError when a missing file
// cannot be made; the file on disk is then left as it was.
void Write(const QString &fileName, const QByteArray &data);

} // namespace XmlFile

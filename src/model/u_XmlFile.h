#pragma once
// Reading and writing whole XML files. Reading takes the file into memory and parses it with
// line-end normalisation and escape decoding switched off, so CR LF inside a value survives and
// our own decoder (XmlText) resolves entities exactly as our writer produced them. Writing goes
// through a temporary file that replaces the target only once it is complete, so a crash or a
// full disk leaves the previous file whole.
#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <functional>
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

// Raises EFOpenError when the file cannot be read and EJclSimpleXMLError when it is not
// well-formed XML.
void Load(TDocument &document, const QString &fileName);

// Replaces the file's content with the data. Raises EFCreateError when the file cannot be
// created (missing folder, no permission, a file marked read-only) or the data cannot be
// written completely; the file on disk is then left as it was.
void Write(const QString &fileName, const QByteArray &data);

// Lets tests stand in for the transfer of the data into the temporary file, e.g. to simulate a
// crash or a full disk half-way; an empty function restores the plain write.
using TWriteHook = std::function<void(QSaveFile &file, const QByteArray &data)>;
void SetWriteHook(TWriteHook hook);

} // namespace XmlFile

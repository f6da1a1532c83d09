#pragma once
// Reading and writing whole XML files. Reading takes the file into memory and parses it with
// line-end normalisation and escape decoding switched off, so CR LF inside a value survives and
// our own decoder (XmlText) resolves entities exactly as our writer produced them. Writing goes
// through a temporary file that replaces the target only once it is complete, so a crash or a
// full disk leaves the previous file whole.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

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

// Opens the file for reading; raises EFOpenError when it cannot or is no regular file, and
// EJclSimpleXMLError when it does not begin as an XML document (its first character after a
// byte-order mark and blanks is no '<'), so a large file of anything else is never read whole.
void OpenForReading(QFile &file, const QString &fileName);

// Raises EFOpenError when the file cannot be read or is no regular file, and EJclSimpleXMLError
// when it is not well-formed XML.
void Load(TDocument &document, const QString &fileName);

// A large file read in pieces that parse apart, on several threads, without ever holding the
// whole file or its whole tree. The file is cut right before child elements of the root that
// carry one name; a piece, put inside an element of the root's name, parses exactly as it does
// in its place, because it stands inside the root there too. What lies outside the pieces (the
// prolog, the root's tags and the epilogue) is parsed as a file of its own. Whenever the file
// does not have the plain shape this needs, or a piece does not parse, the caller reads it whole
// instead, which also reports any fault exactly as before.
struct TPieces {
  std::string Root;
  pugi::xml_encoding Encoding = pugi::encoding_utf8;
  // Piece i runs from Bounds[i] up to Bounds[i + 1].
  std::vector<qint64> Bounds;
  size_t Count() const { return Bounds.empty() ? 0 : Bounds.size() - 1; }
};

// Cuts the open file into pieces of about pieceSize bytes, each beginning with a child of that
// name, looking for the cuts on every core; false when it cannot be cut (no such child, other
// elements before the first one, an encoding other than UTF-8 or Latin-1, a skeleton that does not
// parse, a short read).
bool CutIntoPieces(QFile &file, const char *root, const char *child, qint64 pieceSize,
                   TPieces &pieces);
// Parses the pieces on up to `threads` threads, the calling one among them, and hands the
// element that wraps each piece to visit(piece index, wrapper) on the thread that parsed it.
// False when a piece cannot be read or does not parse; an exception that escapes visit comes
// out here once every thread has stopped.
using TPieceVisitor = std::function<void(size_t, pugi::xml_node)>;
bool ParsePieces(QFile &file, const TPieces &pieces, int threads, const TPieceVisitor &visit);

// Replaces the file's content with the data through the program's one checked write. Raises
// EFOpenError when an existing file cannot be opened for writing (marked read-only, say) or the
// data cannot be written into its place (a full disk), and EFCreateError when a missing file
// cannot be made; the file on disk is then left as it was.
void Write(const QString &fileName, const QByteArray &data);

} // namespace XmlFile

#pragma once
// Reading and writing whole XML files. Reading takes the file into memory and parses it with
// line-end normalisation and escape decoding switched off, so CR LF inside a value survives and
// our own decoder (XmlText) resolves entities exactly as our writer produced them. Writing goes
// through a temporary file that replaces the target only once it is complete, so a crash or a
// full disk leaves the previous file whole.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace XmlFile {

// The parse options every reader of our files uses.
unsigned int ParseOptions();

// A digest of a file's content that tells, within one run of the program, whether two contents
// are the same. It is made of the hashes of the content's blocks at fixed offsets, each mixed with
// its block's place and summed, so pieces of a file read or written apart, on several threads, add
// up to the digest of the whole: a block that lies across two pieces is hashed once both have
// handed their part of it. Its memory is that of the blocks still waiting for their other part,
// whatever size the content claims.
class TContentDigest {
public:
  explicit TContentDigest(qint64 size);
  TContentDigest(const TContentDigest &) = delete;
  TContentDigest &operator=(const TContentDigest &) = delete;

  // The bytes from the offset `from` on. Ranges that do not overlap may be added side by side.
  void Add(qint64 from, const char *data, qint64 length);
  // The digest, once every byte of the content was added exactly once; nothing otherwise (a file
  // that shrank or grew while it was read).
  std::optional<quint64> Value();
  // The digest of content held whole, its blocks hashed on every core when it is large.
  static quint64 Of(const char *data, qint64 size);

private:
  void Stage(qint64 block, qint64 from, const char *data, qint64 length);

  qint64 FSize;
  std::atomic<quint64> FSum{0};
  std::atomic<qint64> FAdded{0};
  std::atomic<bool> FOverrun{false};
  std::mutex FMutex;
  std::map<qint64, std::string> FStaged;
};

// The same digest of content handed over in order, piece after piece, as it is written: its size
// is known only at the end, and only the block under way is held.
class TOrderedDigest {
public:
  void Add(const char *data, qint64 length);
  quint64 Value();

private:
  void AddBlock(const char *data, qint64 length);

  qint64 FSize = 0;
  quint64 FSum = 0;
  std::string FPending;
};

// The digest of the file's content as it is on disk now; nothing when it cannot be read whole.
std::optional<quint64> DigestOf(const QString &fileName);

// A parsed document together with the buffer it was parsed in place from and the digest of the
// content it was parsed from.
struct TDocument {
  QByteArray Buffer;
  quint64 Digest = 0;
  pugi::xml_document Document;
  pugi::xml_node Root() const { return Document.document_element(); }
};

// The number of child elements: text between them (kept when it is an element's only content)
// and other nodes are not items of the file.
int ElementCount(pugi::xml_node node);

// Opens the file for reading; raises EFOpenError when it cannot, is no regular file or is larger
// than ReadableSize, and EJclSimpleXMLError when it does not begin as an XML document (its first
// character after a byte-order mark and blanks is no '<'), so a large file of anything else is
// never read whole.
void OpenForReading(QFile &file, const QString &fileName);

// The largest file the readers take: a file beyond it could not be held in memory together with
// what is read from it, and is refused before anything of it is read.
qint64 ReadableSize();
// Replaces that size, so tests need no file of gigabytes; returns the size in place before. Zero
// or less: the size this machine allows.
qint64 SetReadableSize(qint64 bytes);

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
// parse, a short read). What lies outside the pieces goes into the digest.
bool CutIntoPieces(QFile &file, const char *root, const char *child, qint64 pieceSize,
                   TPieces &pieces, TContentDigest &digest);
// Parses the pieces on up to `threads` threads, the calling one among them, and hands the
// element that wraps each piece to visit(piece index, wrapper) on the thread that parsed it.
// Each piece goes into the digest as it is read. False when a piece cannot be read or does not
// parse; an exception that escapes visit comes out here once every thread has stopped.
using TPieceVisitor = std::function<void(size_t, pugi::xml_node)>;
bool ParsePieces(QFile &file, const TPieces &pieces, int threads, const TPieceVisitor &visit,
                 TContentDigest &digest);

// Replaces the file's content with the data through the program's one checked write. Raises
// EFOpenError when an existing file cannot be opened for writing (marked read-only, say) or the
// data cannot be written into its place (a full disk), and EFCreateError when a missing file
// cannot be made; the file on disk is then left as it was. A held file of another writer is refused
// (see Platform::TFileWriter). Returns the digest of the data.
quint64 Write(const QString &fileName, const QByteArray &data, const void *writer = nullptr);

} // namespace XmlFile

#include "u_XmlFile.h"

#include "Errors.h"
#include "FileAccess.h"
#include "u_Parallel.h"

#include <QFileInfo>
#include <QHash>
#include <QStringConverter>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace XmlFile {

namespace {

// Reads exactly the bytes from `from` on; false when the file ends before them (it shrank
// meanwhile) or cannot be read.
bool ReadAt(int fd, qint64 from, char *out, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, static_cast<size_t>(size), from);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    out += n;
    from += n;
    size -= n;
  }
  return true;
}

bool ReadAt(int fd, qint64 from, qint64 size, std::string &out) {
  out.resize(static_cast<size_t>(size));
  return ReadAt(fd, from, out.data(), size);
}

bool EndsName(char c) {
  return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the first tag that opens with `tag` ("<Field", followed by the end of the name) begins
// at or after `from`, looking no further than `limit`: limit when there is none, -1 when the
// file cannot be read. Events are small, so a small window nearly always finds the next one.
qint64 NextStartTag(int fd, const std::string &tag, qint64 from, qint64 limit) {
  const qint64 span = static_cast<qint64>(tag.size()) + 1;
  std::string window;
  for (qint64 size = 4096; from + span <= limit; size = std::min<qint64>(size * 2, 1 << 20)) {
    const qint64 end = std::min(limit, from + size);
    if (!ReadAt(fd, from, end - from, window))
      return -1;
    for (size_t p = window.find(tag); p != std::string::npos && p + span <= window.size();
         p = window.find(tag, p + 1)) {
      if (EndsName(window[p + tag.size()]))
        return from + static_cast<qint64>(p);
    }
    if (end == limit)
      break;
    // A tag cut at the window's end is found whole in the next one.
    from = end - span + 1;
  }
  return limit;
}

// Where the last "</Root" in the file's last 64 kB begins; -1 when there is none. It mostly
// stands in the last few bytes, which are looked at first.
qint64 LastEndTag(int fd, const std::string &tag, qint64 size) {
  std::string window;
  for (const qint64 tail : {qint64(4096), qint64(65536)}) {
    const qint64 from = std::max<qint64>(0, size - tail);
    if (!ReadAt(fd, from, size - from, window))
      return -1;
    if (const size_t p = window.rfind(tag); p != std::string::npos)
      return from + static_cast<qint64>(p);
    if (from == 0)
      break;
  }
  return -1;
}

// The file without its pieces must parse, with the root of the expected name and no element of
// its own inside, in an encoding a piece can be parsed in alone (the encoding is decided by the
// file's first bytes, which a piece lacks).
bool SkeletonFits(int fd, qint64 first, qint64 last, qint64 size, TPieces &pieces,
                  TContentDigest &digest) {
  std::string skeleton, tail;
  if (!ReadAt(fd, 0, first, skeleton) || !ReadAt(fd, last, size - last, tail))
    return false;
  digest.Add(0, skeleton.data(), first);
  digest.Add(last, tail.data(), size - last);
  skeleton += tail;
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_buffer_inplace(
      skeleton.data(), skeleton.size(), ParseOptions(), pugi::encoding_auto);
  const pugi::xml_node root = document.document_element();
  if (!result || pieces.Root != root.name() ||
      root.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }) ||
      (result.encoding != pugi::encoding_utf8 && result.encoding != pugi::encoding_latin1))
    return false;
  pieces.Encoding = result.encoding;
  return true;
}

// Small, so the blocks a piece shares with its neighbours are a small part of it.
constexpr qint64 DigestBlock = 4096;
// Any fixed seed but zero, with which the hash takes a far slower way.
constexpr size_t DigestSeed = static_cast<size_t>(0x9e3779b97f4a7c15ULL);

quint64 HashOf(const void *data, qint64 length) {
  return qHashBits(data, static_cast<size_t>(length), DigestSeed);
}

// A block's hash as it counts in the sum: the same bytes in another place count otherwise.
quint64 PlacedHash(qint64 block, quint64 hash) {
  const quint64 placed[2] = {static_cast<quint64>(block), hash};
  return HashOf(placed, sizeof placed);
}

// One character of text stored in code units of 1, 2 or 4 bytes.
char32_t UnitAt(const unsigned char *bytes, int width, bool bigEndian) {
  char32_t unit = 0;
  for (int i = 0; i < width; ++i)
    unit = unit << 8 | bytes[bigEndian ? i : width - 1 - i];
  return unit;
}

// Whether the file begins as an XML document: after a byte-order mark and blanks, its first
// character is '<', in the width the parser would take the text's characters in. Only the text up
// to that character is read; `at` is where it stands. A file that cannot be read here is left to
// the reader, which reports why.
bool BeginsAsDocument(int fd, qint64 &at) {
  unsigned char head[4096];
  ssize_t got = ::pread(fd, head, sizeof head, 0);
  if (got < 0)
    return true;
  const auto encoding = QStringConverter::encodingForData(
      QByteArrayView(reinterpret_cast<const char *>(head), got), u'<');
  const QStringConverter::Encoding e = encoding.value_or(QStringConverter::Utf8);
  using E = QStringConverter::Encoding;
  const int width = e == E::Utf16 || e == E::Utf16LE || e == E::Utf16BE   ? 2
                    : e == E::Utf32 || e == E::Utf32LE || e == E::Utf32BE ? 4
                                                                          : 1;
  const bool bigEndian =
      e == E::Utf16BE || e == E::Utf32BE ||
      ((e == E::Utf16 || e == E::Utf32) && QSysInfo::ByteOrder == QSysInfo::BigEndian);
  at = width == 1 && got >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0     ? 3
       : width > 1 && got >= width && UnitAt(head, width, bigEndian) == 0xFEFF ? width
                                                                               : 0;
  for (qint64 from = 0; got >= width; got = ::pread(fd, head, sizeof head, from)) {
    for (; at + width <= from + got; at += width) {
      const char32_t c = UnitAt(head + (at - from), width, bigEndian);
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
        return c == '<';
    }
    from = at;
  }
  return false;
}

// Read, a database takes from under twice its size in memory, read in pieces (the events made of
// it), to five times, read whole (the file and the tree parsed from it). One beyond a quarter of
// the memory there is cannot be counted on to fit, and is better refused at once than read until
// the memory runs out.
constexpr qint64 MemoryPerByteRead = 4;

// The memory the process may have: the machine's, or less where its limits allow less. A buffer
// and the parser's offsets reach far beyond any of that on a 64-bit system.
qint64 MemoryAllowed() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  qint64 memory =
      pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : std::numeric_limits<qint64>::max();
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      memory = std::min(memory, static_cast<qint64>(limit.rlim_cur));
  }
  return memory;
}

qint64 &ReadableSizeSlot() {
  static qint64 size = 0;
  return size;
}

QString ParseErrorText(const QString &fileName, const pugi::xml_parse_result &result) {
  return QStringLiteral("%1: %2 (offset %3)")
      .arg(fileName, QString::fromUtf8(result.description()))
      .arg(result.offset);
}

} // namespace

TContentDigest::TContentDigest(qint64 size) : FSize(size) {}

void TContentDigest::Add(qint64 from, const char *data, qint64 length) {
  const qint64 end = from + length;
  if (from < 0 || end > FSize) {
    FOverrun = true;
    return;
  }
  FAdded += length;
  quint64 sum = 0;
  for (qint64 block = from / DigestBlock; block * DigestBlock < end; ++block) {
    const qint64 start = block * DigestBlock;
    const qint64 stop = std::min(start + DigestBlock, FSize);
    if (start >= from && stop <= end)
      sum += PlacedHash(block, HashOf(data + (start - from), stop - start));
    else
      Stage(block, from, data, length);
  }
  FSum += sum;
}

// The part of a block that lies in this range waits in a copy of the block for the rest of it.
void TContentDigest::Stage(qint64 block, qint64 from, const char *data, qint64 length) {
  const qint64 start = block * DigestBlock;
  const qint64 begin = std::max(from, start);
  const qint64 end = std::min(from + length, start + DigestBlock);
  const std::lock_guard lock(FMutex);
  std::string &staged = FStaged[block];
  staged.resize(static_cast<size_t>(std::min(DigestBlock, FSize - start)));
  std::copy(data + (begin - from), data + (end - from),
            staged.begin() + static_cast<std::ptrdiff_t>(begin - start));
}

std::optional<quint64> TContentDigest::Value() {
  if (FOverrun || FAdded != FSize)
    return std::nullopt;
  for (const auto &[block, bytes] : FStaged)
    FSum += PlacedHash(block, HashOf(bytes.data(), static_cast<qint64>(bytes.size())));
  FStaged.clear();
  return qHashMulti(DigestSeed, FSize, FSum.load());
}

quint64 TContentDigest::Of(const char *data, qint64 size) {
  TContentDigest digest(size);
  // A megabyte a thread's turn: a small file is hashed on the calling thread alone.
  constexpr qint64 span = 1 << 20;
  Parallel::ForEach(static_cast<size_t>((size + span - 1) / span), Parallel::CoreCount(),
                    [&](size_t i, size_t) {
                      const qint64 from = static_cast<qint64>(i) * span;
                      digest.Add(from, data + from, std::min(span, size - from));
                    });
  return *digest.Value();
}

// The whole blocks go into the sum as they come; the rest waits for the next piece.
void TOrderedDigest::Add(const char *data, qint64 length) {
  if (!FPending.empty()) {
    const qint64 take = std::min(length, DigestBlock - static_cast<qint64>(FPending.size()));
    FPending.append(data, static_cast<size_t>(take));
    data += take;
    length -= take;
    if (FPending.size() < static_cast<size_t>(DigestBlock))
      return;
    AddBlock(FPending.data(), DigestBlock);
    FPending.clear();
  }
  for (; length >= DigestBlock; data += DigestBlock, length -= DigestBlock)
    AddBlock(data, DigestBlock);
  FPending.assign(data, static_cast<size_t>(length));
}

void TOrderedDigest::AddBlock(const char *data, qint64 length) {
  FSum += PlacedHash(FSize / DigestBlock, HashOf(data, length));
  FSize += length;
}

quint64 TOrderedDigest::Value() {
  if (!FPending.empty())
    AddBlock(FPending.data(), static_cast<qint64>(FPending.size()));
  FPending.clear();
  return qHashMulti(DigestSeed, FSize, FSum);
}

// Read on every core: a save soon after a save reads the whole file before it writes.
std::optional<quint64> DigestOf(const QString &fileName) {
  QFile file(fileName);
  if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return std::nullopt;
  const int fd = file.handle();
  const qint64 size = file.size();
  TContentDigest digest(size);
  constexpr qint64 span = 1 << 20;
  const auto spans = static_cast<size_t>((size + span - 1) / span);
  std::vector<std::unique_ptr<char[]>> buffers(Parallel::ThreadCount(spans, Parallel::CoreCount()));
  std::atomic<bool> failed{false};
  Parallel::ForEach(spans, Parallel::CoreCount(), [&](size_t i, size_t thread) {
    std::unique_ptr<char[]> &buffer = buffers[thread];
    if (!buffer)
      buffer = std::make_unique_for_overwrite<char[]>(span);
    const qint64 from = static_cast<qint64>(i) * span;
    const qint64 length = std::min(span, size - from);
    if (failed || !ReadAt(fd, from, buffer.get(), length))
      failed = true;
    else
      digest.Add(from, buffer.get(), length);
  });
  // A file that grew meanwhile is not the content of that size.
  char beyond;
  if (failed || ::pread(fd, &beyond, 1, size) != 0)
    return std::nullopt;
  return digest.Value();
}

unsigned int ParseOptions() {
  return (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_eol &
         ~pugi::parse_escapes;
}

int ElementCount(pugi::xml_node node) {
  int count = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    count += child.type() == pugi::node_element;
  return count;
}

void OpenForReading(QFile &file, const QString &fileName) {
  file.setFileName(fileName);
  if (fileName.isEmpty() || !Platform::OpenRegularFile(file))
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  qint64 at = 0;
  if (!BeginsAsDocument(file.handle(), at)) {
    pugi::xml_parse_result refused;
    refused.status = pugi::status_no_document_element;
    refused.offset = static_cast<std::ptrdiff_t>(at);
    throw EJclSimpleXMLError(ParseErrorText(fileName, refused));
  }
  if (file.size() > ReadableSize())
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". The file is too large: %2 bytes, "
                                     "more than the %3 bytes this computer can hold.")
                          .arg(fileName)
                          .arg(file.size())
                          .arg(ReadableSize()));
}

qint64 ReadableSize() {
  static const qint64 allowed = MemoryAllowed() / MemoryPerByteRead;
  return ReadableSizeSlot() > 0 ? ReadableSizeSlot() : allowed;
}

qint64 SetReadableSize(qint64 bytes) {
  return std::exchange(ReadableSizeSlot(), bytes);
}

void Load(TDocument &document, const QString &fileName) {
  QFile file;
  OpenForReading(file, fileName);
  document.Buffer = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  // Taken before the parse, which changes the buffer.
  document.Digest = TContentDigest::Of(document.Buffer.constData(), document.Buffer.size());
  const pugi::xml_parse_result result = document.Document.load_buffer_inplace(
      document.Buffer.data(), static_cast<size_t>(document.Buffer.size()), ParseOptions(),
      pugi::encoding_auto);
  if (!result)
    throw EJclSimpleXMLError(ParseErrorText(fileName, result));
}

bool CutIntoPieces(QFile &file, const char *root, const char *child, qint64 pieceSize,
                   TPieces &pieces, TContentDigest &digest) {
  const int fd = file.handle();
  const qint64 size = file.size();
  const std::string startTag = std::string("<") + child;
  pieces.Root = root;
  pieces.Bounds.clear();
  const qint64 last = LastEndTag(fd, std::string("</") + root, size);
  const qint64 first = last < 0 ? -1 : NextStartTag(fd, startTag, 0, last);
  if (first < 0 || first >= last || !SkeletonFits(fd, first, last, size, pieces, digest))
    return false;
  // A cut falls before the first event at or after each mark, the marks pieceSize bytes apart;
  // the cuts are looked for side by side, and marks within one event give one cut.
  const qint64 step = std::max<qint64>(pieceSize, 1);
  std::vector<qint64> cuts(static_cast<size_t>((last - first - 1) / step));
  std::atomic<bool> unreadable{false};
  Parallel::ForEach(cuts.size(), Parallel::CoreCount(), [&](size_t k, size_t) {
    if (!unreadable &&
        (cuts[k] = NextStartTag(fd, startTag, first + static_cast<qint64>(k + 1) * step, last)) < 0)
      unreadable = true;
  });
  if (unreadable)
    return false;
  pieces.Bounds.push_back(first);
  for (const qint64 cut : cuts)
    if (cut > pieces.Bounds.back() && cut < last)
      pieces.Bounds.push_back(cut);
  pieces.Bounds.push_back(last);
  return true;
}

namespace {

// Our own files are ASCII throughout, under a Latin-1 declaration. Latin-1 without a byte above
// 127 is UTF-8 as it stands, and so parsed, the parser does not look at every byte one by one to
// find that out for itself; this looks at eight at a time.
pugi::xml_encoding EncodingOf(const char *text, qint64 length, pugi::xml_encoding declared) {
  if (declared != pugi::encoding_latin1)
    return declared;
  std::uint64_t bits = 0;
  qint64 i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text + i, sizeof word);
    bits |= word;
  }
  for (; i < length; ++i)
    bits |= static_cast<unsigned char>(text[i]);
  return bits & 0x8080808080808080ULL ? declared : pugi::encoding_utf8;
}

// A thread's buffer and tree, reused from piece to piece, so the memory in use stays that of a
// few pieces. The piece is read between the root's tags and parsed there in place. The buffer
// is made once, for the longest piece: every fresh page costs the system a fault, and a buffer
// that grew piece by piece would take new pages each time. It is never cleared first: the read
// fills it.
class TPieceParser {
public:
  bool Parse(int fd, const TPieces &pieces, size_t i, qint64 longest, TContentDigest &digest) {
    const std::string open = "<" + pieces.Root + ">";
    const std::string close = "</" + pieces.Root + ">";
    const qint64 from = pieces.Bounds[i];
    const qint64 length = pieces.Bounds[i + 1] - from;
    const size_t size = open.size() + static_cast<size_t>(length) + close.size();
    if (!FBuffer)
      FBuffer = std::make_unique_for_overwrite<char[]>(open.size() + static_cast<size_t>(longest) +
                                                       close.size());
    char *text = std::copy(open.begin(), open.end(), FBuffer.get());
    if (!ReadAt(fd, from, text, length))
      return false;
    digest.Add(from, text, length);
    std::copy(close.begin(), close.end(), text + length);
    return FDocument.load_buffer_inplace(FBuffer.get(), size, ParseOptions(),
                                         EncodingOf(text, length, pieces.Encoding));
  }
  pugi::xml_node Root() const { return FDocument.document_element(); }

private:
  std::unique_ptr<char[]> FBuffer;
  pugi::xml_document FDocument;
};

} // namespace

bool ParsePieces(QFile &file, const TPieces &pieces, int threads, const TPieceVisitor &visit,
                 TContentDigest &digest) {
  const int fd = file.handle();
  std::vector<TPieceParser> parsers(Parallel::ThreadCount(pieces.Count(), threads));
  qint64 longest = 0;
  for (size_t i = 0; i < pieces.Count(); ++i)
    longest = std::max(longest, pieces.Bounds[i + 1] - pieces.Bounds[i]);
  std::atomic<bool> failed{false};
  Parallel::ForEach(
      pieces.Count(), threads,
      [&](size_t i, size_t thread) {
        if (failed)
          return;
        if (parsers[thread].Parse(fd, pieces, i, longest, digest))
          visit(i, parsers[thread].Root());
        else
          failed = true;
      },
      Parallel::THeapUse::Filling);
  return !failed;
}

quint64 Write(const QString &fileName, const QByteArray &data, const void *writer) {
  Platform::WriteFile(fileName, data, writer);
  return TContentDigest::Of(data.constData(), data.size());
}

} // namespace XmlFile

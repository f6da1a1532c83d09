#include "u_XmlText.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace XmlText {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
// "&#x10FFFF;" and "&#1114111;" are the longest forms we decode.
constexpr size_t MaxEntityLength = 12;

// Two digits up to U+00FF, four up to U+FFFF, and as many as the code point needs beyond.
void AppendReference(TBuffer &out, char32_t c) {
  char reference[10] = {'&', '#', 'x'};
  size_t n = 3;
  int digits = c > 0xFFFF ? (c > 0xFFFFF ? 6 : 5) : (c > 0xFF ? 4 : 2);
  while (digits-- > 0)
    reference[n++] = HexDigits[(c >> (4 * digits)) & 0xF];
  reference[n++] = ';';
  out.Append(std::string_view(reference, n));
}

// The character at p: a surrogate pair is one character, whose two halves, each written as a
// reference, would be no character XML allows. Moves p past the last unit taken.
char32_t TakeCharacter(const char16_t *&p, const char16_t *end) {
  if (QChar::isHighSurrogate(*p) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
    p += 2;
    return QChar::surrogateToUcs4(p[-2], p[-1]);
  }
  return *p++;
}

// A run of plain characters is copied in one go: appending them one by one was most of the
// cost of writing a description.
void AppendPlain(TBuffer &out, const char16_t *begin, const char16_t *end) {
  std::copy(begin, end, out.Extend(static_cast<size_t>(end - begin)));
}

// Plain ASCII that needs no entity.
bool IsPlain(char16_t c) {
  return c < 0x80 && c != '"' && c != '&' && c != '\'' && c != '<' && c != '>';
}

struct NamedEntity {
  std::string_view Name;
  char16_t Char;
};
constexpr std::array<NamedEntity, 5> NamedEntities{
    {{"quot", u'"'}, {"amp", u'&'}, {"apos", u'\''}, {"lt", u'<'}, {"gt", u'>'}}};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i])
      return false;
  }
  return true;
}

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

// The decoded text is written into a buffer as long as the raw text: no entity and no UTF-8
// sequence is shorter than the UTF-16 units it stands for, so the buffer never overflows, and
// the pieces between entities cost no temporary strings. The buffer is the thread's own and is
// reused; the text itself then gets a string of its exact length, since a database keeps many
// such texts for as long as it is open.
class TDecoded {
public:
  explicit TDecoded(std::string_view raw) : FText(Scratch()) {
    if (FText.size() < raw.size())
      FText.resize(raw.size());
    FEnd = FText.data();
  }

  void Put(char16_t c) { *FEnd++ = c; }
  // A reference below U+10000 is one UTF-16 unit, which also rejoins the two halves of a
  // character above U+FFFF that older files hold as two references.
  void PutCode(char32_t ucs4) {
    if (QChar::requiresSurrogates(ucs4)) {
      Put(QChar::highSurrogate(ucs4));
      Put(QChar::lowSurrogate(ucs4));
    } else {
      Put(static_cast<char16_t>(ucs4));
    }
  }
  void PutUtf8(std::string_view raw) {
    const QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    FEnd = std::copy(text.utf16(), text.utf16() + text.size(), FEnd);
  }
  QString Take() const {
    return QString(reinterpret_cast<const QChar *>(FText.data()), FEnd - FText.data());
  }

private:
  static std::u16string &Scratch() {
    thread_local std::u16string scratch;
    return scratch;
  }

  std::u16string &FText;
  char16_t *FEnd;
};

// Puts the character a named entity stands for; false when it is none of ours.
bool PutNamed(TDecoded &out, std::string_view name) {
  for (const NamedEntity &e : NamedEntities) {
    if (EqualsIgnoringCase(name, e.Name)) {
      out.Put(e.Char);
      return true;
    }
  }
  return false;
}

// Where the character reference at raw[amp] ("&#233;" or "&#xE9;") ends, and its code point; read
// in the same pass that looks for its ';'. 0 when there is none: no digits, anything else before
// the ';', no ';' within MaxEntityLength, U+0000 or a value beyond U+10FFFF.
size_t ReferenceAt(std::string_view raw, size_t amp, std::int64_t &value) {
  const size_t limit = std::min(raw.size(), amp + MaxEntityLength);
  size_t i = amp + 2;
  int base = 10;
  if (i < limit && (raw[i] == 'x' || raw[i] == 'X')) {
    base = 16;
    ++i;
  }
  const size_t digits = i;
  value = 0;
  for (; i < limit && raw[i] != ';'; ++i) {
    const int d = DigitValue(raw[i], base);
    if (d < 0)
      return 0;
    value = value * base + d;
    if (value > 0x10FFFF)
      return 0;
  }
  return i < limit && i > digits && value != 0 ? i + 1 : 0;
}

// Decodes the entity or reference at raw[amp] (an '&'); returns where the text goes on.
size_t PutEntityAt(TDecoded &out, std::string_view raw, size_t amp) {
  std::int64_t code = 0;
  if (amp + 1 < raw.size() && raw[amp + 1] == '#') {
    if (const size_t end = ReferenceAt(raw, amp, code)) {
      out.PutCode(static_cast<char32_t>(code));
      return end;
    }
  } else {
    // Entities are short; a ';' further on belongs to the text.
    const size_t semi = raw.substr(0, amp + MaxEntityLength).find(';', amp + 1);
    if (semi != std::string_view::npos && PutNamed(out, raw.substr(amp + 1, semi - amp - 1)))
      return semi + 1;
  }
  out.Put(u'&');
  return amp + 1;
}

bool IsStorableUnit(char16_t c) {
  return c >= 0x20 ? c < 0xFFFE : c == '\t' || c == '\n' || c == '\r';
}

// Where the first unit XML cannot hold stands, or the text's size when there is none. A high
// surrogate is kept only together with the low one that follows it.
qsizetype FirstUnstorable(QStringView text, qsizetype from) {
  const qsizetype size = text.size();
  for (qsizetype i = from; i < size; ++i) {
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode()))
      ++i;
    else if (QChar::isSurrogate(c) || !IsStorableUnit(c))
      return i;
  }
  return size;
}

} // namespace

QString Storable(const QString &text, qsizetype &removed) {
  removed = 0;
  qsizetype bad = FirstUnstorable(text, 0);
  if (bad == text.size())
    return text;
  QString result;
  result.reserve(text.size() - 1);
  qsizetype from = 0;
  while (bad < text.size()) {
    result.append(QStringView(text).sliced(from, bad - from));
    ++removed;
    from = bad + 1;
    bad = FirstUnstorable(text, from);
  }
  result.append(QStringView(text).sliced(from));
  return result;
}

void TBuffer::Reallocate(size_t capacity) {
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (FSize > 0)
    std::memcpy(data.get(), FData.get(), FSize);
  FData = std::move(data);
  FCapacity = capacity;
}

void AppendEncoded(TBuffer &out, QStringView text) {
  const char16_t *p = text.utf16();
  const char16_t *end = p + text.size();
  while (p < end) {
    const char16_t *run = p;
    while (p < end && IsPlain(*p))
      ++p;
    AppendPlain(out, run, p);
    if (p == end)
      break;
    switch (const char32_t c = TakeCharacter(p, end)) {
    case '"':
      out.Append("&quot;");
      break;
    case '&':
      out.Append("&amp;");
      break;
    case '\'':
      out.Append("&apos;");
      break;
    case '<':
      out.Append("&lt;");
      break;
    case '>':
      out.Append("&gt;");
      break;
    default:
      AppendReference(out, c);
    }
  }
}

QByteArray Encode(QStringView text) {
  TBuffer out;
  out.Reserve(static_cast<size_t>(text.size()));
  AppendEncoded(out, text);
  return QByteArray(out.Data(), static_cast<qsizetype>(out.Size()));
}

// One pass: ASCII, which is all our writer produces, goes straight into the buffer; a stretch
// with other bytes up to the next '&' is handed to the UTF-8 decoder as a whole.
QString Decode(std::string_view raw) {
  if (raw.find('&') == std::string_view::npos)
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  TDecoded out(raw);
  size_t pos = 0;
  while (pos < raw.size()) {
    const char c = raw[pos];
    if (c == '&') {
      pos = PutEntityAt(out, raw, pos);
    } else if (c >= 0) {
      out.Put(static_cast<char16_t>(c));
      ++pos;
    } else {
      const size_t stop = std::min(raw.find('&', pos), raw.size());
      out.PutUtf8(raw.substr(pos, stop - pos));
      pos = stop;
    }
  }
  return out.Take();
}

} // namespace XmlText

#include "u_XmlText.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace XmlText {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
// "&#x10FFFF;" and "&#1114111;" are the longest forms we decode.
constexpr size_t MaxEntityLength = 12;

void AppendReference(std::string &out, char16_t c) {
  char reference[8] = {'&', '#', 'x'};
  size_t n = 3;
  if (c > 0xFF) {
    reference[n++] = HexDigits[(c >> 12) & 0xF];
    reference[n++] = HexDigits[(c >> 8) & 0xF];
  }
  reference[n++] = HexDigits[(c >> 4) & 0xF];
  reference[n++] = HexDigits[c & 0xF];
  reference[n++] = ';';
  out.append(reference, n);
}

// A run of plain characters is copied in one go: appending them one by one was most of the
// cost of writing a description.
void AppendPlain(std::string &out, const char16_t *begin, const char16_t *end) {
  const size_t used = out.size();
  out.resize(used + static_cast<size_t>(end - begin));
  std::copy(begin, end, out.begin() + static_cast<std::ptrdiff_t>(used));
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

// The code point of "#123" or "#x7B" (without '&' and ';'), or -1.
std::int64_t ReferenceValue(std::string_view body) {
  if (body.size() < 2 || body[0] != '#')
    return -1;
  int base = 10;
  size_t i = 1;
  if (body[1] == 'x' || body[1] == 'X') {
    base = 16;
    i = 2;
  }
  if (i >= body.size())
    return -1;
  std::int64_t value = 0;
  for (; i < body.size(); ++i) {
    const int d = DigitValue(body[i], base);
    if (d < 0)
      return -1;
    value = value * base + d;
    if (value > 0x10FFFF)
      return -1;
  }
  return value == 0 ? -1 : value;
}

// The decoded text is written into one buffer as long as the raw text: no entity and no UTF-8
// sequence is shorter than the UTF-16 units it stands for, so the buffer never overflows, and
// the pieces between entities cost no temporary strings.
class TDecoded {
public:
  explicit TDecoded(std::string_view raw)
      : FText(static_cast<qsizetype>(raw.size()), Qt::Uninitialized), FEnd(FText.data()) {}

  void Put(char16_t c) { *FEnd++ = QChar(c); }
  void PutRaw(std::string_view raw) {
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return c >= 0; })) {
      for (const char c : raw)
        Put(static_cast<char16_t>(c));
      return;
    }
    const QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    FEnd = std::copy(text.begin(), text.end(), FEnd);
  }
  QString Take() {
    FText.truncate(FEnd - FText.data());
    return std::move(FText);
  }

private:
  QString FText;
  QChar *FEnd;
};

// Puts the character an entity body stands for; false when it stands for none.
bool PutEntity(TDecoded &out, std::string_view body) {
  for (const NamedEntity &e : NamedEntities) {
    if (EqualsIgnoringCase(body, e.Name)) {
      out.Put(e.Char);
      return true;
    }
  }
  const std::int64_t code = ReferenceValue(body);
  if (code < 0)
    return false;
  // A reference below U+10000 is one UTF-16 unit, which also rejoins the two halves of a
  // character above U+FFFF that our writer stores as two references.
  const auto ucs4 = static_cast<char32_t>(code);
  if (QChar::requiresSurrogates(ucs4)) {
    out.Put(QChar::highSurrogate(ucs4));
    out.Put(QChar::lowSurrogate(ucs4));
  } else {
    out.Put(static_cast<char16_t>(ucs4));
  }
  return true;
}

} // namespace

void AppendEncoded(std::string &out, QStringView text) {
  const char16_t *p = text.utf16();
  const char16_t *end = p + text.size();
  while (p < end) {
    const char16_t *run = p;
    while (p < end && IsPlain(*p))
      ++p;
    AppendPlain(out, run, p);
    if (p == end)
      break;
    switch (*p) {
    case '"':
      out.append("&quot;");
      break;
    case '&':
      out.append("&amp;");
      break;
    case '\'':
      out.append("&apos;");
      break;
    case '<':
      out.append("&lt;");
      break;
    case '>':
      out.append("&gt;");
      break;
    default:
      AppendReference(out, *p);
    }
    ++p;
  }
}

QByteArray Encode(QStringView text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  AppendEncoded(out, text);
  return QByteArray::fromStdString(out);
}

QString Decode(std::string_view raw) {
  size_t amp = raw.find('&');
  if (amp == std::string_view::npos)
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  TDecoded out(raw);
  size_t pos = 0;
  while (amp != std::string_view::npos) {
    out.PutRaw(raw.substr(pos, amp - pos));
    // Entities and references are short; a ';' further on belongs to the text.
    const size_t semi = raw.substr(0, amp + MaxEntityLength).find(';', amp + 1);
    if (semi != std::string_view::npos && PutEntity(out, raw.substr(amp + 1, semi - amp - 1))) {
      pos = semi + 1;
    } else {
      out.Put(u'&');
      pos = amp + 1;
    }
    amp = raw.find('&', pos);
  }
  out.PutRaw(raw.substr(pos));
  return out.Take();
}

} // namespace XmlText

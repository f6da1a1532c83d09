#include "u_AnsiText.h"

#include <QStringDecoder>
#include <vector>

namespace AnsiText {

namespace {

constexpr auto CodePage = "windows-1250";

// Built once from the decoder, so the encoder agrees with it byte for byte and never falls
// back to a converter-specific substitution character. One byte per UTF-16 unit: a lookup is an
// index, which keeps long exports quick.
class TEncodeTable {
public:
  TEncodeTable() : FBytes(0x10000, '?') {
    for (int c = 0; c < 0x80; ++c)
      FBytes[static_cast<size_t>(c)] = static_cast<char>(c);
    QStringDecoder decoder(CodePage);
    for (int b = 0x80; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const QString text = decoder.decode(QByteArrayView(&byte, 1));
      if (text.size() == 1 && text.at(0) != QChar::ReplacementCharacter)
        FBytes[text.at(0).unicode()] = byte;
    }
  }
  char Byte(char16_t c) const { return FBytes[c]; }

private:
  std::vector<char> FBytes;
};

const TEncodeTable &Table() {
  static const TEncodeTable table;
  return table;
}

} // namespace

QString Decode(QByteArrayView bytes) {
  QStringDecoder decoder(CodePage);
  return decoder.decode(bytes);
}

// A surrogate pair takes one byte, so the room left over is cut off at the end.
void AppendEncoded(QByteArray &out, QStringView text) {
  const qsizetype start = out.size();
  out.resize(start + text.size());
  out.truncate(EncodeInto(out.data() + start, text) - out.data());
}

char *EncodeInto(char *out, QStringView text) {
  const TEncodeTable &table = Table();
  const char16_t *c = text.utf16();
  const char16_t *end = c + text.size();
  for (; c < end; ++c) {
    if (*c < 0x80) {
      *out++ = static_cast<char>(*c);
    } else if (QChar::isHighSurrogate(*c) && c + 1 < end && QChar::isLowSurrogate(c[1])) {
      *out++ = '?';
      ++c;
    } else {
      *out++ = table.Byte(*c);
    }
  }
  return out;
}

QByteArray Encode(QStringView text) {
  QByteArray out;
  out.reserve(text.size());
  AppendEncoded(out, text);
  return out;
}

} // namespace AnsiText

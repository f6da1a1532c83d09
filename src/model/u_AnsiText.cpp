#include "u_AnsiText.h"

#include <QHash>
#include <QStringDecoder>

namespace AnsiText {

namespace {

constexpr auto CodePage = "windows-1250";

// Built once from the decoder, so the encoder agrees with it byte for byte and never falls
// back to a converter-specific substitution character.
class TEncodeTable {
public:
  TEncodeTable() {
    QStringDecoder decoder(CodePage);
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const QString text = decoder.decode(QByteArrayView(&byte, 1));
      if (text.size() == 1 && text.at(0) != QChar::ReplacementCharacter)
        FMap.insert(text.at(0).unicode(), byte);
    }
  }
  char Byte(char16_t c) const {
    if (c < 0x80)
      return static_cast<char>(c);
    return FMap.value(c, '?');
  }

private:
  QHash<char16_t, char> FMap;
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

void AppendEncoded(QByteArray &out, QStringView text) {
  const TEncodeTable &table = Table();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out.append('?');
      ++i;
    } else {
      out.append(table.Byte(c.unicode()));
    }
  }
}

QByteArray Encode(QStringView text) {
  QByteArray out;
  out.reserve(text.size());
  AppendEncoded(out, text);
  return out;
}

} // namespace AnsiText

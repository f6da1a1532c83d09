#pragma once
// The text encoding of our XML files. Writing keeps the file pure ASCII: the five markup
// characters become named entities, every character above 127 a hexadecimal character
// reference with upper-case digits (two digits up to 255, four up to U+FFFF, and one reference
// to the code point beyond). Reading undoes that and also accepts what other tools and older
// versions may write: named entities in any letter case, decimal references, and the two halves
// of a character beyond U+FFFF as two references. Line breaks pass through unchanged both ways.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace XmlText {

// The bytes a writer makes, in storage that grows without being filled first: a save writes
// megabytes of markup, and zeroing every byte before it is written cost a third of the time.
// Cleared, it keeps its storage for the next document.
class TBuffer {
public:
  // Room for n more bytes at the end, filled by the caller.
  char *Extend(size_t n) {
    if (n > FCapacity - FSize)
      Grow(FSize + n);
    char *p = FData.get() + FSize;
    FSize += n;
    return p;
  }
  void Append(std::string_view s) {
    if (!s.empty())
      std::memcpy(Extend(s.size()), s.data(), s.size());
  }
  void Reserve(size_t capacity) {
    if (capacity > FCapacity)
      Reallocate(capacity);
  }
  void Clear() { FSize = 0; }
  const char *Data() const { return FData.get(); }
  size_t Size() const { return FSize; }
  std::string_view View() const { return {FData.get(), FSize}; }

private:
  void Grow(size_t least) { Reallocate(std::max(least, 2 * FCapacity)); }
  void Reallocate(size_t capacity);

  std::unique_ptr<char[]> FData;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

// Appends the encoded form of the text (to the writer's buffer).
void AppendEncoded(TBuffer &out, QStringView text);
QByteArray Encode(QStringView text);

// The text without the characters XML 1.0 cannot hold: NUL and the other C0 controls except
// tab, LF and CR, U+FFFE, U+FFFF and surrogates that do not form a pair. Removed tells how many
// UTF-16 units went; text without any is returned as it is.
QString Storable(const QString &text, qsizetype &removed);

// Decodes a value as the reader hands it over (UTF-8, entities and references still in place).
// Anything that does not form a known entity or a valid reference is kept as written.
QString Decode(std::string_view raw);

} // namespace XmlText

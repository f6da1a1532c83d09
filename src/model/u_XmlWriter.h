#pragma once
// Writes our database and project files byte for byte: the declaration line, CR LF line ends,
// two blanks of indentation per level, an element with children as opening tag, children and
// closing tag on lines of their own, a childless element with a value on one line, and a
// childless element without a value as an empty-element tag. Texts are encoded by XmlText, so
// the output is pure ASCII. The document is streamed into one buffer in a single pass; the buffer
// is our own because its appends are inlined and never fill the room they make first, while
// QByteArray's go through a general insert on every call, which made that the largest cost of a
// save.
#include "u_XmlText.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class TQvXmlWriter {
public:
  // Starts the buffer with the declaration line.
  TQvXmlWriter();
  // Writes elements at that depth without a declaration: children of an element that another
  // writer opened, put in there with Children.
  explicit TQvXmlWriter(size_t depth);

  // Opens an element at the next level; attributes may follow until a child or the close.
  void Open(std::string_view name);
  void Attribute(std::string_view name, QStringView value);
  // An attribute whose value is plain ASCII that needs no encoding.
  void AsciiAttribute(std::string_view name, std::string_view value);
  void Attribute(std::string_view name, long long value);
  // Closes the element opened last.
  void Close();
  // A childless element holding a text (an empty text gives an empty-element tag).
  void TextElement(std::string_view name, QStringView value);
  // A childless element whose value is plain ASCII that needs no encoding.
  void AsciiElement(std::string_view name, std::string_view value);
  // Elements that a writer of the next depth wrote, as children of the element opened last;
  // OpenChildren alone closes its start tag for children that go elsewhere.
  void Children(std::string_view elements);
  void OpenChildren();

  // A copy of the document.
  QByteArray Data() const { return QByteArray(FData.Data(), static_cast<qsizetype>(FData.Size())); }
  // The document without a copy; valid only while the writer lives and writes nothing more.
  std::string_view View() const { return FData.View(); }
  void Reserve(qsizetype size) { FData.Reserve(static_cast<size_t>(size)); }
  // Starts again with an empty buffer that keeps its storage; elements go on at the same depth.
  void Clear() { FData.Clear(); }
  // Hands the bytes written so far to out; the writer goes on from there with its buffer empty.
  template <typename Out> void Flush(Out out) {
    out(FData.View());
    FData.Clear();
  }

private:
  struct OpenElement {
    std::string_view Name;
    bool HasChildren = false;
  };
  void StartChild();
  void Append(std::string_view s) { FData.Append(s); }
  // Room for n more bytes at the end, filled by the caller: one size check per piece of
  // markup instead of one per name, quote and bracket.
  char *Extend(size_t n) { return FData.Extend(n); }
  // std::copy, unlike memcpy, is defined for an empty view, whose data() may be null.
  static char *Put(char *p, std::string_view s) { return std::copy(s.begin(), s.end(), p); }

  XmlText::TBuffer FData;
  std::vector<OpenElement> FStack;
};

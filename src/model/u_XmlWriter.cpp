/*
 * Streams indented XML into one growing buffer, leaving each start tag unfinished until it is
 * known whether the element has children. The first child supplies the missing '>', otherwise
 * Close ends the tag as an empty element. The stack of open elements holds that state and sets the
 * indentation, so attributes must come before children and Close needs an element on the stack.
 */
#include "u_XmlWriter.h"

#include "u_XmlText.h"

#include <charconv>

namespace {
constexpr std::string_view Declaration =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n";
} // namespace

TQvXmlWriter::TQvXmlWriter() {
  Append(Declaration);
}

// The parents stand on the stack as elements whose children have begun, so the writer indents
// and never closes them.
TQvXmlWriter::TQvXmlWriter(size_t depth) : FStack(depth, OpenElement{{}, true}) {}

void TQvXmlWriter::Children(std::string_view elements) {
  // Returning before OpenChildren leaves the start tag unfinished, so Close can still end it with
  // "/>".
  if (elements.empty())
    return;
  OpenChildren();
  Append(elements);
}

void TQvXmlWriter::OpenChildren() {
  if (!FStack.back().HasChildren) {
    FStack.back().HasChildren = true;
    Append(">\r\n");
  }
}

// A parent whose start tag is still open gets its '>' and line end before its first child; then
// the child's indentation.
void TQvXmlWriter::StartChild() {
  const bool closeParent = !FStack.empty() && !FStack.back().HasChildren;
  if (closeParent)
    FStack.back().HasChildren = true;
  // The child is not on the stack yet: with two open parents it gets four blanks.
  const size_t indent = FStack.size() * 2;
  char *p = Extend((closeParent ? 3 : 0) + indent);
  if (closeParent)
    p = Put(p, ">\r\n");
  std::memset(p, ' ', indent);
}

void TQvXmlWriter::Open(std::string_view name) {
  StartChild();
  char *p = Extend(1 + name.size());
  *p++ = '<';
  Put(p, name);
  // Only a view of the name is kept, so its characters must outlive the matching Close.
  FStack.push_back({name, false});
}

void TQvXmlWriter::Attribute(std::string_view name, QStringView value) {
  char *p = Extend(name.size() + 3);
  *p++ = ' ';
  p = Put(p, name);
  Put(p, "=\"");
  XmlText::AppendEncoded(FData, value);
  Append("\"");
}

void TQvXmlWriter::AsciiAttribute(std::string_view name, std::string_view value) {
  char *p = Extend(name.size() + value.size() + 4);
  *p++ = ' ';
  p = Put(p, name);
  p = Put(p, "=\"");
  p = Put(p, value);
  *p = '"';
}

void TQvXmlWriter::Attribute(std::string_view name, long long value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  AsciiAttribute(name, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

void TQvXmlWriter::Close() {
  // Copied because pop_back destroys the entry, while its name is still needed for the end tag.
  const OpenElement element = FStack.back();
  FStack.pop_back();
  if (!element.HasChildren) {
    Put(Extend(4), "/>\r\n");
    return;
  }
  const size_t indent = FStack.size() * 2;
  char *p = Extend(indent + element.Name.size() + 5);
  std::memset(p, ' ', indent);
  p = Put(p + indent, "</");
  p = Put(p, element.Name);
  Put(p, ">\r\n");
}

void TQvXmlWriter::TextElement(std::string_view name, QStringView value) {
  if (value.isEmpty()) {
    AsciiElement(name, {});
    return;
  }
  StartChild();
  char *p = Extend(name.size() + 2);
  *p++ = '<';
  p = Put(p, name);
  *p = '>';
  XmlText::AppendEncoded(FData, value);
  // Encoding may have reallocated the buffer, so the old p must not be used again.
  p = Extend(name.size() + 5);
  p = Put(p, "</");
  p = Put(p, name);
  Put(p, ">\r\n");
}

void TQvXmlWriter::AsciiElement(std::string_view name, std::string_view value) {
  StartChild();
  if (value.empty()) {
    char *p = Extend(name.size() + 5);
    *p++ = '<';
    p = Put(p, name);
    Put(p, "/>\r\n");
    return;
  }
  // The 7 covers '<', '>', "</", '>' and CR LF.
  char *p = Extend(2 * name.size() + value.size() + 7);
  *p++ = '<';
  p = Put(p, name);
  *p++ = '>';
  p = Put(p, value);
  p = Put(p, "</");
  p = Put(p, name);
  Put(p, ">\r\n");
}

#include "u_XmlWriter.h"

#include "u_XmlText.h"

#include <charconv>

namespace {
constexpr std::string_view Declaration =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?>\r\n";
constexpr std::string_view LineEnd = "\r\n";
} // namespace

TQvXmlWriter::TQvXmlWriter() {
  Append(Declaration);
}

void TQvXmlWriter::Indent(size_t level) {
  FData.append(level * 2, ' ');
}

// A parent whose start tag is still open gets its '>' and line end before its first child.
void TQvXmlWriter::StartChild() {
  if (!FStack.empty() && !FStack.back().HasChildren) {
    FStack.back().HasChildren = true;
    FData += '>';
    Append(LineEnd);
  }
  Indent(FStack.size());
}

void TQvXmlWriter::Open(std::string_view name) {
  StartChild();
  FData += '<';
  Append(name);
  FStack.push_back({name, false});
}

void TQvXmlWriter::Attribute(std::string_view name, QStringView value) {
  FData += ' ';
  Append(name);
  Append("=\"");
  XmlText::AppendEncoded(FData, value);
  FData += '"';
}

void TQvXmlWriter::AsciiAttribute(std::string_view name, std::string_view value) {
  FData += ' ';
  Append(name);
  Append("=\"");
  Append(value);
  FData += '"';
}

void TQvXmlWriter::Attribute(std::string_view name, long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  AsciiAttribute(name, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

void TQvXmlWriter::Close() {
  const OpenElement element = FStack.back();
  FStack.pop_back();
  if (!element.HasChildren) {
    Append("/>");
  } else {
    Indent(FStack.size());
    Append("</");
    Append(element.Name);
    FData += '>';
  }
  Append(LineEnd);
}

void TQvXmlWriter::TextElement(std::string_view name, QStringView value) {
  StartChild();
  FData += '<';
  Append(name);
  if (value.isEmpty()) {
    Append("/>");
  } else {
    FData += '>';
    XmlText::AppendEncoded(FData, value);
    Append("</");
    Append(name);
    FData += '>';
  }
  Append(LineEnd);
}

void TQvXmlWriter::AsciiElement(std::string_view name, std::string_view value) {
  StartChild();
  FData += '<';
  Append(name);
  if (value.empty()) {
    Append("/>");
  } else {
    FData += '>';
    Append(value);
    Append("</");
    Append(name);
    FData += '>';
  }
  Append(LineEnd);
}

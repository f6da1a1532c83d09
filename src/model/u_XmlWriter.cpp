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
  const qsizetype start = FData.size();
  FData.resize(start + static_cast<qsizetype>(level * 2), ' ');
}

// A parent whose start tag is still open gets its '>' and line end before its first child.
void TQvXmlWriter::StartChild() {
  if (!FStack.empty() && !FStack.back().HasChildren) {
    FStack.back().HasChildren = true;
    FData.append('>');
    Append(LineEnd);
  }
  Indent(FStack.size());
}

void TQvXmlWriter::Open(std::string_view name) {
  StartChild();
  FData.append('<');
  Append(name);
  FStack.push_back({name, false});
}

void TQvXmlWriter::Attribute(std::string_view name, QStringView value) {
  FData.append(' ');
  Append(name);
  FData.append("=\"", 2);
  XmlText::AppendEncoded(FData, value);
  FData.append('"');
}

void TQvXmlWriter::Attribute(std::string_view name, long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  FData.append(' ');
  Append(name);
  FData.append("=\"", 2);
  FData.append(buffer, result.ptr - buffer);
  FData.append('"');
}

void TQvXmlWriter::Close() {
  const OpenElement element = FStack.back();
  FStack.pop_back();
  if (!element.HasChildren) {
    FData.append("/>", 2);
  } else {
    Indent(FStack.size());
    FData.append("</", 2);
    Append(element.Name);
    FData.append('>');
  }
  Append(LineEnd);
}

void TQvXmlWriter::TextElement(std::string_view name, QStringView value) {
  StartChild();
  FData.append('<');
  Append(name);
  if (value.isEmpty()) {
    FData.append("/>", 2);
  } else {
    FData.append('>');
    XmlText::AppendEncoded(FData, value);
    FData.append("</", 2);
    Append(name);
    FData.append('>');
  }
  Append(LineEnd);
}

void TQvXmlWriter::AsciiElement(std::string_view name, std::string_view value) {
  StartChild();
  FData.append('<');
  Append(name);
  if (value.empty()) {
    FData.append("/>", 2);
  } else {
    FData.append('>');
    Append(value);
    FData.append("</", 2);
    Append(name);
    FData.append('>');
  }
  Append(LineEnd);
}

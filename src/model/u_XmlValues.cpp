#include "u_XmlValues.h"

#include "u_XmlText.h"
#include "u_XmlWriter.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace XmlValues {

namespace {

constexpr std::array<std::string_view, 6> DateTimeParts{"Year", "Month",  "Day",
                                                        "Hour", "Minute", "Second"};

// The part an attribute name stands for, or DateTimeParts.size(); our writer lists the parts in
// order, so the one after the previous is tried first. The names are string literals, hence
// zero-terminated like the parser's, and one strcmp per attribute spares measuring the name.
size_t PartIndex(const char *name, size_t expected) {
  if (expected < DateTimeParts.size() && std::strcmp(name, DateTimeParts[expected].data()) == 0)
    return expected;
  for (size_t i = 0; i < DateTimeParts.size(); ++i) {
    if (std::strcmp(name, DateTimeParts[i].data()) == 0)
      return i;
  }
  return DateTimeParts.size();
}

// The short numbers our files hold are read by hand: from_chars costs several times more.
// Eighteen digits cannot overflow; anything else takes the general path.
bool TryParseShort(std::string_view text, std::int64_t &value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative)
    text.remove_prefix(1);
  if (text.empty() || text.size() > 18)
    return false;
  std::int64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
    result = result * 10 + (c - '0');
  }
  value = negative ? -result : result;
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool TryParseNumber(std::string_view text, double &value) {
  bool ok = false;
  value = QLocale::c().toDouble(QString::fromLatin1(text.data(), qsizetype(text.size())), &ok);
  return ok && std::isfinite(value);
}

// A value outside the calendar raises rather than being written as some other date: a file
// must never quietly say 30.12.1899 where the event meant something else.
std::array<int, 6> PartsOf(TDateTime value) {
  const TDateTimeParts p = DateTime::Decode(value);
  return {p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second};
}

// A part that is no whole number reads as -1, kept in 16 bits like every part. Plain digits are
// read in place up to the terminator, which spares measuring the text first.
int PartValue(const char *text) {
  std::int64_t value = 0;
  const char *p = text;
  while (*p >= '0' && *p <= '9' && p - text < 18)
    value = value * 10 + (*p++ - '0');
  if ((p == text || *p != '\0') && !TryParseInt64(text, value))
    value = -1;
  return static_cast<std::uint16_t>(value);
}

template <typename Visit> void ForEachPiece(std::string_view list, Visit visit) {
  while (true) {
    const size_t comma = list.find(',');
    std::int64_t value = 0;
    if (TryParseInt64(list.substr(0, comma), value) && value >= 0 && value <= 255)
      visit(static_cast<int>(value));
    if (comma == std::string_view::npos)
      return;
    list.remove_prefix(comma + 1);
  }
}

} // namespace

std::string_view BoolText(bool value) {
  return value ? "-1" : "0";
}

bool ReadBool(std::string_view text, bool defaultValue) {
  if (text.empty())
    return defaultValue;
  std::int64_t whole = 0;
  if (TryParseInt64(text, whole))
    return whole != 0;
  double number = 0;
  if (TryParseNumber(text, number))
    return number != 0;
  return EqualsIgnoringCase(text, "true");
}

bool TryParseInt64(std::string_view text, std::int64_t &value) {
  if (TryParseShort(text, value))
    return true;
  const bool plus = !text.empty() && text.front() == '+';
  if (plus)
    text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-'))
    return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::int32_t ReadInteger(std::string_view text) {
  std::int64_t value = 0;
  if (!TryParseInt64(text, value))
    return -1;
  return static_cast<std::int32_t>(value);
}

std::string IntegerText(std::int64_t value) {
  return std::to_string(value);
}

int ReadWord(std::string_view text, std::span<const std::string_view> words, int defaultValue) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == text)
      return static_cast<int>(i);
  }
  return defaultValue;
}

std::string_view WordText(std::span<const std::string_view> words, int ordinal) {
  if (ordinal < 0 || static_cast<size_t>(ordinal) >= words.size())
    return {};
  return words[static_cast<size_t>(ordinal)];
}

void WriteDateTime(TQvXmlWriter &writer, std::string_view name, TDateTime value) {
  const std::array<int, 6> parts = PartsOf(value);
  writer.Open(name);
  for (size_t i = 0; i < parts.size(); ++i)
    writer.Attribute(DateTimeParts[i], parts[i]);
  writer.Close();
}

// One pass over the attributes instead of a search by name per part; the first attribute of a
// name counts, as a search by name would find it.
TDateTime ReadDateTime(pugi::xml_node element, TDateTime defaultValue) {
  std::array<int, 6> parts{};
  std::array<bool, 6> seen{};
  size_t expected = 0;
  for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
       attribute = attribute.next_attribute()) {
    const size_t i = PartIndex(attribute.name(), expected);
    if (i < parts.size() && !seen[i]) {
      seen[i] = true;
      parts[i] = PartValue(attribute.value());
    }
    expected = i + 1;
  }
  const TDateTimeParts p{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], 0};
  if (!DateTime::IsValidDate(p.Year, p.Month, p.Day) ||
      !DateTime::IsValidTime(p.Hour, p.Minute, p.Second, 0))
    return defaultValue;
  return DateTime::EncodeDateTime(p);
}

void SetDateTime(pugi::xml_node element, TDateTime value) {
  while (element.first_child())
    element.remove_child(element.first_child());
  while (element.first_attribute())
    element.remove_attribute(element.first_attribute());
  const std::array<int, 6> parts = PartsOf(value);
  for (size_t i = 0; i < parts.size(); ++i)
    element.append_attribute(std::string(DateTimeParts[i]).c_str()).set_value(parts[i]);
}

void WriteItemSet(TQvXmlWriter &writer, std::string_view name, std::string_view members) {
  writer.Open(name);
  writer.AsciiAttribute("Set", members);
  writer.AsciiAttribute("Unset", {});
  writer.Close();
}

void ReadItemSet(pugi::xml_node element, const std::function<void(int)> &include,
                 const std::function<void(int)> &exclude) {
  ForEachPiece(element.attribute("Set").value(), include);
  ForEachPiece(element.attribute("Unset").value(), exclude);
}

QString ElementText(pugi::xml_node element) {
  return XmlText::Decode(element.child_value());
}

} // namespace XmlValues

#pragma once
// The value encodings shared by the database and project files (and the options file): Booleans
// as "-1"/"0", decimal integers, enumeration words, date-times as six attributes and small
// integer sets as the attributes Set and Unset. Readers are lenient; each falls back to the
// default its caller gives when the stored text cannot be used.
#include "u_DateTime.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>

class TQvXmlWriter;

namespace XmlValues {

std::string_view BoolText(bool value);
// Empty gives the default; a number reads as "not zero"; "True"/"False" in any letter case;
// any other text is false.
bool ReadBool(std::string_view text, bool defaultValue);

// A whole decimal number with an optional sign, without blanks, that fits 64 bits.
bool TryParseInt64(std::string_view text, std::int64_t &value);
// The stored number is read as 64 bits and kept in the 32 of the property; an empty or broken
// value gives -1.
std::int32_t ReadInteger(std::string_view text);
std::string IntegerText(std::int64_t value);

// An enumeration stored as one of its exact words (letter case included); the word of an
// ordinal outside the list is empty.
int ReadWord(std::string_view text, std::span<const std::string_view> words, int defaultValue);
std::string_view WordText(std::span<const std::string_view> words, int ordinal);

// A date-time element: attributes Year, Month, Day, Hour, Minute, Second; milliseconds dropped.
// A value outside years 1 to 9999 raises EConvertError.
void WriteDateTime(TQvXmlWriter &writer, std::string_view name, TDateTime value);
// A missing part counts as 0, a part that is no whole number as -1; the parts are 16-bit and
// must form a valid date and time, else the default is returned.
TDateTime ReadDateTime(pugi::xml_node element, TDateTime defaultValue);
// The same encoding on a pugixml tree (the options file).
void SetDateTime(pugi::xml_node element, TDateTime value);

// A set of small integers: an element with the attributes Set ("1,3,5", ascending) and Unset
// (always written empty); the members are written as given, so they must be digits and commas.
// Reading adds every piece of Set and then removes every piece of Unset; pieces that are no
// whole number from 0 to 255 are ignored.
void WriteItemSet(TQvXmlWriter &writer, std::string_view name, std::string_view members);
void ReadItemSet(pugi::xml_node element, const std::function<void(int)> &include,
                 const std::function<void(int)> &exclude);

// The decoded text of an element (entities and character references resolved).
QString ElementText(pugi::xml_node element);

} // namespace XmlValues

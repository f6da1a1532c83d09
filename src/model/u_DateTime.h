#pragma once
// Date-times as the program stores and computes them: a real number of days since
// 30 December 1899, the time of day as the fraction. Before that day the whole part counts
// days backwards while the fraction still adds the time of day (-1.25 is 29.12.1899 06:00).
//
// The program's date and time texts have fixed formats ("dd.mm.yyyy", "hh:nn:ss") that never
// depend on the user's regional settings; every routine here formats and parses explicitly.
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <string_view>

using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

namespace DateTime {

inline constexpr double MSecsPerDay = 86400000.0;
inline constexpr int DaysPerWeek = 7;
// 1 January 1970 as a date-time.
inline constexpr double UnixDateDelta = 25569.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);

// Raise EConvertError on parts out of range (years 1 to 9999).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(const TDateTimeParts &parts);
bool TryEncodeDateTime(const TDateTimeParts &parts, TDateTime &result);

// Rounded to the whole millisecond first, so 23:59:59.9996 decodes as the next midnight. Raises
// EConvertError outside years 1 to 9999, and so does every routine below that reads the parts
// of a value (the texts, the weekday, the millisecond steps).
TDateTimeParts Decode(TDateTime value);
// True when the value lies in years 1 to 9999.
bool IsInRange(TDateTime value);

// Whole days and the time-of-day part, the time part carrying the sign of the value.
double DatePart(TDateTime value); // Trunc
double TimePart(TDateTime value); // value - Trunc(value)

// ISO weekday, Monday = 1 ... Sunday = 7.
int DayOfTheWeek(TDateTime value);
// Moves by whole months keeping the time of day; a day past the end of the target month
// becomes its last day. Raises EConvertError past year 9999 or before year 1.
TDateTime IncMonth(TDateTime value, std::int64_t months);

// The value as a number that orders as the time itself does: days since 30.12.1899 00:00 on a
// straight line, so -1.75 (29.12.1899 18:00) gives -0.25 and comes after -1.25 (06:00), which
// gives -0.75. From that day on it is the value itself. For any list that orders by time.
double TimelineKey(TDateTime value);

// Milliseconds between two values, each rounded to the millisecond (b - a), counted along the
// time itself: before 30.12.1899 the stored value is no straight axis (-1.25 is 06:00 and -1.75 is
// 18:00 of the same day).
std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
// The value moved by whole milliseconds along the time itself. The result is the very value that
// encoding its date and time gives, as a file's time is read, so a step lands exactly on the
// minute it names and compares equal to it, and repeated steps never drift off it. Raises
// EConvertError when either value lies outside years 1 to 9999.
TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs);

// Local wall-clock conversions.
TDateTime FromQDateTime(const QDateTime &value);
QDateTime ToQDateTime(TDateTime value);
TDateTime FromUnixUtcSeconds(std::int64_t seconds);

// The current local time, to the millisecond, from the replaceable clock.
TDateTime Now();
TDateTime Date();

// While one lives, Now() keeps returning the reading taken when the outermost one was made.
// Loading a database sets every property of thousands of events and each setter stamps the
// time; the load is one moment for the user, and reading the clock once instead of some fifty
// times per event was most of the load's cost.
class TSingleInstant {
public:
  TSingleInstant();
  ~TSingleInstant();
  TSingleInstant(const TSingleInstant &) = delete;
  TSingleInstant &operator=(const TSingleInstant &) = delete;

private:
  bool FOutermost;
};

// Formats with the patterns d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz; any other
// character, and text in double or single quotes, is copied. "c" is the default date-time text.
QString FormatDateTime(const QString &pattern, TDateTime value);
// "dd.mm.yyyy hh:nn:ss", the time left out when hours, minutes and seconds are all 0.
QString DateTimeToStr(TDateTime value);
QString DateToStr(TDateTime value); // "dd.mm.yyyy"
QString TimeToStr(TDateTime value); // "hh:nn:ss"
// The text of DateTimeToStr in ASCII, written into the buffer, for writers that want bytes.
using TDateTimeText = std::array<char, 48>;
std::string_view DateTimeToText(TDateTime value, TDateTimeText &buffer);

// Parsing: day, month, year separated by '.', an optional time "h:n" or "h:n:s" (seconds may
// carry ".zzz"). Surrounding blanks are allowed.
bool TryStrToDate(const QString &text, TDateTime &result);
bool TryStrToTime(const QString &text, TDateTime &result);
bool TryStrToDateTime(const QString &text, TDateTime &result);
// As above, raising EConvertError "'<text>' is not a valid date" (time, date and time).
TDateTime StrToDate(const QString &text);
TDateTime StrToTime(const QString &text);
TDateTime StrToDateTime(const QString &text);

} // namespace DateTime

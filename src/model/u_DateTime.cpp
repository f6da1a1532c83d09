/*
 * Converts date-times between the stored number of days, calendar parts, Qt's types and text.
 * Encoding checks the parts, counts days from 1970 and shifts them to 1899; decoding rounds to
 * whole milliseconds before splitting the value, and the text writers, weekday and month steps
 * start from those parts. Steps and distances in milliseconds go through a straight time line
 * instead, because stored values run unevenly before 30.12.1899. The current time comes from the
 * platform clock unless a TSingleInstant holds one reading for the whole program.
 */
#include "u_DateTime.h"

#include "Clock.h"
#include "Errors.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace DateTime {

namespace {

constexpr std::int64_t MSecsPerDayInt = 86400000;

// Days from 1 January 1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count to the year before, so a leap day is the last day of its shifted
  // year and moves no other month.
  y -= m <= 2;
  // Subtracting 399 turns truncation into rounding down for negative years, which keeps yoe within
  // 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days before the month, counted from March: April is month 1, and (153 + 2) / 5 gives March's
  // 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the count this formula gives for 1 January 1970, so that day comes out as 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, using the same 400-year blocks and years that start in March.
void CivilFromDays(std::int64_t z, int &year, int &month, int &day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365, or a leap year's last day would spill into the
  // next: day 1460 becomes 1459, still year 3.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The value in whole milliseconds, rounded half to even as the stored format expects.
std::int64_t ToMSecs(TDateTime value) {
  // Callers check IsInRange first, since converting a NaN or a number too large for 64 bits is
  // undefined.
  return static_cast<std::int64_t>(std::rint(value * MSecsPerDay));
}

// The time moves away from zero on negative days: day -1 with 0.25 gives -1.25, which Decode reads
// as 06:00 of that day.
TDateTime Compose(double days, double time) {
  return days < 0 ? days - time : days + time;
}

[[noreturn]] void RaiseConvert(const QString &message) {
  throw EConvertError(message);
}

[[noreturn]] void RaiseOutOfRange() {
  RaiseConvert(QStringLiteral("Date-time out of range"));
}

// Milliseconds from 30.12.1899 00:00 on a straight line. Before that day the stored value's whole
// part counts days backwards while its fraction still adds the time of day, so -1.25 is 06:00 of
// the day before, and neither a step nor a distance may use the stored value as it stands.
// Rounded as Decode rounds, so both start from the moment the value shows.
std::int64_t TimelineMSecs(TDateTime value) {
  if (!IsInRange(value))
    RaiseOutOfRange();
  const std::int64_t msecs = ToMSecs(value);
  // For -1.25 the value is -108000000 ms: the whole day gives -86400000, the time adds 21600000,
  // and the result is -64800000, 18 hours before the origin.
  return msecs / MSecsPerDayInt * MSecsPerDayInt + std::abs(msecs) % MSecsPerDayInt;
}

QString Pad(int value, int width) {
  return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

} // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked; IsValidDate tests it before
// calling.
int DaysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year))
    return 29;
  return days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         msec >= 0 && msec < 1000;
}

TDateTime EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day))
    RaiseConvert(QStringLiteral("Invalid argument to date encode"));
  return static_cast<double>(DaysFromCivil(year, month, day)) + UnixDateDelta;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (!IsValidTime(hour, minute, second, msec))
    RaiseConvert(QStringLiteral("Invalid argument to time encode"));
  // The sum is a whole number of milliseconds and is divided once, so there is a single rounding.
  // IncMilliSecond relies on the same division to produce equal values.
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return Compose(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

TDateTime EncodeDateTime(const TDateTimeParts &p) {
  return EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MilliSecond);
}

// Checks the parts beforehand, so bad ones cause no exception and leave result untouched.
bool TryEncodeDateTime(const TDateTimeParts &p, TDateTime &result) {
  if (!IsValidDate(p.Year, p.Month, p.Day) ||
      !IsValidTime(p.Hour, p.Minute, p.Second, p.MilliSecond))
    return false;
  result = EncodeDateTime(p);
  return true;
}

TDateTimeParts Decode(TDateTime value) {
  // Outside the calendar the milliseconds would not even fit in 64 bits.
  if (!IsInRange(value))
    RaiseOutOfRange();
  const std::int64_t msecs = ToMSecs(value);
  const std::int64_t days = msecs / MSecsPerDayInt; // towards zero, as the stored format counts
  // The sign belongs to the day alone, so -0.25 and 0.25 both decode as 30.12.1899 06:00.
  std::int64_t time = std::abs(msecs) % MSecsPerDayInt;
  TDateTimeParts p;
  CivilFromDays(days - static_cast<std::int64_t>(UnixDateDelta), p.Year, p.Month, p.Day);
  p.MilliSecond = static_cast<int>(time % 1000);
  time /= 1000;
  p.Second = static_cast<int>(time % 60);
  time /= 60;
  p.Minute = static_cast<int>(time % 60);
  p.Hour = static_cast<int>(time / 60);
  return p;
}

bool IsInRange(TDateTime value) {
  if (!std::isfinite(value))
    return false;
  // EncodeDate does not call IsInRange, so filling these on the first call cannot recurse.
  static const double lowest = EncodeDate(1, 1, 1);
  static const double highest = EncodeDate(9999, 12, 31) + 1.0;
  // The first day is -693593 and its times run downwards, 18:00 being -693593.75, so the lower
  // limit lies one whole day further and is itself excluded.
  return value > lowest - 1.0 && value < highest;
}

// Cuts towards zero without Decode's rounding, so a value a fraction of a millisecond before
// midnight keeps its own day.
double DatePart(TDateTime value) {
  return std::trunc(value);
}

double TimePart(TDateTime value) {
  return value - std::trunc(value);
}

int DayOfTheWeek(TDateTime value) {
  const TDateTimeParts p = Decode(value);
  const std::int64_t z = DaysFromCivil(p.Year, p.Month, p.Day); // 0 is a Thursday
  // Adding 7 keeps the remainder positive for days before 1970, and 3 shifts Thursday into place:
  // z = 0 gives 4, z = -1 gives 3, a Wednesday.
  return static_cast<int>(((z % 7) + 7 + 3) % 7) + 1;
}

TDateTime IncMonth(TDateTime value, std::int64_t months) {
  const TDateTimeParts p = Decode(value);
  // Months are counted from year 0: 31.01.2023 plus one is 24277, which splits into year 2023 and
  // month 2, with the day cut to 28.
  const std::int64_t total = static_cast<std::int64_t>(p.Year) * 12 + (p.Month - 1) + months;
  if (total < 12 || total > 9999LL * 12 + 11)
    RaiseOutOfRange();
  TDateTimeParts r = p;
  r.Year = static_cast<int>(total / 12);
  r.Month = static_cast<int>(total % 12) + 1;
  // MoveByMonths in u_Field.cpp compares this shortened day with the original one to find how many
  // days to carry over.
  r.Day = std::min(p.Day, DaysInMonth(r.Year, r.Month));
  return EncodeDateTime(r);
}

// Neither rounds nor checks the range, so a NaN stays NaN, which the event list tests for before
// sorting.
double TimelineKey(TDateTime value) {
  const double days = std::trunc(value);
  return days + std::abs(value - days);
}

std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
  return TimelineMSecs(b) - TimelineMSecs(a);
}

TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs) {
  std::int64_t line = 0;
  // The step may be any 64-bit number, so the sum is checked for overflow before the calendar
  // limits are.
  if (__builtin_add_overflow(TimelineMSecs(value), msecs, &line))
    RaiseOutOfRange();
  std::int64_t days = line / MSecsPerDayInt;
  std::int64_t time = line % MSecsPerDayInt;
  // Rounds the day down so the time is never negative: -64800000 becomes day -1 with 21600000 ms,
  // which Compose stores as -1.25.
  if (time < 0) {
    time += MSecsPerDayInt;
    --days;
  }
  static const std::int64_t firstDay = static_cast<std::int64_t>(EncodeDate(1, 1, 1));
  static const std::int64_t lastDay = static_cast<std::int64_t>(EncodeDate(9999, 12, 31));
  if (days < firstDay || days > lastDay)
    RaiseOutOfRange();
  // The same division as EncodeTime's, so the value is the very one the date and time encode.
  return Compose(static_cast<double>(days), static_cast<double>(time) / MSecsPerDay);
}

TDateTime FromQDateTime(const QDateTime &value) {
  // The stored value carries no zone, so other zones are converted to local time before the parts
  // are read.
  const QDateTime local = value.toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime ToQDateTime(TDateTime value) {
  const TDateTimeParts p = Decode(value);
  return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MilliSecond),
                   Qt::LocalTime);
}

// The result stays in UTC: 43200 gives 25569.5, noon on 1 January 1970.
TDateTime FromUnixUtcSeconds(std::int64_t seconds) {
  return static_cast<double>(seconds) / 86400.0 + UnixDateDelta;
}

namespace {

// A separate flag is needed because the value 0 is itself a valid moment.
struct THeldNow {
  bool Held = false;
  TDateTime Value = 0;
};

THeldNow &HeldNow() {
  static THeldNow held;
  return held;
}

TDateTime ReadClock() {
  const Platform::TLocalClockReading r = Platform::CurrentLocalReading();
  // A leap second reads as :60; count it as the last millisecond of its minute.
  const int second = std::min(r.Second, 59);
  // EncodeTime refuses second 60, so 23:59:60.250 is passed on as 23:59:59.999.
  const int msec = r.Second > 59 ? 999 : r.MilliSecond;
  return EncodeDateTime(r.Year, r.Month, r.Day, r.Hour, r.Minute, second, msec);
}

} // namespace

TDateTime Now() {
  const THeldNow &held = HeldNow();
  return held.Held ? held.Value : ReadClock();
}

// FOutermost is settled before the reading is stored, so a nested object finds one held and leaves
// it alone. If the clock raises, nothing is held.
TSingleInstant::TSingleInstant() : FOutermost(!HeldNow().Held) {
  if (FOutermost)
    HeldNow() = THeldNow{true, ReadClock()};
}

// A nested object must end before the outermost one, which drops the reading and lets Now() follow
// the clock again.
TSingleInstant::~TSingleInstant() {
  if (FOutermost)
    HeldNow() = THeldNow();
}

TDateTime Date() {
  return DatePart(Now());
}

QString FormatDateTime(const QString &pattern, TDateTime value) {
  const TDateTimeParts p = Decode(value);
  QString out;
  const qsizetype n = pattern.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = pattern.at(i);
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const qsizetype end = pattern.indexOf(c, i + 1);
      // An unclosed quote copies the rest of the pattern; stop + 1 then lies past the end and
      // finishes the loop.
      const qsizetype stop = end < 0 ? n : end;
      out += pattern.mid(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    qsizetype run = 1;
    // Letters are matched regardless of case, so "dD" is a run of two.
    while (i + run < n && pattern.at(i + run).toLower() == c.toLower())
      ++run;
    switch (c.toLower().unicode()) {
    case 'c':
      out += DateTimeToStr(value);
      break;
    case 'd':
      out += Pad(p.Day, run >= 2 ? 2 : 1);
      break;
    case 'm':
      out += Pad(p.Month, run >= 2 ? 2 : 1);
      break;
    case 'y':
      // One or two letters give the last two digits, so 2005 becomes "05"; three or more give four
      // digits.
      out += run <= 2 ? Pad(p.Year % 100, 2) : Pad(p.Year, 4);
      break;
    case 'h':
      out += Pad(p.Hour, run >= 2 ? 2 : 1);
      break;
    // Minutes have their own letter, as m stands for the month even beside hours.
    case 'n':
      out += Pad(p.Minute, run >= 2 ? 2 : 1);
      break;
    case 's':
      out += Pad(p.Second, run >= 2 ? 2 : 1);
      break;
    case 'z':
      out += Pad(p.MilliSecond, run >= 3 ? 3 : 1);
      break;
    default:
      out += pattern.mid(i, run);
      break;
    }
    i += run;
  }
  return out;
}

namespace {

// The fixed texts are written digit by digit, padded like the patterns' parts: exports write
// several of them per event, and going through the pattern reader cost most of the export.
char *PutNumber(char *out, int value, int width) {
  char digits[16];
  // An int needs at most 11 characters, so the conversion cannot run out of room. Values must not
  // be negative, or the padding zeros would precede the sign.
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto length = end - digits; length < width; ++length)
    *out++ = '0';
  return std::copy(digits, end, out);
}

char *PutDate(char *out, const TDateTimeParts &p) {
  out = PutNumber(out, p.Day, 2);
  *out++ = '.';
  out = PutNumber(out, p.Month, 2);
  *out++ = '.';
  return PutNumber(out, p.Year, 4);
}

char *PutTime(char *out, const TDateTimeParts &p) {
  out = PutNumber(out, p.Hour, 2);
  *out++ = ':';
  out = PutNumber(out, p.Minute, 2);
  *out++ = ':';
  return PutNumber(out, p.Second, 2);
}

QString Latin1(const char *begin, const char *end) {
  return QString::fromLatin1(begin, static_cast<qsizetype>(end - begin));
}

} // namespace

// The returned view points into the caller's buffer, has no terminating zero and lasts only until
// the buffer is reused or gone.
std::string_view DateTimeToText(TDateTime value, TDateTimeText &buffer) {
  const TDateTimeParts p = Decode(value);
  char *end = PutDate(buffer.data(), p);
  // Milliseconds do not count here, so half a second past midnight is written as the date alone.
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0) {
    *end++ = ' ';
    end = PutTime(end, p);
  }
  return std::string_view(buffer.data(), static_cast<size_t>(end - buffer.data()));
}

QString DateTimeToStr(TDateTime value) {
  TDateTimeText buffer;
  const std::string_view text = DateTimeToText(value, buffer);
  return Latin1(text.data(), text.data() + text.size());
}

QString DateToStr(TDateTime value) {
  TDateTimeText buffer;
  return Latin1(buffer.data(), PutDate(buffer.data(), Decode(value)));
}

QString TimeToStr(TDateTime value) {
  TDateTimeText buffer;
  return Latin1(buffer.data(), PutTime(buffer.data(), Decode(value)));
}

namespace {

const QRegularExpression &DateRe() {
  // The year is taken as written: "24" means year 24, not 2024.
  static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{1,4})\s*$)"));
  return re;
}

const QRegularExpression &TimeRe() {
  static const QRegularExpression re(
      QStringLiteral(R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?\s*$)"));
  return re;
}

bool ParseDate(const QString &text, TDateTime &result) {
  const QRegularExpressionMatch m = DateRe().match(text);
  if (!m.hasMatch())
    return false;
  const int day = m.captured(1).toInt(), month = m.captured(2).toInt();
  const int year = m.captured(3).toInt();
  if (!IsValidDate(year, month, day))
    return false;
  result = EncodeDate(year, month, day);
  return true;
}

bool ParseTime(const QString &text, TDateTime &result) {
  const QRegularExpressionMatch m = TimeRe().match(text);
  if (!m.hasMatch())
    return false;
  const int hour = m.captured(1).toInt(), minute = m.captured(2).toInt();
  const int second = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
  const int msec =
      m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
  if (!IsValidTime(hour, minute, second, msec))
    return false;
  result = EncodeTime(hour, minute, second, msec);
  return true;
}

} // namespace

bool TryStrToDate(const QString &text, TDateTime &result) {
  return ParseDate(text, result);
}

// The result is a bare fraction of a day: "10:30" gives 0.4375.
bool TryStrToTime(const QString &text, TDateTime &result) {
  return ParseTime(text, result);
}

bool TryStrToDateTime(const QString &text, TDateTime &result) {
  const QString trimmed = text.trimmed();
  // Splits at the first space and leaves further blanks to the time pattern. Text without a space
  // must be a date, so a time alone is refused.
  const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
  if (space < 0)
    return ParseDate(trimmed, result);
  // Local variables keep result unchanged when the date is valid but the time is not.
  TDateTime date = 0, time = 0;
  if (!ParseDate(trimmed.left(space), date) || !ParseTime(trimmed.mid(space + 1), time))
    return false;
  // A plain sum would turn "29.12.1899 06:00" into -0.75, which reads as 18:00 on the 30th;
  // Compose gives -1.25.
  result = Compose(date, time);
  return true;
}

TDateTime StrToDate(const QString &text) {
  TDateTime r = 0;
  if (!TryStrToDate(text, r))
    RaiseConvert(QStringLiteral("'%1' is not a valid date").arg(text));
  return r;
}

TDateTime StrToTime(const QString &text) {
  TDateTime r = 0;
  if (!TryStrToTime(text, r))
    RaiseConvert(QStringLiteral("'%1' is not a valid time").arg(text));
  return r;
}

TDateTime StrToDateTime(const QString &text) {
  TDateTime r = 0;
  if (!TryStrToDateTime(text, r))
    RaiseConvert(QStringLiteral("'%1' is not a valid date and time").arg(text));
  return r;
}

} // namespace DateTime

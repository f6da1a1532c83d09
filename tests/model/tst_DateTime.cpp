/*
 * Checks the calendar arithmetic and text conversion of the DateTime namespace against fixed
 * values. A date-time is a double that counts days from 30.12.1899, with the time of day as its
 * fraction. Most tests encode a date, pass the value through one routine and compare the result
 * with a value or text worked out by hand. Error cases expect EConvertError for anything that
 * leaves years 1 to 9999. Two tests touch state shared by the process, the default locale and the
 * clock, and put it back before they end.
 */
#include "Errors.h"
#include "TestClock.h"
#include "u_DateTime.h"

#include <QLocale>
#include <QTest>
#include <limits>

using namespace DateTime;

class TestDateTime : public QObject {
  Q_OBJECT
private slots:
  // Qt Test runs the private slots as test functions. A slot whose name ends in _data fills a
  // table, and the slot without that ending then runs once for each row, reading its columns with
  // QFETCH or QTEST.
  void encodeDecode_data();
  void encodeDecode();
  void negativeValuesKeepTimeOfDay();
  void roundsToMillisecond();
  void incMonth_data();
  void incMonth();
  void incMonthOutOfRange();
  void stepsLandOnTheEncodedValue_data();
  void stepsLandOnTheEncodedValue();
  void stepsBeyondTheCalendarRaise_data();
  void stepsBeyondTheCalendarRaise();
  void outsideTheCalendarRaises_data();
  void outsideTheCalendarRaises();
  void dayOfTheWeek();
  void fixedFormatsIgnoreLocale_data();
  void fixedFormatsIgnoreLocale();
  void fixedTextsFollowTheirPatterns_data();
  void fixedTextsFollowTheirPatterns();
  void parse_data();
  void parse();
  void clockIsReplaceable();
};

// Each row is used in both directions, so value must be exactly what the date encodes to. Day 0 is
// 30.12.1899, which makes 31.12.1899 day 1 and 29.12.1899 day -1; 01.01.1970 lies 25569 days after
// day 0.
void TestDateTime::encodeDecode_data() {
  QTest::addColumn<int>("y");
  QTest::addColumn<int>("m");
  QTest::addColumn<int>("d");
  QTest::addColumn<double>("value");
  QTest::newRow("day zero") << 1899 << 12 << 30 << 0.0;
  QTest::newRow("day one") << 1899 << 12 << 31 << 1.0;
  QTest::newRow("unix epoch") << 1970 << 1 << 1 << 25569.0;
  QTest::newRow("leap day") << 2000 << 2 << 29 << 36585.0;
  QTest::newRow("before zero") << 1899 << 12 << 29 << -1.0;
  // The first and last day of the calendar are also the smallest and largest whole numbers a value
  // may hold, -693593 and 2958465.
  QTest::newRow("year one") << 1 << 1 << 1 << -693593.0;
  QTest::newRow("year 9999") << 9999 << 12 << 31 << 2958465.0;
}

void TestDateTime::encodeDecode() {
  QFETCH(int, y);
  QFETCH(int, m);
  QFETCH(int, d);
  QFETCH(double, value);
  QCOMPARE(EncodeDate(y, m, d), value);
  const TDateTimeParts p = Decode(value);
  QCOMPARE(p.Year, y);
  QCOMPARE(p.Month, m);
  QCOMPARE(p.Day, d);
}

void TestDateTime::negativeValuesKeepTimeOfDay() {
  // Below zero the whole part counts days backwards, but the fraction still counts the time
  // forwards. 29.12.1899 06:00 is day -1 with a quarter of a day, stored as -1.25; rounding down
  // to -2 plus 0.75 would wrongly read it as 28.12.1899 18:00.
  const TDateTime v = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  QCOMPARE(v, -1.25);
  const TDateTimeParts p = Decode(v);
  QCOMPARE(p.Day, 29);
  QCOMPARE(p.Hour, 6);
}

void TestDateTime::roundsToMillisecond() {
  // The value lies 0.4 ms before midnight. Decode rounds to the nearest millisecond before it
  // splits off the day, so the rounding must carry into the date and give 06.03. at hour 0, not
  // hour 24 of 05.03.
  const TDateTime almostMidnight = EncodeDate(2010, 3, 5) + (86400000.0 - 0.4) / MSecsPerDay;
  const TDateTimeParts p = Decode(almostMidnight);
  QCOMPARE(p.Day, 6);
  QCOMPARE(p.Hour, 0);
  // The 700 ms must stay in their own part and not round the seconds up from 59.
  const TDateTimeParts q = Decode(EncodeDateTime(2010, 3, 5, 17, 45, 59, 700));
  QCOMPARE(q.Second, 59);
  QCOMPARE(q.MilliSecond, 700);
}

// Dates are given as text, so a row can be read without working out day numbers. A day missing
// from the target month becomes the last day of that month: 31.01.2010 plus one month gives
// 28.02.2010, and in leap year 2012 29.02. The time of day is kept.
void TestDateTime::incMonth_data() {
  QTest::addColumn<QString>("from");
  QTest::addColumn<int>("months");
  QTest::addColumn<QString>("to");
  QTest::newRow("plain") << "15.01.2010 08:30:00" << 1 << "15.02.2010 08:30:00";
  QTest::newRow("end of month clamps") << "31.01.2010 08:30:00" << 1 << "28.02.2010 08:30:00";
  QTest::newRow("leap year") << "31.01.2012" << 1 << "29.02.2012";
  QTest::newRow("across year") << "30.11.2010" << 3 << "28.02.2011";
  QTest::newRow("backwards") << "31.03.2010" << -1 << "28.02.2010";
  QTest::newRow("years") << "29.02.2012" << 12 << "28.02.2013";
}

void TestDateTime::incMonth() {
  QFETCH(QString, from);
  QFETCH(int, months);
  QFETCH(QString, to);
  // DateTimeToStr leaves the time out at midnight, which is why rows without a time expect a bare
  // date.
  QCOMPARE(DateTimeToStr(IncMonth(StrToDateTime(from), months)), to);
}

void TestDateTime::incMonthOutOfRange() {
  QVERIFY_THROWS_EXCEPTION(EConvertError, IncMonth(EncodeDate(9999, 12, 1), 1));
  QVERIFY_THROWS_EXCEPTION(EConvertError, IncMonth(EncodeDate(1, 1, 1), -1));
  // 10000 years of 12 months would lead from 2000 to year 12000. The LL suffix makes the product
  // 64 bits wide.
  QVERIFY_THROWS_EXCEPTION(EConvertError, IncMonth(EncodeDate(2000, 1, 1), 10000LL * 12));
}

// A step by milliseconds gives the very value its date and time encode, bit for bit, also
// before 30.12.1899 where the stored fraction counts forwards in a day counted backwards.
void TestDateTime::stepsLandOnTheEncodedValue_data() {
  QTest::addColumn<TDateTime>("from");
  QTest::addColumn<qint64>("msecs");
  QTest::addColumn<TDateTime>("expected");
  // The signed distance MilliSecondsBetween must report from the start to the moved value; it is
  // negative for a step back.
  QTest::addColumn<qint64>("between");
  // Qt Test requires the type streamed into a row to match its column, so the factor is a qint64
  // and the single steps below are written as qint64(1).
  const qint64 minute = 60000;
  QTest::newRow("quarter hour") << EncodeDateTime(2027, 3, 15, 8, 10, 0, 0) << 15 * minute
                                << EncodeDateTime(2027, 3, 15, 8, 25, 0, 0) << 15 * minute;
  // Plain addition fails here. 23:45 on day -1 is stored as about -1.9896; adding 30 minutes,
  // about 0.0208, gives -1.96875, which reads as 23:15 of the same day instead of 00:15 of the
  // next.
  QTest::newRow("across midnight before 1900")
      << EncodeDateTime(1899, 12, 29, 23, 45, 0, 0) << 30 * minute
      << EncodeDateTime(1899, 12, 30, 0, 15, 0, 0) << 30 * minute;
  QTest::newRow("back into 1899") << EncodeDateTime(1899, 12, 30, 0, 14, 0, 0) << -30 * minute
                                  << EncodeDateTime(1899, 12, 29, 23, 44, 0, 0) << -30 * minute;
  // -0.25 has the whole part 0, so it reads as 30.12.1899 06:00, the same moment as 0.25. One hour
  // later must come out in the positive form that EncodeDateTime gives.
  QTest::newRow("negative day 0") << -0.25 << 60 * minute
                                  << EncodeDateTime(1899, 12, 30, 7, 0, 0, 0) << 60 * minute;
  QTest::newRow("a week long ago") << EncodeDateTime(1812, 6, 24, 18, 0, 0, 0) << 7 * 1440 * minute
                                   << EncodeDateTime(1812, 7, 1, 18, 0, 0, 0) << 7 * 1440 * minute;
  // The start rounds to 06.03.2010 00:00:00.000 first and the step is added to that, so the result
  // has no fraction of a millisecond left.
  QTest::newRow("sub-millisecond start")
      << EncodeDate(2010, 3, 5) + (86400000.0 - 0.4) / MSecsPerDay << qint64(1)
      << EncodeDateTime(2010, 3, 6, 0, 0, 0, 1) << qint64(1);
  QTest::newRow("last millisecond") << EncodeDateTime(9999, 12, 31, 23, 59, 59, 998) << qint64(1)
                                    << EncodeDateTime(9999, 12, 31, 23, 59, 59, 999) << qint64(1);
}

void TestDateTime::stepsLandOnTheEncodedValue() {
  QFETCH(TDateTime, from);
  QFETCH(qint64, msecs);
  QFETCH(TDateTime, expected);
  const TDateTime moved = IncMilliSecond(from, msecs);
  // QCOMPARE lets two doubles differ slightly, so the exact test uses ==. The failure text prints
  // 17 significant digits, enough to tell any two doubles apart.
  QVERIFY2(moved == expected, qPrintable(QString::number(moved, 'g', 17)));
  QTEST(qint64(MilliSecondsBetween(from, moved)), "between");
}

void TestDateTime::stepsBeyondTheCalendarRaise_data() {
  QTest::addColumn<TDateTime>("from");
  QTest::addColumn<qint64>("msecs");
  QTest::newRow("past year 9999") << EncodeDateTime(9999, 12, 31, 23, 59, 59, 999) << qint64(1);
  QTest::newRow("before year 1") << EncodeDate(1, 1, 1) << qint64(-1);
  // The extreme steps guard the 64-bit arithmetic itself: adding the largest qint64 to the
  // positive millisecond count of 2010 would overflow, and the smallest one has no positive
  // counterpart. Both must end in the range error.
  QTest::newRow("largest step") << EncodeDate(2010, 1, 1) << std::numeric_limits<qint64>::max();
  QTest::newRow("smallest step") << EncodeDate(2010, 1, 1) << std::numeric_limits<qint64>::min();
}

void TestDateTime::stepsBeyondTheCalendarRaise() {
  QFETCH(TDateTime, from);
  QFETCH(qint64, msecs);
  QVERIFY_THROWS_EXCEPTION(EConvertError, IncMilliSecond(from, msecs));
}

// Beyond about 1e11 days the milliseconds no longer fit in 64 bits; every routine that reads
// the parts of a value refuses anything outside years 1 to 9999 instead of computing garbage.
void TestDateTime::outsideTheCalendarRaises_data() {
  QTest::addColumn<double>("value");
  QTest::newRow("1e300") << 1e300;
  QTest::newRow("-1e300") << -1e300;
  // 2e11 days are about 1.7e19 ms, above the 64-bit limit of about 9.2e18, while the value itself
  // is an ordinary finite double.
  QTest::newRow("beyond 64-bit milliseconds") << 2e11;
  QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
  // Comparisons with a NaN are false, so a range check written as "too small or too large" would
  // let it through.
  QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
  QTest::newRow("year 10000") << EncodeDate(9999, 12, 31) + 1.0;
  QTest::newRow("year 0") << EncodeDate(1, 1, 1) - 1.0;
}

void TestDateTime::outsideTheCalendarRaises() {
  QFETCH(double, value);
  QVERIFY_THROWS_EXCEPTION(EConvertError, Decode(value));
  QVERIFY_THROWS_EXCEPTION(EConvertError, FormatDateTime(QStringLiteral("dd.mm.yyyy"), value));
  QVERIFY_THROWS_EXCEPTION(EConvertError, DateTimeToStr(value));
  QVERIFY_THROWS_EXCEPTION(EConvertError, DateToStr(value));
  QVERIFY_THROWS_EXCEPTION(EConvertError, TimeToStr(value));
  QVERIFY_THROWS_EXCEPTION(EConvertError, DayOfTheWeek(value));
  QVERIFY_THROWS_EXCEPTION(EConvertError, IncMonth(value, 1));
  QVERIFY_THROWS_EXCEPTION(EConvertError, IncMilliSecond(value, 1));
  QVERIFY_THROWS_EXCEPTION(EConvertError, MilliSecondsBetween(0, value));
  // The first and the last moment of the calendar still decode.
  QCOMPARE(DateTimeToStr(EncodeDate(1, 1, 1)), QStringLiteral("01.01.0001"));
  QCOMPARE(DateTimeToStr(EncodeDateTime(9999, 12, 31, 23, 59, 59, 0)),
           QStringLiteral("31.12.9999 23:59:59"));
}

// Days are numbered from Monday as 1 to Sunday as 7. Values at and below zero are included because
// a remainder of a negative day number could leave that range; -1.25 is 29.12.1899, a Friday,
// hence 5.
void TestDateTime::dayOfTheWeek() {
  QCOMPARE(DayOfTheWeek(EncodeDate(2010, 10, 25)), 1); // Monday
  QCOMPARE(DayOfTheWeek(EncodeDate(2010, 10, 31)), 7); // Sunday
  QCOMPARE(DayOfTheWeek(0.0), 6);                      // 30.12.1899 was a Saturday
  QCOMPARE(DayOfTheWeek(-1.25), 5);
}

void TestDateTime::fixedFormatsIgnoreLocale_data() {
  QTest::addColumn<QString>("locale");
  QTest::newRow("en_US") << "en_US";
  QTest::newRow("cs_CZ") << "cs_CZ";
  QTest::newRow("C") << "C";
}

void TestDateTime::fixedFormatsIgnoreLocale() {
  QFETCH(QString, locale);
  // Changes the default for the whole process, so a routine that asked QLocale for its separators
  // or order of day and month would give another text in some row.
  QLocale::setDefault(QLocale(locale));
  const TDateTime afternoon = EncodeDateTime(2010, 10, 25, 14, 5, 0, 0);
  QCOMPARE(DateTimeToStr(afternoon), QStringLiteral("25.10.2010 14:05:00"));
  QCOMPARE(DateTimeToStr(EncodeDate(2010, 10, 25)), QStringLiteral("25.10.2010"));
  QCOMPARE(DateToStr(afternoon), QStringLiteral("25.10.2010"));
  QCOMPARE(TimeToStr(afternoon), QStringLiteral("14:05:00"));
  // In these patterns mm stands for the month and nn for the minute.
  QCOMPARE(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"),
                          EncodeDateTime(2010, 10, 5, 14, 3, 7, 250)),
           QStringLiteral("05.10.2010 14:03:07.250"));
  // Text in quotes is copied as it stands, so the first h stays a letter and the second becomes
  // the hour. Single d, m and h drop the leading zero, and yy gives two digits.
  QCOMPARE(FormatDateTime(QStringLiteral("d.m.yy 'h' h"), EncodeDateTime(2010, 3, 5, 7, 0, 0, 0)),
           QStringLiteral("5.3.10 h 7"));
  QLocale::setDefault(QLocale::c());
}

// The fixed texts are written directly; they must be what their patterns give, at the edges of
// the calendar and of the day too.
void TestDateTime::fixedTextsFollowTheirPatterns_data() {
  QTest::addColumn<TDateTime>("value");
  QTest::newRow("zero") << 0.0;
  QTest::newRow("midnight") << EncodeDate(2010, 10, 25);
  QTest::newRow("one second") << EncodeDateTime(2010, 10, 25, 0, 0, 1, 0);
  QTest::newRow("rounds into the next day")
      << EncodeDateTime(2010, 12, 31, 23, 59, 59, 999) + 0.4 / MSecsPerDay;
  QTest::newRow("year one") << EncodeDateTime(1, 1, 1, 9, 5, 0, 0);
  QTest::newRow("before 1899") << EncodeDateTime(1850, 6, 7, 18, 30, 0, 0);
  QTest::newRow("last day") << EncodeDateTime(9999, 12, 31, 23, 59, 59, 0);
}

void TestDateTime::fixedTextsFollowTheirPatterns() {
  QFETCH(TDateTime, value);
  const QString date = FormatDateTime(QStringLiteral("dd.mm.yyyy"), value);
  const QString time = FormatDateTime(QStringLiteral("hh:nn:ss"), value);
  const TDateTimeParts p = Decode(value);
  // The milliseconds are left out on purpose: the text shows none, so the time is dropped whenever
  // hour, minute and second are all zero.
  const bool midnight = p.Hour == 0 && p.Minute == 0 && p.Second == 0;
  QCOMPARE(DateToStr(value), date);
  QCOMPARE(TimeToStr(value), time);
  QCOMPARE(DateTimeToStr(value), midnight ? date : date + QLatin1Char(' ') + time);
  // DateTimeToText works with a buffer provided by the caller and must give the same characters as
  // DateTimeToStr.
  TDateTimeText buffer;
  QCOMPARE(QString::fromLatin1(DateTimeToText(value, buffer)), DateTimeToStr(value));
}

// Outer spaces, single digits and missing seconds are accepted, while the order day, month, year
// is fixed. A day its month lacks and hour 24 are refused. The shown column is not read for
// refused texts.
void TestDateTime::parse_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("shown");
  QTest::newRow("date") << "25.10.2010" << true << "25.10.2010";
  QTest::newRow("short date") << " 5.3.2010 " << true << "05.03.2010";
  QTest::newRow("date time") << "25.10.2010 14:05" << true << "25.10.2010 14:05:00";
  QTest::newRow("seconds") << "25.10.2010 14:05:09" << true << "25.10.2010 14:05:09";
  QTest::newRow("bad day") << "31.02.2010" << false << "";
  QTest::newRow("month first") << "10/25/2010" << false << "";
  QTest::newRow("bad time") << "25.10.2010 24:00" << false << "";
}

void TestDateTime::parse() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(QString, shown);
  TDateTime value = 0;
  // The same text goes through both parsers: where TryStrToDateTime returns false, StrToDateTime
  // must raise.
  QCOMPARE(TryStrToDateTime(text, value), ok);
  if (ok)
    QCOMPARE(DateTimeToStr(value), shown);
  else
    QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDateTime(text));
}

void TestDateTime::clockIsReplaceable() {
  // The 123 ms and the afternoon hour make sure that Date() really cuts off the time of day.
  const TDateTime t = EncodeDateTime(2010, 10, 25, 14, 5, 0, 123);
  {
    // While this object lives, Now() and Date() answer from it and move only when told to. The
    // braces end its life, after which Now() must give the real time again, later than 2010.
    TestClock clock(t);
    QCOMPARE(Now(), t);
    QCOMPARE(Date(), EncodeDate(2010, 10, 25));
    clock.AdvanceMSecs(1000);
    QCOMPARE(MilliSecondsBetween(t, Now()), 1000);
  }
  QVERIFY(Now() > t);
}

// Supplies main() with an application object that needs no display. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_DateTime.moc"

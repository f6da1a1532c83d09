/*
 * Checks the text, version and number helpers together with the reading of link time stamps. Most
 * cases are rows of a table: a _data slot fills the columns and the slot of the same name fetches
 * them, calls the helper and compares. Dates go in and come out as text, so the rows can be read
 * without knowing the stored numbers. The slots share no state, but the version and stamp tests
 * also depend on the test program itself, which serves as the running program.
 */
#include "Errors.h"
#include "u_StringRoutines.h"

#include <QTest>
#include <limits>

class TestStringRoutines : public QObject {
  Q_OBJECT
private slots:
  void combineDateTime_data();
  void combineDateTime();
  void nextToken();
  void compareVersions_data();
  void compareVersions();
  void compareWithAppVersion();
  void strToInt64Ex_data();
  void strToInt64Ex();
  void strToInt64ExRaises();
  void linkTimeStamp();
};

// The day of the first value at the time of day of the second, on both sides of 30.12.1899,
// where the stored days count backwards while the fraction still adds the time of day; checked
// against the texts of the calendar.
void TestStringRoutines::combineDateTime_data() {
  QTest::addColumn<QString>("date");
  QTest::addColumn<QString>("time");
  QTest::addColumn<QString>("combined");
  QTest::newRow("both after") << "05.03.2010 08:00"
                              << "01.01.2000 17:45:30"
                              << "05.03.2010 17:45:30";
  // The date is stored as -1 and 06:00 as the fraction 0.25. Plain adding would give -0.75, which
  // reads as 18:00 on 30.12.1899. The right value is -1.25: before day zero the fraction has to be
  // subtracted.
  QTest::newRow("date before, morning") << "29.12.1899"
                                        << "01.01.2000 06:00"
                                        << "29.12.1899 06:00:00";
  QTest::newRow("date before, evening") << "29.12.1899 06:00"
                                        << "01.01.2000 18:00"
                                        << "29.12.1899 18:00:00";
  // The time of the first value must be dropped: -1.75 becomes -1. At midnight the text shows the
  // date alone, so no 00:00:00 is expected.
  QTest::newRow("date before, midnight") << "29.12.1899 18:00"
                                         << "01.01.2000"
                                         << "29.12.1899";
  QTest::newRow("1800") << "01.01.1800 16:00"
                        << "01.01.2000 08:00"
                        << "01.01.1800 08:00:00";
  QTest::newRow("1812, a second to midnight") << "24.06.1812"
                                              << "01.01.2000 23:59:59"
                                              << "24.06.1812 23:59:59";
  // Day zero has no sign to go by: 0.75 must become 0.25.
  QTest::newRow("the day itself") << "30.12.1899 18:00"
                                  << "01.01.2000 06:00"
                                  << "30.12.1899 06:00:00";
  // Here the time comes from a negative value: 29.12.1899 06:00 is -1.25, and its fraction has to
  // be added to day 10, giving 10.25.
  QTest::newRow("time taken from before") << "09.01.1900"
                                          << "29.12.1899 06:00"
                                          << "09.01.1900 06:00:00";
  QTest::newRow("both before") << "01.01.1800 08:00"
                               << "24.06.1812 16:00"
                               << "01.01.1800 16:00:00";
  QTest::newRow("time of the day itself") << "01.01.1800"
                                          << "30.12.1899 12:00"
                                          << "01.01.1800 12:00:00";
}

void TestStringRoutines::combineDateTime() {
  QFETCH(QString, date);
  QFETCH(QString, time);
  QTEST(DateTime::DateTimeToStr(
            CombineDateTime(DateTime::StrToDateTime(date), DateTime::StrToDateTime(time))),
        "combined");
}

void TestStringRoutines::nextToken() {
  // Positions count from 1, and the call moves pos past the token and its separator.
  int pos = 1;
  QString token;
  QVERIFY(NextToken(QStringLiteral("1.2"), QStringLiteral("."), pos, token));
  QCOMPARE(token, QStringLiteral("1"));
  QCOMPARE(pos, 3);
  // False means that no separator followed, not that there was no token: the last part, 2, is
  // still delivered and pos ends one past the text. A loop that stops on false must therefore
  // still use the token.
  QVERIFY(!NextToken(QStringLiteral("1.2"), QStringLiteral("."), pos, token));
  QCOMPARE(token, QStringLiteral("2"));
  QCOMPARE(pos, 4);
  // A further call at the end is allowed and empties the token.
  QVERIFY(!NextToken(QStringLiteral("1.2"), QStringLiteral("."), pos, token));
  QCOMPARE(token, QString());
  pos = 1;
  QVERIFY(NextToken(QStringLiteral("a::b"), QStringLiteral("::"), pos, token));
  // The whole separator is skipped: one letter and two colons lead from 1 to 4.
  QCOMPARE(pos, 4);
}

void TestStringRoutines::compareVersions_data() {
  QTest::addColumn<QString>("a");
  QTest::addColumn<QString>("b");
  QTest::addColumn<int>("sign");
  QTest::newRow("newer build") << "3.0.0.55"
                               << "3.0.0.50" << 1;
  QTest::newRow("older build") << "3.0.0.48"
                               << "3.0.0.50" << -1;
  QTest::newRow("numeric not text") << "1.10"
                                    << "1.9" << 1;
  // Only the parts that both versions have are compared, so 1.2 equals 1.2.3.
  QTest::newRow("extra part ignored") << "1.2"
                                      << "1.2.3" << 0;
  QTest::newRow("shorter equal") << "3.0"
                                 << "3.0.0.50" << 0;
  // A part with a leading zero is compared as text: 02 sorts before 2, although the numbers are
  // equal.
  QTest::newRow("leading zero as text") << "1.02"
                                        << "1.2" << -1;
  QTest::newRow("letters") << "1.5a"
                           << "1.5b" << -1;
  QTest::newRow("letters folded") << "1.5A"
                                  << "1.5a" << 0;
  QTest::newRow("both empty") << ""
                              << "" << 0;
  // Empty against a version is older, unlike a merely shorter version, which counts as equal.
  QTest::newRow("empty older") << ""
                               << "3.0.0.50" << -1;
  QTest::newRow("gate") << "3.0.0.51"
                        << "99.0" << -1;
}

void TestStringRoutines::compareVersions() {
  QFETCH(QString, a);
  QFETCH(QString, b);
  QFETCH(int, sign);
  const int r = CompareVersions(a, b);
  // Only the sign of the result matters, so it is reduced to -1, 0 or 1 before comparing.
  QCOMPARE((r > 0) - (r < 0), sign);
}

void TestStringRoutines::compareWithAppVersion() {
  // The test program is the running program: it carries the program's own version.
  QVERIFY(CompareWithAppVersion(QStringLiteral("3.0")) >= 0);
  // The running version is the left side of the comparison: a negative result means it is older
  // than the argument.
  QVERIFY(CompareWithAppVersion(QStringLiteral("99.0")) < 0);
}

void TestStringRoutines::strToInt64Ex_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("value");
  QTest::newRow("dollar hex") << "$1F" << qint64(31);
  QTest::newRow("0x hex") << "0x1F" << qint64(31);
  QTest::newRow("x hex lower") << "x1f" << qint64(31);
  QTest::newRow("leading blank") << " 12" << qint64(12);
  QTest::newRow("negative") << "-7" << qint64(-7);
  QTest::newRow("64 bit") << "9000000000" << qint64(9000000000);
  // Hex digits fill the 64 bits directly, so all bits set reads as -1 rather than as an overflow.
  QTest::newRow("hex all bits") << "$FFFFFFFFFFFFFFFF" << qint64(-1);
  // The minus is applied after the bits are read. Negating the lowest value wraps round to itself.
  QTest::newRow("negative hex, lowest")
      << "-$8000000000000000" << std::numeric_limits<qint64>::min();
  // The bits read as -1, and the minus turns that into 1.
  QTest::newRow("negative hex, all bits") << "-0xFFFFFFFFFFFFFFFF" << qint64(1);
}

void TestStringRoutines::strToInt64Ex() {
  QFETCH(QString, text);
  QFETCH(qint64, value);
  QCOMPARE(StrToInt64Ex(text, false, 0), value);
}

void TestStringRoutines::strToInt64ExRaises() {
  try {
    // A blank is accepted in front of the number but not behind it. With false as second argument
    // bad text raises, and the third argument plays no part.
    StrToInt64Ex(QStringLiteral("12 "), false, 0);
    QFAIL("no exception");
  } catch (const Exception &e) {
    QCOMPARE(e.Message(),
             QStringLiteral("Given string (12 ) is not a valid integer or hex number."));
  }
  // With true the third argument is returned instead of raising; an empty text and a prefix
  // without digits count as bad text too.
  QCOMPARE(StrToInt64Ex(QStringLiteral("12 "), true, 99), 99);
  QCOMPARE(StrToInt64Ex(QString(), true, -1), -1);
  QCOMPARE(StrToInt64Ex(QStringLiteral("$"), true, -1), -1);
}

void TestStringRoutines::linkTimeStamp() {
  using namespace DateTime;
  // 15 June 1992 is before the first usable stamp.
  QCOMPARE(LinkTimeStampToDateTime(708566400u), 0.0);
  // 25 October 2010 14:05:00 UTC.
  QCOMPARE(DateTimeToStr(LinkTimeStampToDateTime(1288015500u)),
           QStringLiteral("25.10.2010 14:05:00"));
  // The stamp of the test program depends on the build, so only a lower limit can be checked.
  QVERIFY(GetAppLinkTimeStamp() > EncodeDate(2020, 1, 1));
  // A readable file without a usable stamp gives 0.0, while a file that cannot be opened raises
  // EOSError.
  QCOMPARE(GetLinkTimeStamp(QStringLiteral("/bin/sh")), 0.0);
  QVERIFY_THROWS_EXCEPTION(EOSError, GetLinkTimeStamp(QStringLiteral("/no/such/file")));
}

QTEST_GUILESS_MAIN(TestStringRoutines)
#include "tst_StringRoutines.moc"

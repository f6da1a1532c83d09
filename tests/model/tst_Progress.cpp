/*
 * Checks how a progress field turns start, end and position into a percentage, when an added field
 * begins to show, and which field supplies the titles. Tests that depend on elapsed time make a
 * TestClock first and step it by hand, so delays are exact and nothing waits. The data functions
 * fill rows that Qt Test hands one at a time to the test of the same name.
 */
#include "TestClock.h"
#include "u_Log.h"
#include "u_Progress.h"

#include <QTest>

class TestProgress : public QObject {
  Q_OBJECT
private slots:
  void percent_data();
  void percent();
  void positionClamps_data();
  void positionClamps();
  void showDelay();
  void actualIsInnermostShown();
  void idsRestartWhenEmpty();
  void setWithoutWindowLogs();
};

void TestProgress::percent_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("end");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("percent");
  QTest::newRow("empty range") << 1 << 1 << 1 << 100;
  QTest::newRow("half") << 0 << 10 << 5 << 50;
  // 1 of 8 is 12.5 and gives 12, while 3 of 8 is 37.5 and gives 38: an exact half goes to the even
  // neighbour.
  QTest::newRow("12.5 to even") << 0 << 8 << 1 << 12;
  QTest::newRow("37.5 to even") << 0 << 8 << 3 << 38;
  QTest::newRow("62.5 to even") << 0 << 8 << 5 << 62;
  QTest::newRow("third") << 0 << 3 << 1 << 33;
  // The end is raised to the start, as positionClamps checks, so this is an empty range and counts
  // as finished.
  QTest::newRow("end below start") << 5 << 2 << 5 << 100;
}

void TestProgress::percent() {
  QFETCH(int, start);
  QFETCH(int, end);
  QFETCH(int, position);
  QTEST(([&] {
          TQvProgressField f(1);
          f.SetPositionStart(start);
          f.SetPositionEnd(end);
          f.SetPosition(position);
          return f.Percent();
        }()),
        "percent");
}

void TestProgress::positionClamps_data() {
  QTest::addColumn<bool>("hasStart");
  QTest::addColumn<bool>("hasEnd");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("shown");
  QTest::newRow("below start") << true << true << 1 << 5;
  QTest::newRow("above end") << true << true << 30 << 20;
  QTest::newRow("above end, no end") << true << false << 30 << 30;
  QTest::newRow("below start, no flags") << false << false << 1 << 1;
}

void TestProgress::positionClamps() {
  QFETCH(bool, hasStart);
  QFETCH(bool, hasEnd);
  QFETCH(int, position);
  TQvProgressField f(1);
  f.SetPositionStart(5);
  f.SetPositionEnd(20);
  f.SetHasPositionStart(hasStart);
  f.SetHasPositionEnd(hasEnd);
  f.SetPosition(position);
  QTEST(f.Position(), "shown");
  f.SetPositionEnd(2);
  QCOMPARE(f.PositionEnd(), 5);
}

void TestProgress::showDelay() {
  TestClock clock(DateTime::EncodeDateTime(2010, 10, 25, 14, 0, 0, 0));
  TQvProgressFields fields;
  fields.Add();
  QVERIFY(!fields.ShowIt());
  // The delay is 200 ms inclusive: after 199 ms the field still hides, one more shows it.
  clock.AdvanceMSecs(199);
  QVERIFY(!fields.ShowIt());
  clock.AdvanceMSecs(1);
  QVERIFY(fields.ShowIt());
  clock.AdvanceMSecs(75000 - 200);
  QCOMPARE(fields.Items(0)->ElapsedMSecs() / 1000, 75);
}

void TestProgress::actualIsInnermostShown() {
  TestClock clock(DateTime::EncodeDateTime(2010, 10, 25, 14, 0, 0, 0));
  TQvProgressFields fields;
  fields.Add()->SetTitle(QStringLiteral("outer"));
  QCOMPARE(fields.ActualTitle(), QStringLiteral("-- žádná operace --"));
  QCOMPARE(fields.ActualPercent(), 100);
  clock.AdvanceMSecs(300);
  fields.Add()->SetTitle(QStringLiteral("inner"));
  // The inner field is 0 ms old here and the outer one 300, so the outer one still counts.
  QCOMPARE(fields.ActualTitle(), QStringLiteral("outer"));
  clock.AdvanceMSecs(200);
  QCOMPARE(fields.ActualTitle(), QStringLiteral("inner"));
  QCOMPARE(fields.TotalTitle(), QStringLiteral("outer"));
}

void TestProgress::idsRestartWhenEmpty() {
  TQvProgressFields fields;
  QCOMPARE(fields.Add()->ID(), 1);
  QCOMPARE(fields.Add()->ID(), 2);
  // Delete takes an index, so this removes ID 2; while a field remains, numbering goes on to 3.
  fields.Delete(1);
  QCOMPARE(fields.Add()->ID(), 3);
  fields.Delete(1);
  fields.Delete(0);
  QCOMPARE(fields.Add()->ID(), 1);
}

void TestProgress::setWithoutWindowLogs() {
  QStringList entries;
  SetLogSink([&](const QString &m, const QString &l, const QString &t) {
    entries << m + QLatin1Char('/') + l + QLatin1Char('/') + t;
  });
  ProgressSet(nullptr, 5);
  // The sink refers to the local list, so it has to go before the function returns.
  SetLogSink(nullptr);
  QCOMPARE(entries, QStringList{QStringLiteral("frmProgress/ProgressSet/Self is NIL!")});
}

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_Progress.moc"

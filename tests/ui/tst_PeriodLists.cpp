/*
 * Checks that a combo box can be filled with six Czech time-unit names and that its selection can
 * be read and set by position or by enum value. Tests paired with a _data function run once per
 * row, each on a fresh combo box, and compare the result with the row's expected columns. Index -1
 * stands for no selection throughout.
 */
#include "u_PeriodLists.h"

#include <QComboBox>
#include <QtTest>

using namespace PeriodLists;

class tst_PeriodLists : public QObject {
  Q_OBJECT

  static QStringList Items(const QComboBox &box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
      items << box.itemText(i);
    return items;
  }
  static QStringList Expected() {
    // Order matters: the rows below count on "minut" at 0 through "roků" at 5.
    return {u"minut"_qs, u"hodin"_qs, u"dnů"_qs, u"týdnů"_qs, u"měsíců"_qs, u"roků"_qs};
  }

private slots:
  void fillsListOfAnySize_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("empty") << QStringList() << -1 << -1;
    // "h" is not among the six texts, so the selection ends at -1 rather than at a clamped index.
    QTest::newRow("eight entries, last selected")
        << QStringList{"a", "b", "c", "d", "e", "f", "g", "h"} << 7 << -1;
    QTest::newRow("already six, days selected") << Expected() << 2 << 2;
    QTest::newRow("already six, none selected") << Expected() << -1 << -1;
    // The selection follows its text, not its index: "roků" chosen at 1 is expected at 5 after the
    // refill.
    QTest::newRow("shorter list with years text") << QStringList{"x", "roků"} << 1 << 5;
  }
  void fillsListOfAnySize() {
    QFETCH(QStringList, before);
    QFETCH(int, selected);
    QFETCH(int, selectedAfter);
    QComboBox box;
    box.addItems(before);
    // Adding items to an empty combo box selects the first one, so the -1 rows need this explicit
    // reset.
    box.setCurrentIndex(selected);
    UpdatePeriodList(&box);
    QCOMPARE(Items(box), Expected());
    QCOMPARE(GetPeriodListIndex(&box), selectedAfter);
  }

  void selectionIsReadByPosition_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("read");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << -1 << -1 << QString();
    QTest::newRow("minutes") << 0 << 0 << u"minut"_qs;
    QTest::newRow("weeks") << 3 << 3 << u"týdnů"_qs;
    QTest::newRow("years") << 5 << 5 << u"roků"_qs;
    // Valid positions are 0 to 5; 6 must clear the selection.
    QTest::newRow("beyond the list") << 6 << -1 << QString();
  }
  void selectionIsReadByPosition() {
    QFETCH(int, position);
    QFETCH(int, read);
    QFETCH(QString, shown);
    QComboBox box;
    UpdatePeriodList(&box);
    // Starting from 1 makes the rows expecting -1 prove that an existing selection is cleared.
    box.setCurrentIndex(1);
    SetPeriodListIndex(&box, position);
    QCOMPARE(GetPeriodListIndex(&box), read);
    QCOMPARE(box.currentText(), shown);
  }

  void valuesMapByPosition_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << int(qvfptNone) << -1 << QString();
    QTest::newRow("minutes") << int(qvfptMinutes) << 0 << u"minut"_qs;
    QTest::newRow("hours") << int(qvfptHours) << 1 << u"hodin"_qs;
    QTest::newRow("days") << int(qvfptDays) << 2 << u"dnů"_qs;
    QTest::newRow("weeks") << int(qvfptWeeks) << 3 << u"týdnů"_qs;
    QTest::newRow("months") << int(qvfptMonths) << 4 << u"měsíců"_qs;
    QTest::newRow("years") << int(qvfptYears) << 5 << u"roků"_qs;
  }
  void valuesMapByPosition() {
    QFETCH(int, value);
    QFETCH(int, position);
    QFETCH(QString, shown);
    QComboBox box;
    UpdatePeriodList(&box);
    box.setCurrentIndex(1);
    SetPeriodListValue(&box, TQvFieldPeriodType(value));
    QCOMPARE(box.currentIndex(), position);
    QCOMPARE(box.currentText(), shown);
    // The way back must also hold for no selection: -1 reads as qvfptNone.
    QCOMPARE(int(GetPeriodListValue(&box)), value);
  }

  void textsOutsideTheListAreEmpty() {
    QVERIFY(PeriodListText(-1).isEmpty());
    QVERIFY(PeriodListText(PeriodListCount).isEmpty());
  }
};

QTEST_MAIN(tst_PeriodLists)
#include "tst_PeriodLists.moc"

#include "TestClock.h"
#include "u_Log.h"
#include "u_frmLog.h"
#include "ui_frmLog.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

class TestFrmLog : public QObject {
  Q_OBJECT
private slots:
  void entriesBeforeAndAfterWindowAreDropped();
  void limitKeepsNewest();
  void selectionFollowsNewestOnly();
  void entriesWhileHiddenShowWhenShown_data();
  void entriesWhileHiddenShowWhenShown();
  void pickedRowStaysWhileEntriesArrive_data();
  void pickedRowStaysWhileEntriesArrive();
};

namespace {

// One turn of the event loop: what the window shows is brought up to date there.
void Turn() {
  QCoreApplication::processEvents();
}

QString Message(int i) {
  return QStringLiteral("entry %1").arg(i);
}

QString SelectedMessage(const TfrmLog &log) {
  const QList<QTreeWidgetItem *> selected = log.ui()->lwLog->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text(3);
}

} // namespace

void TestFrmLog::entriesBeforeAndAfterWindowAreDropped() {
  LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("early"));
  {
    TfrmLog log;
    log.show();
    Turn();
    QCOMPARE(log.RowCount(), 0);
    LogAdd(QStringLiteral("QvFile"), QStringLiteral("Load"), QStringLiteral("kept"));
    Turn();
    QCOMPARE(log.RowCount(), 1);
    QTreeWidgetItem *row = log.ui()->lwLog->topLevelItem(0);
    QCOMPARE(row->text(1), QStringLiteral("QvFile"));
    QCOMPARE(row->text(2), QStringLiteral("Load"));
    QCOMPARE(row->text(3), QStringLiteral("kept"));
    QCOMPARE(row->text(0).size(), 12); // hh:nn:ss.zzz
  }
  QCOMPARE(frmLog, nullptr);
  LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("late"));
  TfrmLog later;
  later.show();
  Turn();
  QCOMPARE(later.RowCount(), 0);
}

void TestFrmLog::limitKeepsNewest() {
  TfrmLog log;
  log.show();
  for (int i = 1; i <= 201; ++i)
    log.Add(QStringLiteral("M"), QStringLiteral("L"), QString::number(i));
  Turn();
  QCOMPARE(log.RowCount(), 200);
  QCOMPARE(log.ui()->lwLog->topLevelItem(0)->text(3), QStringLiteral("201"));
  QCOMPARE(log.ui()->lwLog->topLevelItem(199)->text(3), QStringLiteral("2"));
}

void TestFrmLog::selectionFollowsNewestOnly() {
  TfrmLog log;
  log.show();
  QTreeWidget *list = log.ui()->lwLog;
  log.Add(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("first"));
  log.Add(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("second"));
  Turn();
  QCOMPARE(list->selectedItems().value(0)->text(3), QStringLiteral("second"));
  QCOMPARE(log.ui()->txtDetail->toPlainText(), QStringLiteral("second"));
  list->setCurrentItem(list->topLevelItem(1)); // the user picks the older entry
  log.Add(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("third"));
  Turn();
  QCOMPARE(list->selectedItems().value(0)->text(3), QStringLiteral("first"));
  QCOMPARE(log.ui()->txtDetail->toPlainText(), QStringLiteral("first"));
  list->clearSelection();
  QCOMPARE(log.ui()->txtDetail->toPlainText(), QString());
  log.Add(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("fourth"));
  Turn();
  QCOMPARE(log.ui()->txtDetail->toPlainText(), QStringLiteral("fourth"));
}

// Entries made while nobody looks cost no rows and no layout of the detail box: the window
// shows the newest of them, each with the time it was logged, once it is shown.
void TestFrmLog::entriesWhileHiddenShowWhenShown_data() {
  QTest::addColumn<int>("entries");
  QTest::addColumn<int>("stepMs");
  QTest::newRow("a save's worth") << 10000 << 3;
  QTest::newRow("one past the limit") << 201 << 1000;
  QTest::newRow("the limit") << 200 << 7;
  QTest::newRow("a few") << 3 << 60000;
}

void TestFrmLog::entriesWhileHiddenShowWhenShown() {
  QFETCH(int, entries);
  QFETCH(int, stepMs);
  const TDateTime start = DateTime::EncodeDateTime(2026, 5, 4, 10, 0, 0, 0);
  TestClock clock(start);
  TfrmLog log;
  QTreeWidget *list = log.ui()->lwLog;
  int inserted = 0;
  connect(list->model(), &QAbstractItemModel::rowsInserted, this,
          [&inserted](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
  QSignalSpy details(log.ui()->txtDetail, &QPlainTextEdit::textChanged);
  for (int i = 0; i < entries; ++i) {
    LogAdd(QStringLiteral("QvField"), QStringLiteral("GetRepetitionActive"), Message(i));
    clock.AdvanceMSecs(stepMs);
  }
  Turn();
  log.show();
  Turn();
  const int rows = std::min(entries, int{TfrmLog::MaxRows});
  QCOMPARE(log.RowCount(), rows);
  QCOMPARE(list->topLevelItemCount(), rows);
  for (int r = 0; r < rows; ++r) {
    const int i = entries - 1 - r;
    QTreeWidgetItem *row = list->topLevelItem(r);
    QCOMPARE(row->text(0), DateTime::FormatDateTime(QStringLiteral("hh:nn:ss.zzz"),
                                                    DateTime::IncMilliSecond(start, i * stepMs)));
    QCOMPARE(row->text(1), QStringLiteral("QvField"));
    QCOMPARE(row->text(2), QStringLiteral("GetRepetitionActive"));
    QCOMPARE(row->text(3), Message(i));
  }
  QCOMPARE(SelectedMessage(log), Message(entries - 1));
  QCOMPARE(log.ui()->txtDetail->toPlainText(), Message(entries - 1));
  QVERIFY2(inserted <= TfrmLog::MaxRows, qPrintable(QString::number(inserted)));
  QCOMPARE(details.count(), 1);
}

// The user picks a row; entries then arrive in turns of the event loop, several in one turn or
// one a turn. A picked older row stays with its message; the newest row, or none, lets the
// selection follow the newest entry; a picked row that falls off the end hands the selection to
// the row that is last then, as the list does.
void TestFrmLog::pickedRowStaysWhileEntriesArrive_data() {
  QTest::addColumn<int>("before");
  QTest::addColumn<int>("picked"); // row the user picks; -1 clears the selection
  QTest::addColumn<int>("after");
  QTest::addColumn<int>("perTurn");
  QTest::addColumn<int>("expected"); // the entry selected at the end; -1 none
  QTest::newRow("older, all in one turn") << 5 << 1 << 30 << 30 << 3;
  QTest::newRow("older, one a turn") << 5 << 3 << 30 << 1 << 1;
  QTest::newRow("newest, one a turn") << 5 << 0 << 4 << 1 << 8;
  QTest::newRow("newest, in one turn") << 5 << 0 << 4 << 4 << 8;
  QTest::newRow("none") << 5 << -1 << 2 << 1 << 6;
  QTest::newRow("oldest of a full list, one more") << 200 << 199 << 1 << 1 << 1;
  QTest::newRow("oldest of a full list, pushed off in one turn") << 200 << 199 << 10 << 10 << 10;
  QTest::newRow("oldest of a full list, pushed off one a turn") << 200 << 199 << 10 << 1 << 10;
  QTest::newRow("middle, pushed off in one turn") << 200 << 150 << 60 << 60 << 60;
}

void TestFrmLog::pickedRowStaysWhileEntriesArrive() {
  QFETCH(int, before);
  QFETCH(int, picked);
  QFETCH(int, after);
  QFETCH(int, perTurn);
  QFETCH(int, expected);
  TfrmLog log;
  log.show();
  QTreeWidget *list = log.ui()->lwLog;
  int logged = 0;
  for (; logged < before; ++logged)
    LogAdd(QStringLiteral("M"), QStringLiteral("L"), Message(logged));
  Turn();
  if (picked < 0)
    list->clearSelection();
  else
    list->setCurrentItem(list->topLevelItem(picked));
  while (logged < before + after) {
    for (int i = 0; i < perTurn; ++i, ++logged)
      LogAdd(QStringLiteral("M"), QStringLiteral("L"), Message(logged));
    Turn();
  }
  const QString message = expected < 0 ? QString() : Message(expected);
  QCOMPARE(SelectedMessage(log), message);
  QCOMPARE(log.ui()->txtDetail->toPlainText(), message);
}

QTEST_MAIN(TestFrmLog)
#include "tst_frmLog.moc"

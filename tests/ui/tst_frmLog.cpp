#include "u_Log.h"
#include "u_frmLog.h"
#include "ui_frmLog.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

class TestFrmLog : public QObject {
  Q_OBJECT
private slots:
  void entriesBeforeAndAfterWindowAreDropped();
  void limitKeepsNewest();
  void selectionFollowsNewestOnly();
};

void TestFrmLog::entriesBeforeAndAfterWindowAreDropped() {
  LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("early"));
  {
    TfrmLog log;
    QCOMPARE(log.RowCount(), 0);
    LogAdd(QStringLiteral("QvFile"), QStringLiteral("Load"), QStringLiteral("kept"));
    QCOMPARE(log.RowCount(), 1);
    QTreeWidgetItem *row = log.ui()->lwLog->topLevelItem(0);
    QCOMPARE(row->text(1), QStringLiteral("QvFile"));
    QCOMPARE(row->text(2), QStringLiteral("Load"));
    QCOMPARE(row->text(3), QStringLiteral("kept"));
    QCOMPARE(row->text(0).size(), 12); // hh:nn:ss.zzz
  }
  QCOMPARE(frmLog, nullptr);
  LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("late"));
}

void TestFrmLog::limitKeepsNewest() {
  TfrmLog log;
  for (int i = 1; i <= 201; ++i)
    log.Add(QStringLiteral("M"), QStringLiteral("L"), QString::number(i));
  QCOMPARE(log.RowCount(), 200);
  QCOMPARE(log.ui()->lwLog->topLevelItem(0)->text(3), QStringLiteral("201"));
  QCOMPARE(log.ui()->lwLog->topLevelItem(199)->text(3), QStringLiteral("2"));
}

void TestFrmLog::selectionFollowsNewestOnly() {
  TfrmLog log;
  QTreeWidget *list = log.ui()->lwLog;
  log.Add(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("first"));
  log.Add(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("second"));
  QCOMPARE(list->selectedItems().value(0)->text(3), QStringLiteral("second"));
  QCOMPARE(log.ui()->txtDetail->toPlainText(), QStringLiteral("second"));
  list->setCurrentItem(list->topLevelItem(1)); // the user picks the older entry
  log.Add(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("third"));
  QCOMPARE(list->selectedItems().value(0)->text(3), QStringLiteral("first"));
  QCOMPARE(log.ui()->txtDetail->toPlainText(), QStringLiteral("first"));
  list->clearSelection();
  QCOMPARE(log.ui()->txtDetail->toPlainText(), QString());
  log.Add(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("fourth"));
  QCOMPARE(log.ui()->txtDetail->toPlainText(), QStringLiteral("fourth"));
}

QTEST_MAIN(TestFrmLog)
#include "tst_frmLog.moc"

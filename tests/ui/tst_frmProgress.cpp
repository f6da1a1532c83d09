#include "TestClock.h"
#include "u_frmProgress.h"
#include "ui_frmProgress.h"

#include <QCloseEvent>
#include <QTest>
#include <QTreeWidget>

class TestFrmProgress : public QObject {
  Q_OBJECT
private slots:
  void shortOperationNeverShows();
  void showsAfterDelayAndHidesWhenDone();
  void rowTexts();
  void refusesCloseWhileShown();
  void hideAllSkipsLockCallback();
};

namespace {
const TDateTime Start = DateTime::EncodeDateTime(2010, 10, 25, 14, 0, 0, 0);
}

void TestFrmProgress::shortOperationNeverShows() {
  TestClock clock(Start);
  TfrmProgress form;
  QList<bool> locks;
  form.OnLockUI = [&](bool lock) { locks << lock; };
  form.ProgressInit(QStringLiteral("Krátká"), 0, 10);
  clock.AdvanceMSecs(150);
  form.ProgressSet(5);
  form.ProgressDone();
  QVERIFY(!form.isVisible());
  QVERIFY(locks.isEmpty());
}

void TestFrmProgress::showsAfterDelayAndHidesWhenDone() {
  TestClock clock(Start);
  TfrmProgress form;
  QList<bool> locks;
  form.OnLockUI = [&](bool lock) { locks << lock; };
  form.ProgressInit(QStringLiteral("Načítání"), 0, 10);
  clock.AdvanceMSecs(200);
  QVERIFY(!form.isVisible()); // nothing happens between reports
  form.ProgressSet(1);
  QVERIFY(form.isVisible());
  QCOMPARE(form.ui()->lblActualTitle->text(), QStringLiteral("Načítání"));
  QVERIFY(!form.ui()->pbActual->isHidden());
  QCOMPARE(form.ui()->pbActual->value(), 1);
  form.ProgressDone();
  QVERIFY(!form.isVisible());
  QCOMPARE(locks, (QList<bool>{true, false}));
  QCOMPARE(form.ui()->lblActualTitle->text(), QStringLiteral("-- žádná operace --"));
}

void TestFrmProgress::rowTexts() {
  TestClock clock(Start);
  TfrmProgress form;
  form.ProgressInit(QStringLiteral("Projekt"), 0, 8);
  clock.AdvanceMSecs(300);
  form.ProgressInit(QStringLiteral("Soubor"), 0);
  form.ProgressInit(QStringLiteral("Mladá"));
  clock.AdvanceMSecs(100);
  form.ProgressDone(); // the young operation has no row
  form.ProgressSet(4); // counted operation without an end
  QTreeWidget *list = form.ui()->lwActions;
  QCOMPARE(list->topLevelItemCount(), 1);
  clock.AdvanceMSecs(100);
  form.ProgressSet(4);
  QCOMPARE(list->topLevelItemCount(), 2);
  QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("5 #"));
  QVERIFY(form.ui()->pbActual->isHidden());
  form.ProgressDone();
  form.ProgressSet(3);
  QCOMPARE(list->topLevelItemCount(), 1);
  QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("1"));
  QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("38 %"));
  clock.AdvanceMSecs(75000 - 500);
  form.ProgressSet(3);
  QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("75 s"));
  form.ProgressDone();
  form.ProgressDone(); // nothing open: no change
  QCOMPARE(list->topLevelItemCount(), 0);
}

void TestFrmProgress::refusesCloseWhileShown() {
  TestClock clock(Start);
  TfrmProgress form;
  form.ProgressInit(QStringLiteral("Ukládání"));
  clock.AdvanceMSecs(250);
  form.ProgressSet(0);
  QVERIFY(form.isVisible());
  QVERIFY(!form.close());
  QVERIFY(form.isVisible());
  form.ProgressDone();
}

void TestFrmProgress::hideAllSkipsLockCallback() {
  TestClock clock(Start);
  TfrmProgress form;
  int calls = 0;
  form.OnLockUI = [&](bool) { ++calls; };
  QVERIFY(TfrmProgress::ProgressForms().contains(&form));
  form.ProgressInit(QStringLiteral("Import"));
  clock.AdvanceMSecs(250);
  form.ProgressSet(0);
  QCOMPARE(calls, 1);
  TfrmProgress::HideAll();
  QVERIFY(!form.isVisible());
  QCOMPARE(calls, 1);
}

QTEST_MAIN(TestFrmProgress)
#include "tst_frmProgress.moc"

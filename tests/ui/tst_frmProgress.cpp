/*
 * Drives a progress window through nested operations and checks when it appears, what its labels,
 * bars and rows say, and when it locks the rest of the UI. Each test builds its own TestClock and
 * then a form, so elapsed time comes from the clock's advances rather than from real waiting.
 * Operations form a stack: ProgressInit opens one, ProgressSet reports on the innermost and
 * ProgressDone closes it. Time alone changes nothing on screen, so a test advances the clock and
 * then reports again before it looks.
 */
#include "TestClock.h"
#include "u_Field.h"
#include "u_FieldXml.h"
#include "u_frmProgress.h"
#include "ui_frmProgress.h"

#include <QCloseEvent>
#include <QProgressBar>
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
  void idColumnIsPracticallyHidden();
  void barsAndRowRoundAlike_data();
  void barsAndRowRoundAlike();
  void databaseLoadShowsItsOperation();
  void titlesTakeTheWidth();
};

namespace {
const TDateTime Start = DateTime::EncodeDateTime(2010, 10, 25, 14, 0, 0, 0);

// Opens an operation and lets the window's delay pass, so the window shows.
void OpenShown(TfrmProgress &form, TestClock &clock, const QString &title) {
  // The order matters: the operation takes its start time here, the clock then moves 250 ms, and
  // the report that follows is what makes the form notice the delay has passed.
  form.ProgressInit(title);
  clock.AdvanceMSecs(250);
  form.ProgressSet(0);
}
} // namespace

void TestFrmProgress::shortOperationNeverShows() {
  TestClock clock(Start);
  TfrmProgress form;
  QList<bool> locks;
  form.OnLockUI = [&](bool lock) { locks << lock; };
  form.ProgressInit(QStringLiteral("Krátká"), 0, 10);
  // 150 ms is still below the delay, while the next test shows that 200 ms is enough. A window
  // that never appeared must not call OnLockUI either, not even to unlock.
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
  // Exactly one lock and one matching unlock, in that order; a repeated call would lengthen the
  // list and fail.
  QCOMPARE(locks, (QList<bool>{true, false}));
  QCOMPARE(form.ui()->lblActualTitle->text(), QStringLiteral("-- žádná operace --"));
}

void TestFrmProgress::rowTexts() {
  TestClock clock(Start);
  TfrmProgress form;
  form.ProgressInit(QStringLiteral("Projekt"), 0, 8);
  clock.AdvanceMSecs(300);
  // Starts at 300 ms, so its age is counted from there and not from the outer operation's start.
  // At 400 ms it is 100 ms old and has no row; at 500 ms it is 200 ms old and gets one.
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
  // Without an end there is no percentage, so the row shows a count: position 4 in a range
  // starting at 0 is the fifth item. The bar is hidden for the same reason.
  QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("5 #"));
  QVERIFY(form.ui()->pbActual->isHidden());
  form.ProgressDone();
  form.ProgressSet(3);
  QCOMPARE(list->topLevelItemCount(), 1);
  QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("1"));
  // With the inner operation closed, the report goes to the outer one again: 3 of 8 is 37.5 %,
  // shown as 38 %.
  QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("38 %"));
  // 500 ms have already passed (300 + 100 + 100), so this brings the outer operation's age to
  // exactly 75 s.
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
  OpenShown(form, clock, QStringLiteral("Ukládání"));
  QVERIFY(form.isVisible());
  // QWidget::close() returns false when the close event is ignored, so the window stays until its
  // operation ends.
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
  OpenShown(form, clock, QStringLiteral("Import"));
  QCOMPARE(calls, 1);
  TfrmProgress::HideAll();
  QVERIFY(!form.isVisible());
  // The count stays at the one call made on showing: HideAll hides the form without reporting an
  // unlock.
  QCOMPARE(calls, 1);
}

void TestFrmProgress::idColumnIsPracticallyHidden() {
  TestClock clock(Start);
  TfrmProgress form;
  OpenShown(form, clock, QStringLiteral("Import"));
  QCOMPARE(form.ui()->lwActions->topLevelItem(0)->text(0), QStringLiteral("1"));
  QCOMPARE(form.ui()->lwActions->columnWidth(0), 1);
  form.ProgressDone();
}

void TestFrmProgress::barsAndRowRoundAlike_data() {
  QTest::addColumn<int>("end");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("shown");
  // Exact halves tell the rounding rules apart: cutting off would give 87 and 37, and rounding
  // halves up would give 13 for 12.5.
  QTest::newRow("87.5 goes to the even 88") << 200 << 175 << "88 %";
  QTest::newRow("37.5 goes to the even 38") << 8 << 3 << "38 %";
  QTest::newRow("12.5 goes to the even 12") << 8 << 1 << "12 %";
  QTest::newRow("66.7 rounds up") << 3 << 2 << "67 %";
  QTest::newRow("the end") << 3 << 3 << "100 %";
}

// The bars show the same percentage as the operation's row, not one cut down to whole numbers.
void TestFrmProgress::barsAndRowRoundAlike() {
  QFETCH(int, end);
  QFETCH(int, position);
  QFETCH(QString, shown);
  TestClock clock(Start);
  TfrmProgress form;
  form.ProgressInit(QStringLiteral("Import"), 0, end);
  clock.AdvanceMSecs(250);
  form.ProgressSet(position);
  QCOMPARE(form.ui()->lwActions->topLevelItem(0)->text(2), shown);
  QCOMPARE(form.ui()->pbActual->text(), shown);
  QCOMPARE(form.ui()->pbTotal->text(), shown);
  form.ProgressDone();
}

// A load judges all its events at one moment, but its time passes all the same: once it has run
// long enough, the window shows what it does.
void TestFrmProgress::databaseLoadShowsItsOperation() {
  TestClock clock(Start);
  // Each reading moves the clock on by 100 ms, so the delay can run out inside the load, where the
  // test has no chance to advance it.
  clock.StepAfterEachReading(100);
  TfrmProgress form;
  QStringList shown;
  form.OnLockUI = [&](bool lock) {
    // Records the title at the moment of locking, so the label must already be filled in when the
    // callback runs.
    if (lock)
      shown << form.ui()->lblActualTitle->text();
  };
  TQvFields fields;
  fields.SetfrmProgress(&form);
  const QString file = QStringLiteral(OSTRIX_FIXTURES "/storage/expected.kld");
  FieldXml::LoadFromFile(fields, file, 1, {});
  QCOMPARE(shown, QStringList{u"Načítání databáze (%1)..."_qs.arg(file)});
  // With fewer than two items the loop below would compare nothing and still pass.
  QVERIFY(fields.Count() > 1);
  for (int i = 1; i < fields.Count(); ++i)
    QCOMPARE(fields.Items(i)->LastUpdate(), fields.Items(0)->LastUpdate());
}

// The captions keep the width they need and a long title the rest: a database's full path
// breaks onto a second line, not onto a third or a fourth.
void TestFrmProgress::titlesTakeTheWidth() {
  TestClock clock(Start);
  TfrmProgress form;
  const QString title = u"Načítání databáze (/home/uživatel/Dokumenty/Připomínky/Domácnost a "
                        u"zahrada/domov.kld)..."_qs;
  OpenShown(form, clock, title);
  // Lets the event loop run so that the layout settles before widths are read.
  QTest::qWait(20);
  const Ui::frmProgress *ui = form.ui();
  const int captions = qMax(ui->lblActual->sizeHint().width(), ui->lblTotal->sizeHint().width());
  QCOMPARE(ui->lblActual->width(), captions);
  QCOMPARE(ui->lblActualTitle->text(), title);
  const QLabel *shown = ui->lblActualTitle;
  // Dividing the height needed at the current width by the line spacing gives the number of text
  // lines.
  QCOMPARE(shown->heightForWidth(shown->width()) / shown->fontMetrics().lineSpacing(), 2);
  form.ProgressDone();
}

QTEST_MAIN(TestFrmProgress)
#include "tst_frmProgress.moc"

/*
 * Drives the event editor TfrmEdit through its widgets and actions and compares the events it
 * stores with the ones it was given. TEditor supplies a project of two databases with an editor on
 * it; Shape fills an event, Open loads it into the dialog, and a test then changes boxes and
 * stores with Post or with a triggered action. Describe turns an event into lines of text, taken
 * before and after, so that an unwanted change shows up by name. Order matters in the tests: the
 * event must be complete before Open, and a postponed reminder or a saved file must be in place
 * before the store whose effect is checked.
 */
#include "DesktopKeys.h"
#include "FormTestKit.h"
#include "MainWindowTestKit.h"
#include "u_Options.h"
#include "u_frmEdit.h"
#include "ui_frmEdit.h"

#include <QCalendarWidget>
#include <QSpinBox>
#include <QtTest>
#include <algorithm>
#include <limits>

namespace {

// A quarter of an hour ahead, with seconds and milliseconds the boxes do not show.
const TDateTime Later = DateTime::EncodeDateTime(2030, 10, 11, 10, 15, 42, 317);

// Works to the whole second: milliseconds are left out of the text. It serves both the comparison
// with the text of the reminder box and readable output when two dates differ.
QString Format(TDateTime value) {
  return DateTime::FormatDateTime(u"dd.mm.yyyy hh:nn:ss"_qs, value);
}

// Every stored property of an event, one "name=value" each, so a difference names itself.
QStringList Describe(const TQvField &f) {
  // The set is asked for the numbers 0 to 13, one beyond the months 1 to 12 on either side,
  // because periodItemsTheListCannotShow stores 0 and 13 and expects to find them again. A number
  // outside this span would go unnoticed here.
  QStringList items;
  for (int i = 0; i <= 13; ++i)
    if (f.RepetitionPeriodItems().Contains(i))
      items << QString::number(i);
  // Seventeen significant digits are enough to tell any two different doubles apart, so a date
  // that moved by its last bit gives different text. QCOMPARE on plain doubles is fuzzy and would
  // let such a change pass.
  auto time = [](TDateTime t) { return QString::number(t, 'g', 17); };
  return {u"FileID="_qs + QString::number(f.FileID()),
          u"Cathegory="_qs + f.Cathegory(),
          u"Description="_qs + f.Description(),
          u"TaskTime="_qs + time(f.TaskTime()),
          u"AutoShowDetails="_qs + QString::number(f.AutoShowDetails()),
          u"RepetitionActive="_qs + QString::number(f.RepetitionActive()),
          u"RepetitionPeriodNumber="_qs + QString::number(f.RepetitionPeriodNumber()),
          u"RepetitionPeriodType="_qs + QString::number(f.RepetitionPeriodType()),
          u"RepetitionPeriodItemsActive="_qs + QString::number(f.RepetitionPeriodItemsActive()),
          u"RepetitionPeriodItems="_qs + items.join(u','),
          u"RepetitionPeriodEndOfMonth="_qs + QString::number(f.RepetitionPeriodEndOfMonth()),
          u"RepetitionEndType="_qs + QString::number(f.RepetitionEndType()),
          u"RepetitionEndCount="_qs + QString::number(f.RepetitionEndCount()),
          u"RepetitionEndTime="_qs + time(f.RepetitionEndTime()),
          u"BeforeActive="_qs + QString::number(f.BeforeActive()),
          u"BeforeType="_qs + QString::number(f.BeforeType()),
          u"BeforeRelativeNumber="_qs + QString::number(f.BeforeRelativeNumber()),
          u"BeforeRelativeType="_qs + QString::number(f.BeforeRelativeType()),
          u"BeforeAbsoluteTime="_qs + time(f.BeforeAbsoluteTime()),
          u"AfterActive="_qs + QString::number(f.AfterActive()),
          u"AfterType="_qs + QString::number(f.AfterType()),
          u"AfterRelativeNumber="_qs + QString::number(f.AfterRelativeNumber()),
          u"AfterRelativeType="_qs + QString::number(f.AfterRelativeType()),
          u"AfterAbsoluteTime="_qs + time(f.AfterAbsoluteTime())};
}

// Events of every shape the editor must carry through unchanged.
void Shape(TQvField *f, const QString &kind, int fileID) {
  // The values set before the first branch belong to every kind. A kind without a branch, such as
  // "one-time", ends up with just these: no repetition, warning or expiry is switched on here.
  f->SetFileID(fileID);
  f->SetCathegory(u"Práce"_qs);
  // Events hold line breaks as CR LF while the text box works with LF, so a description of two
  // lines also checks the conversion in both directions.
  f->SetDescription(u"Porada\r\nv zasedačce"_qs);
  // Not a value the boxes could produce: only an untouched value survives to the last bit.
  f->SetTaskTime(T0 + 1.0 / 3 + 1e-9);
  f->SetRepetitionPeriodNumber(1);
  f->SetRepetitionPeriodType(qvfptDays);
  f->SetBeforeRelativeType(qvfptMinutes);
  f->SetAfterRelativeType(qvfptMinutes);
  if (kind == u"weekend days, absolute end") {
    f->SetAutoShowDetails(true);
    f->SetRepetitionPeriodNumber(2);
    // Numbers mean weekdays while the period is days, with 1 for Monday, so 6 and 7 are the
    // Saturday and Sunday that periodItems expects to see ticked.
    f->SetRepetitionPeriodItems({6, 7});
    f->SetRepetitionPeriodItemsActive(true);
    f->SetRepetitionEndType(qvfretAbsolute);
    f->SetRepetitionEndTime(T0 + 30.5);
    f->SetRepetitionActive(true);
  } else if (kind == u"months at the end of the month, by count") {
    f->SetRepetitionPeriodType(qvfptMonths);
    f->SetRepetitionPeriodNumber(3);
    // With months as the period the same set holds month numbers, here January and December, the
    // two ends of the list.
    f->SetRepetitionPeriodItems({1, 12});
    f->SetRepetitionPeriodEndOfMonth(true);
    f->SetRepetitionEndType(qvfretCount);
    f->SetRepetitionEndCount(4);
    f->SetRepetitionActive(true);
  } else if (kind == u"relative warning, absolute expiry") {
    f->SetRepetitionPeriodType(qvfptYears);
    f->SetRepetitionEndType(qvfretPermanent);
    f->SetRepetitionActive(true);
    f->SetBeforeType(qvfbtRelative);
    f->SetBeforeRelativeNumber(3);
    f->SetBeforeRelativeType(qvfptHours);
    f->SetBeforeActive(true);
    f->SetAfterType(qvfatAbsolute);
    f->SetAfterAbsoluteTime(T0 + 2.25);
    f->SetAfterActive(true);
  } else if (kind == u"absolute warning, relative expiry, no category") {
    f->SetCathegory(QString());
    f->SetDescription(QString());
    f->SetBeforeType(qvfbtAbsolute);
    // A seventh of a day is 3 hours, 25 minutes and about 42.857 seconds. The fraction of a second
    // cannot be typed into the boxes, so it survives only if the loaded value itself is kept.
    f->SetBeforeAbsoluteTime(T0 - 1.0 / 7);
    f->SetBeforeActive(true);
    f->SetAfterType(qvfatRelative);
    f->SetAfterRelativeNumber(2);
    f->SetAfterRelativeType(qvfptWeeks);
    f->SetAfterActive(true);
  } else if (kind == u"switched-off pages keep their values") {
    // None of the three parts is switched on in this branch, yet their numbers, types and dates
    // are set. The editor must store them as they were although their boxes are disabled.
    f->SetRepetitionPeriodType(qvfptWeeks);
    f->SetRepetitionPeriodNumber(5);
    f->SetRepetitionEndType(qvfretCount);
    f->SetRepetitionEndCount(9);
    f->SetBeforeType(qvfbtAbsolute);
    f->SetBeforeAbsoluteTime(T0 + 0.75);
    f->SetBeforeRelativeNumber(8);
    f->SetAfterType(qvfatAbsolute);
    f->SetAfterAbsoluteTime(T0 + 4);
    f->SetAfterRelativeNumber(6);
    f->SetAfterRelativeType(qvfptYears);
  }
}

// A project of two databases in memory and an editor on it, its boxes answered Yes unless
// scripted. The options ask about dates in the past.
struct TEditor : WindowSurroundings {
  // Files and Options stand before W because W is given pointers to both. Members are destroyed in
  // reverse order, so the window goes first, while what it points to still exists.
  TQvFiles Files;
  TMainOptions Options;
  TfrmEdit W;
  TQvFile *Db1;
  TQvFile *Db2;

  TEditor() : WindowSurroundings(Platform::TMsgResult::Yes) {
    Files.SetFileName(u"/data/p.klp"_qs);
    Db1 = Files.Add();
    Db1->SetFileName(u"/data/domov.kld"_qs);
    Db2 = Files.Add();
    Db2->SetFileName(u"/data/prace.kld"_qs);
    // Left on, a past date raises a question during Post. Tests that are not about these questions
    // either switch the option off before storing or rely on the default answer Yes.
    Options.optConfirmFieldExpiredDate = true;
    W.SetOptions(&Options);
    W.SetFiles(&Files);
  }

  Ui::frmEdit *ui() const { return W.ui(); }
  TQvFields *Fields() const { return Files.Fields(); }

  // The event goes into the first database unless another is passed. The returned pointer is valid
  // until the event is deleted, as eventDeletedDuringAQuestion does on purpose.
  TQvField *NewEvent(const QString &kind, TQvFile *db = nullptr) {
    TQvField *f = Fields()->Add();
    Shape(f, kind, (db ? db : Db1)->ID());
    return f;
  }
  // An id of -1 opens the dialog for a new event. Refresh(true) loads the boxes;
  // copyCarriesEveryField shows the other form, Refresh(false), which updates the mode and keeps
  // the loaded values.
  void Open(int fieldID) {
    W.SetFieldID(fieldID);
    W.Refresh(true);
  }
  QStringList Ticked() const {
    QStringList names;
    for (int i = 0; i < ui()->lstRepetitionPeriodItems->count(); ++i)
      if (ui()->lstRepetitionPeriodItems->item(i)->checkState() == Qt::Checked)
        names << ui()->lstRepetitionPeriodItems->item(i)->text();
    return names;
  }
  QStringList Items() const {
    QStringList names;
    for (int i = 0; i < ui()->lstRepetitionPeriodItems->count(); ++i)
      names << ui()->lstRepetitionPeriodItems->item(i)->text();
    return names;
  }
  // The name must be in the list for the current period, so months can be ticked only after the
  // period was changed to months. A failing QVERIFY returns from this helper alone; the test that
  // called it goes on with the failure recorded.
  void Tick(const QString &name) {
    const auto found = ui()->lstRepetitionPeriodItems->findItems(name, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    found.first()->setCheckState(Qt::Checked);
  }
  // Seconds are passed to the box and milliseconds are dropped: 10:15:42.317 goes in as 10:15:42
  // and is stored as 10:15:42.000.
  void SetTask(TDateTime value) {
    const TDateTimeParts p = DateTime::Decode(value);
    ui()->txtTaskDate->setDate(QDate(p.Year, p.Month, p.Day));
    ui()->txtTaskTime->setTime(QTime(p.Hour, p.Minute, p.Second));
  }
};

// These strings must match the ones compared in Shape exactly. A kind spelled differently would
// fall through every branch and quietly test a one-time event again.
const QStringList ShapeKinds{u"one-time"_qs,
                             u"weekend days, absolute end"_qs,
                             u"months at the end of the month, by count"_qs,
                             u"relative warning, absolute expiry"_qs,
                             u"absolute warning, relative expiry, no category"_qs,
                             u"switched-off pages keep their values"_qs};

// A number box of the editor with the event's number it shows, how its part of the event is
// switched on in the event and in the editor, and whether a new number, or switching the part
// on, discards a postponed reminder.
struct TNumberBox {
  const char *Name;
  // A pointer to a member of the form, not to a widget: the table is built before any window
  // exists, and each test applies it to the form of its own editor.
  QSpinBox *Ui::frmEdit::*Box;
  void (TQvField::*Set)(int);
  int (TQvField::*Get)() const;
  // The two functions reach the same state from different sides. SwitchOn prepares the stored
  // event before the dialog opens; SwitchOnInEditor clicks the part on as the user would, after
  // loading.
  void (*SwitchOn)(TQvField &);
  void (*SwitchOnInEditor)(Ui::frmEdit &);
  // True where a new value makes a postponed reminder return to the warning time. The repetition
  // period and the advance warning do so; the number of repetitions left and the expiry number do
  // not.
  bool NumberMovesReminder;
  bool SwitchOnMovesReminder;
  // Whether the part may be on with the huge number: a repetition of that many days or a
  // warning of that many minutes would leave the calendar.
  bool HugeFitsWhenOn;
};

// Each row ties a box to the setter and getter of the same number. The count of repetitions is the
// one that differs between the two reminder flags: typing a new count leaves the reminder alone,
// but switching the repetition on moves it.
const TNumberBox NumberBoxes[] = {
    {"repetition period", &Ui::frmEdit::txtRepetitionPeriodNumber,
     &TQvField::SetRepetitionPeriodNumber, &TQvField::RepetitionPeriodNumber,
     [](TQvField &f) { f.SetRepetitionActive(true); },
     [](Ui::frmEdit &ui) { ui.cbRepetition->setChecked(true); }, true, true, false},
    {"repetitions left", &Ui::frmEdit::txtRepetitionEndCount, &TQvField::SetRepetitionEndCount,
     &TQvField::RepetitionEndCount,
     [](TQvField &f) {
       // The count is in use only with this end type, so both the type and the repetition itself
       // have to be set before the number counts as switched on.
       f.SetRepetitionEndType(qvfretCount);
       f.SetRepetitionActive(true);
     },
     [](Ui::frmEdit &ui) {
       ui.cbRepetition->setChecked(true);
       ui.rbRepetitionEndCount->setChecked(true);
     },
     false, true, true},
    {"advance warning", &Ui::frmEdit::txtBeforeRelativeNumber, &TQvField::SetBeforeRelativeNumber,
     &TQvField::BeforeRelativeNumber, [](TQvField &f) { f.SetBeforeActive(true); },
     [](Ui::frmEdit &ui) {
       ui.cbBefore->setChecked(true);
       ui.rbBeforeRelative->setChecked(true);
     },
     true, true, false},
    {"expiry", &Ui::frmEdit::txtAfterRelativeNumber, &TQvField::SetAfterRelativeNumber,
     &TQvField::AfterRelativeNumber, [](TQvField &f) { f.SetAfterActive(true); },
     [](Ui::frmEdit &ui) {
       ui.cbAfter->setChecked(true);
       ui.rbAfterRelative->setChecked(true);
     },
     false, false, true},
};

// Numbers below every box's range, and one far above any that is ever typed.
const int StoredNumbers[] = {0, -1, -5, std::numeric_limits<int>::max()};

} // namespace

// Qt Test runs the private slots as test functions; a slot ending in _data fills the rows for the
// one of the same name, which then runs once per row. Tests that need a project build their own
// TEditor, so no event or option carries over from one row to the next.
class tst_frmEdit : public QObject {
  Q_OBJECT

private slots:
  // The program's application object gives every window the desktop's keys.
  void initTestCase() { Platform::InstallDesktopKeys(); }

  // --- the form ----------------------------------------------------------------------------------

  void actionsOfTheForm_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("hint");
    QTest::newRow("actFileOK") << u"&OK"_qs << u"Ctrl+S"_qs
                               << u"Uloží provedené změny a zavře dialog"_qs;
    QTest::newRow("actFileCancel")
        << u"&Storno"_qs << u"Alt+F4"_qs
        << u"Zavře dialog bez uložení provedených změn (událost zůstane nedotčena)"_qs;
    QTest::newRow("actFileReload") << u"&Přenačíst"_qs << u"F5"_qs << u"Přenačte údaje z paměti"_qs;
    QTest::newRow("actFileSave") << u"&Uložit bez zavření"_qs << u"Ctrl+Alt+S"_qs
                                 << u"Uloží provedené změny a ponechá dialog otevřený"_qs;
    QTest::newRow("actFileSaveAndNew") << u"Uložit a založit &nový"_qs << u"Ctrl+N"_qs
                                       << u"Uloží provedené změny a umožní zadání nové události"_qs;
    QTest::newRow("actFileSaveAsNew")
        << u"U&ložit jako nový bez zavření"_qs << u"Ctrl+D"_qs
        << u"Uloží aktuální hodnoty jako novou událost (původní zůstane nedotčena)"_qs;
    QTest::newRow("actFileSaveAsNewClose")
        << u"Uložit jako nový a zavřít"_qs << u"Ctrl+Alt+D"_qs
        << u"Uloží aktuální hodnoty jako novou událost "
           u"(původní zůstane nedotčena) a poté uzavře dialog"_qs;
  }
  void actionsOfTheForm() {
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(QString, hint);
    TfrmEdit w;
    // The row's tag doubles as the object name of the action: no column holds it, and RowObject is
    // given just the window. A tag that matches no action stops at the QVERIFY below.
    const QAction *action = RowObject<QAction>(&w);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut().toString(), shortcut);
    QCOMPARE(action->statusTip(), hint);
    QCOMPARE(w.property("helpContext").toInt(), 1);
    QCOMPARE(w.ui()->pgEdit->currentWidget(), w.ui()->tsRepetition);
  }

  // --- new mode ----------------------------------------------------------------------------------

  void newEventDefaults() {
    TEditor e;
    // The clock has to be set before Open, since the date and time offered for a new event are
    // taken when the boxes are loaded. The seconds and milliseconds are there to show that they
    // are cut off.
    e.Clock.Set(DateTime::EncodeDateTime(2030, 10, 11, 10, 7, 45, 500));
    e.Open(-1);
    Ui::frmEdit *ui = e.ui();
    QCOMPARE(e.W.windowTitle(), u"Přidání nové události"_qs);
    QCOMPARE(ui->txtID->value(), -1);
    QVERIFY(ui->txtID->isReadOnly());
    QCOMPARE(ui->txtRemindTime->text(), u"-"_qs);
    QCOMPARE(ui->txtLastUpdate->text(), u"-"_qs);
    QCOMPARE(ui->txtBeforeTime->text(), u"-"_qs);
    QCOMPARE(ui->txtAfterTime->text(), u"-"_qs);
    QCOMPARE(ui->txtTaskDate->date(), QDate(2030, 10, 11));
    // 10:07:45.500 is offered as 10:07:00, and the absolute expiry time further down starts from
    // the same full minute.
    QCOMPARE(ui->txtTaskTime->time(), QTime(10, 7, 0));
    QCOMPARE(ui->txtFile->currentText(), u"domov.kld [/data/domov.kld]"_qs);
    QCOMPARE(ui->txtFile->count(), 2);
    QVERIFY(ui->txtCathegory->currentText().isEmpty());
    QVERIFY(ui->txtDescription->toPlainText().isEmpty());
    QVERIFY(!ui->cbAutoShowDetails->isChecked());
    QVERIFY(!ui->cbRepetition->isChecked());
    QCOMPARE(ui->txtRepetitionPeriodNumber->value(), 1);
    QCOMPARE(ui->txtRepetitionPeriodType->currentText(), u"dnů"_qs);
    QCOMPARE(e.Items().size(), 7);
    QVERIFY(e.Ticked().isEmpty());
    QVERIFY(ui->rbRepetitionEndPermanent->isChecked());
    QVERIFY(ui->cbRepetitionPeriodEndOfMonth->isChecked());
    QVERIFY(!ui->cbBefore->isChecked());
    QVERIFY(ui->rbBeforeRelative->isChecked());
    QCOMPARE(ui->txtBeforeRelativeType->currentText(), u"minut"_qs);
    QVERIFY(!ui->cbAfter->isChecked());
    QVERIFY(ui->rbAfterRelative->isChecked());
    QCOMPARE(ui->txtAfterRelativeType->currentText(), u"minut"_qs);
    QCOMPARE(ui->txtAfterAbsoluteTime->time(), QTime(10, 7, 0));
    // Everything on the switched-off pages waits for its box.
    for (QWidget *w : {static_cast<QWidget *>(ui->txtRepetitionPeriodNumber),
                       static_cast<QWidget *>(ui->cbRepetitionPeriodEndOfMonth),
                       static_cast<QWidget *>(ui->cbRepetitionPeriodItems),
                       static_cast<QWidget *>(ui->rbBeforeAbsolute),
                       static_cast<QWidget *>(ui->txtAfterRelativeNumber)})
      QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(ui->actFileOK->isEnabled());

    // Stored as shown: a new event in the first database that opens no pop-up by itself.
    ui->txtDescription->setPlainText(u"Zavolat\ninstalatérovi"_qs);
    e.SetTask(Later);
    // The past-date option is still on, but the task set above is 10:15:42 and the clock stands at
    // 10:07:45, so the date lies ahead.
    QVERIFY(e.W.Post());
    const TQvField *f = e.W.Field();
    QVERIFY(f);
    QCOMPARE(e.W.FieldID(), f->ID());
    QCOMPARE(f->FileID(), e.Db1->ID());
    // The LF put into the box comes back as CR LF, the form in which events keep their line
    // breaks.
    QCOMPARE(f->Description(), u"Zavolat\r\ninstalatérovi"_qs);
    QCOMPARE(f->TaskTime(), DateTime::EncodeDateTime(2030, 10, 11, 10, 15, 42, 0));
    // With no advance warning switched on, the first reminder falls on the task time itself.
    QCOMPARE(f->RemindTime(), f->TaskTime());
    QVERIFY(!f->AutoShowDetails());
    QVERIFY(!f->RepetitionActive());
    QCOMPARE(f->RepetitionPeriodType(), qvfptDays);
    QCOMPARE(f->RepetitionEndType(), qvfretPermanent);
    QCOMPARE(f->BeforeRelativeType(), qvfptMinutes);
  }

  // --- round trips -------------------------------------------------------------------------------

  void copyCarriesEveryField_data() {
    QTest::addColumn<QString>("kind");
    for (const QString &kind : ShapeKinds)
      QTest::newRow(qPrintable(kind)) << kind;
  }
  // The dialog loaded with an event and stored as a new one yields an equal event.
  void copyCarriesEveryField() {
    QFETCH(QString, kind);
    TEditor e;
    e.Options.optConfirmFieldExpiredDate = false;
    // The source lives in the second database, so a copy that fell back to the first one would
    // show as a different FileID. It also makes the expected index in the database list 1 and not
    // the default 0.
    TQvField *source = e.NewEvent(kind, e.Db2);
    const QStringList before = Describe(*source);
    const int sourceID = source->ID();
    e.Open(sourceID);
    QCOMPARE(e.W.windowTitle(), u"Editace události"_qs);
    QCOMPARE(e.ui()->txtFile->currentIndex(), 1);
    // This is the way to turn a loaded event into a copy: drop the id, then refresh without
    // reloading. Refresh(true) here would replace the loaded values with the defaults of a new
    // event.
    e.W.SetFieldID(-1);
    e.W.Refresh(false);
    QCOMPARE(e.W.windowTitle(), u"Přidání nové události"_qs);
    QCOMPARE(e.ui()->txtBeforeTime->text(), u"-"_qs);
    QVERIFY(e.W.Post());
    QVERIFY(e.W.FieldID() != sourceID);
    // The copy must match to the last bit, including the task time with its extra 1e-9 of a day,
    // about 86 microseconds. Reading every value back from the boxes would lose that part.
    QCOMPARE(Describe(*e.W.Field()), before);
    QCOMPARE(Describe(*e.Fields()->FindByID(sourceID)), before);
    QCOMPARE(e.Fields()->Count(), 2);
  }

  // The same shapes serve both tests: one stores them as a new event, the other back into the
  // event they came from.
  void unchangedEventStaysUntouched_data() { copyCarriesEveryField_data(); }
  // Confirming an event without touching anything changes nothing, not even a postponed reminder.
  void unchangedEventStaysUntouched() {
    QFETCH(QString, kind);
    TEditor e;
    e.Options.optConfirmFieldExpiredDate = false;
    TQvField *f = e.NewEvent(kind);
    // RemindLater moves the reminder five days past T0, away from the time the event would work
    // out for itself. If storing reset the reminder, the last check would see it.
    f->RemindLater(T0 + 5);
    const QStringList before = Describe(*f);
    const TDateTime lastUpdate = f->LastUpdate();
    e.Open(f->ID());
    QCOMPARE(e.ui()->txtRemindTime->text(), Format(T0 + 5));
    QCOMPARE(e.ui()->txtID->value(), f->ID());
    // A minute passes between loading and confirming, so a store that stamped the event with the
    // current time would leave a LastUpdate different from the one noted before.
    e.Clock.AdvanceMSecs(60000);
    e.ui()->actFileOK->trigger();
    QCOMPARE(e.W.result(), int(QDialog::Accepted));
    QCOMPARE(Describe(*f), before);
    QCOMPARE(f->LastUpdate(), lastUpdate);
    QCOMPARE(f->RemindTime(), T0 + 5);
  }

  void editedValuesReachTheEvent() {
    TEditor e;
    e.Options.optConfirmFieldExpiredDate = false;
    TQvField *f = e.NewEvent(u"one-time"_qs);
    f->RemindLater(T0 + 5);
    e.Open(f->ID());
    Ui::frmEdit *ui = e.ui();
    ui->txtCathegory->setEditText(u"Nová kategorie"_qs);
    ui->txtFile->setCurrentIndex(1);
    ui->cbRepetition->setChecked(true);
    // The box refuses 0 and goes to its minimum, so the event is expected to hold 1 further down.
    ui->txtRepetitionPeriodNumber->setValue(0);
    // The period has to become months before March is ticked, because the list offers weekday
    // names until then.
    TfrmEdit::SetPeriodListValue(ui->txtRepetitionPeriodType, qvfptMonths);
    ui->cbRepetitionPeriodItems->setChecked(true);
    e.Tick(u"Březen"_qs);
    ui->rbRepetitionEndCount->setChecked(true);
    ui->txtRepetitionEndCount->setValue(3);
    ui->cbBefore->setChecked(true);
    ui->txtBeforeRelativeNumber->setValue(2);
    TfrmEdit::SetPeriodListValue(ui->txtBeforeRelativeType, qvfptHours);
    ui->cbAfter->setChecked(true);
    ui->rbAfterAbsolute->setChecked(true);
    ui->txtAfterAbsoluteDate->setDate(QDate(2031, 1, 2));
    ui->txtAfterAbsoluteTime->setTime(QTime(7, 30, 0));
    QVERIFY(e.W.Post());
    QCOMPARE(f->Cathegory(), u"Nová kategorie"_qs);
    QCOMPARE(f->FileID(), e.Db2->ID());
    QVERIFY(f->RepetitionActive());
    QCOMPARE(f->RepetitionPeriodNumber(), 1);
    QCOMPARE(f->RepetitionPeriodType(), qvfptMonths);
    // March has the number 3. Its name is shown in the list, but the number is what reaches the
    // event.
    QVERIFY(f->RepetitionPeriodItems() == TQvFieldPeriodItems({3}));
    QCOMPARE(f->RepetitionEndType(), qvfretCount);
    QCOMPARE(f->RepetitionEndCount(), 3);
    QCOMPARE(f->BeforeRelativeType(), qvfptHours);
    QCOMPARE(f->AfterType(), qvfatAbsolute);
    QCOMPARE(f->AfterAbsoluteTime(), DateTime::EncodeDateTime(2031, 1, 2, 7, 30, 0, 0));
    // A new advance warning puts the postponed reminder back to the warning time.
    QCOMPARE(f->RemindTime(), f->TaskTime() - 2.0 / 24);
  }

  // --- numbers the boxes cannot show -------------------------------------------------------------

  void unchangedNumbersStayUntouched_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("switchedOn");
    QTest::addColumn<bool>("postponed");
    // Four boxes, four numbers and two flags make 64 combinations. The largest number switched on
    // is left out for the repetition period and the advance warning, two rows each, so 60 rows
    // remain.
    for (int box = 0; box < int(std::size(NumberBoxes)); ++box)
      for (const int stored : StoredNumbers)
        for (const bool switchedOn : {false, true})
          for (const bool postponed : {false, true}) {
            if (switchedOn && stored > 0 && !NumberBoxes[box].HugeFitsWhenOn)
              continue;
            QTest::addRow("%s %d, %s, %s", NumberBoxes[box].Name, stored, switchedOn ? "on" : "off",
                          postponed ? "postponed" : "not postponed")
                << box << stored << switchedOn << postponed;
          }
  }
  // An event whose stored number lies outside its box's range, confirmed untouched, keeps the
  // number, every other value and its reminder: its database has nothing to save.
  void unchangedNumbersStayUntouched() {
    QFETCH(int, box);
    QFETCH(int, stored);
    QFETCH(bool, switchedOn);
    QFETCH(bool, postponed);
    const TNumberBox &number = NumberBoxes[box];
    TEditor e;
    // The database needs a path that can really be written, unlike the /data names of TEditor,
    // because this test saves the file twice and compares the bytes.
    const QString db = e.Path(u"domov.kld"_qs);
    e.Db1->SetFileName(db);
    TQvField *f = e.NewEvent(u"one-time"_qs);
    (f->*number.Set)(stored);
    if (switchedOn)
      number.SwitchOn(*f);
    if (postponed)
      f->RemindLater(T0 + 5);
    // Saving before the dialog opens does two jobs: it gives the bytes to compare with, and it
    // settles the changes made while the event was set up. Without it the check of Changed() would
    // report those instead of what the dialog did.
    e.Db1->SaveToFile(db, false);
    const QByteArray saved = ReadAll(db);
    const QStringList before = Describe(*f);
    const TDateTime remindTime = f->RemindTime();
    e.Open(f->ID());
    e.ui()->actFileOK->trigger();
    QCOMPARE(e.W.result(), int(QDialog::Accepted));
    QCOMPARE(Describe(*f), before);
    QCOMPARE(f->RemindTime(), remindTime);
    // Checked before the second save, which would otherwise hide a change the dialog had marked.
    QVERIFY(!e.Db1->Changed());
    e.Db1->SaveToFile(db, false);
    QCOMPARE(ReadAll(db), saved);
  }

  void changedNumbersAsShown_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("typed"); // a new number put in; else its part switched on
    // 32 combinations less the two where the largest number would be switched on for a part that
    // cannot hold it, which gives 30 rows.
    for (int box = 0; box < int(std::size(NumberBoxes)); ++box)
      for (const int stored : StoredNumbers)
        for (const bool typed : {true, false}) {
          if (!typed && stored > 0 && !NumberBoxes[box].HugeFitsWhenOn)
            continue;
          QTest::addRow("%s %d, %s", NumberBoxes[box].Name, stored,
                        typed ? "7 typed" : "switched on")
              << box << stored << typed;
        }
  }
  // A box the user changes, or brings into use by switching its part on, stores the number it
  // shows; a new repetition or warning puts the postponed reminder back to the warning time.
  void changedNumbersAsShown() {
    QFETCH(int, box);
    QFETCH(int, stored);
    QFETCH(bool, typed);
    const TNumberBox &number = NumberBoxes[box];
    TEditor e;
    e.Options.optConfirmFieldExpiredDate = false;
    TQvField *f = e.NewEvent(u"one-time"_qs);
    (f->*number.Set)(stored);
    // The reminder is postponed in every row, so the last check can tell a change that moves it
    // back from one that leaves it at T0 + 5.
    f->RemindLater(T0 + 5);
    e.Open(f->ID());
    QSpinBox *shown = e.ui()->*number.Box;
    // A typed 7 changes the number while its part stays off, and must still be stored. The other
    // way leaves the number alone and switches the part on, which makes the number shown the one
    // in use.
    if (typed)
      shown->setValue(7);
    else
      number.SwitchOnInEditor(*e.ui());
    // The box shows the stored number pulled into its range: for the repetition period, whose
    // minimum is 1, a stored -5 is shown as 1, and the largest int as the box's maximum. Taking
    // the limits from the box keeps the test right if its range changes.
    const int expected = typed ? 7 : std::clamp(stored, shown->minimum(), shown->maximum());
    QCOMPARE(shown->value(), expected);
    e.ui()->actFileOK->trigger();
    QCOMPARE(e.W.result(), int(QDialog::Accepted));
    QCOMPARE((f->*number.Get)(), expected);
    // BeforeTime() is read after the store, so the expected reminder follows the new warning. For
    // an expiry number both flags are false and the reminder has to stay at T0 + 5.
    const bool moved = typed ? number.NumberMovesReminder : number.SwitchOnMovesReminder;
    QCOMPARE(f->RemindTime(), moved ? f->BeforeTime() : T0 + 5);
  }

  void periodItemsTheListCannotShow_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QString>("change"); // none, a day ticked, or the period made months
    QTest::addColumn<QList<int>>("stored");
    const QList<int> none;
    // The same two sets are run untouched and with Monday ticked. Untouched, {9} stays {9}; after
    // the tick it becomes {1}, since 9 has no weekday to carry it. Likewise {6, 7, 12} becomes {1,
    // 6, 7}.
    for (const QString &change : {QString(), u"Pondělí"_qs}) {
      const char *how = change.isEmpty() ? "untouched" : "Monday ticked";
      const QList<int> monday{1};
      QTest::addRow("September on days, %s", how) << int(qvfptDays) << QList<int>{9} << change
                                                  << (change.isEmpty() ? QList<int>{9} : monday);
      QTest::addRow("a weekend and December on days, %s", how)
          << int(qvfptDays) << QList<int>{6, 7, 12} << change
          << (change.isEmpty() ? QList<int>{6, 7, 12} : QList<int>{1, 6, 7});
    }
    QTest::newRow("weekdays on weeks, untouched")
        << int(qvfptWeeks) << QList<int>{1, 3} << QString() << QList<int>{1, 3};
    // 0 and 13 lie just outside the months 1 to 12, so the list has no entry for them, yet they
    // must stay stored as long as nothing is changed.
    QTest::newRow("numbers without a name on months, untouched")
        << int(qvfptMonths) << QList<int>{0, 13} << QString() << QList<int>{0, 13};
    // The months list keeps only the ticks it can show.
    QTest::newRow("a weekend and December on days, made months")
        << int(qvfptDays) << QList<int>{6, 7, 12} << u"months"_qs << QList<int>{6, 7};
  }
  // Items the list has no entry for stay stored while its ticks and period are left alone; once
  // the user changes them, the ticks are what is stored.
  void periodItemsTheListCannotShow() {
    QFETCH(int, period);
    QFETCH(QList<int>, items);
    QFETCH(QString, change);
    QFETCH(QList<int>, stored);
    TEditor e;
    e.Options.optConfirmFieldExpiredDate = false;
    TQvField *f = e.NewEvent(u"one-time"_qs);
    TQvFieldPeriodItems set;
    for (const int item : items)
      set.Include(item);
    f->SetRepetitionPeriodType(TQvFieldPeriodType(period));
    f->SetRepetitionPeriodItems(set);
    f->SetRepetitionPeriodItemsActive(true);
    f->SetRepetitionActive(true);
    f->RemindLater(T0 + 5);
    const QStringList before = Describe(*f);
    e.Open(f->ID());
    // The change to months carries over the ticks of the weekday list, not the stored set. From
    // {6, 7, 12} the weekdays had ticks for 6 and 7 alone, so these become June and July, and
    // December is lost even though the new list has it.
    if (change == u"months"_qs)
      TfrmEdit::SetPeriodListValue(e.ui()->txtRepetitionPeriodType, qvfptMonths);
    else if (!change.isEmpty())
      e.Tick(change);
    e.ui()->actFileOK->trigger();
    QCOMPARE(e.W.result(), int(QDialog::Accepted));
    TQvFieldPeriodItems expected;
    for (const int item : stored)
      expected.Include(item);
    QVERIFY(f->RepetitionPeriodItems() == expected);
    // Just the untouched rows demand that the whole event and its postponed reminder are the same.
    // In the other rows the set of items is the thing under test.
    if (change.isEmpty()) {
      QCOMPARE(Describe(*f), before);
      QCOMPARE(f->RemindTime(), T0 + 5);
    }
  }

  // --- dates far from today ---------------------------------------------------------------------

  void farDatesStayUntouched_data() {
    QTest::addColumn<TDateTime>("value");
    QTest::addColumn<QString>("shown");
    // The year must appear with four digits as 0050; a box that read it as a two-digit year would
    // show another century.
    QTest::newRow("year 50") << DateTime::EncodeDateTime(50, 6, 15, 10, 0, 0, 0)
                             << u"15.06.0050"_qs;
    QTest::newRow("first moment of year 1")
        << DateTime::EncodeDateTime(1, 1, 1, 0, 0, 0, 0) << u"01.01.0001"_qs;
    QTest::newRow("last minute of year 99")
        << DateTime::EncodeDateTime(99, 12, 31, 23, 59, 0, 0) << u"31.12.0099"_qs;
    // A leap day before the date the row is named for, so it checks the early calendar as well as
    // the time of day on that side.
    QTest::newRow("before 30.12.1899")
        << DateTime::EncodeDateTime(1896, 2, 29, 8, 30, 0, 0) << u"29.02.1896"_qs;
    // The 59.999 seconds cannot be entered in the boxes, so this row also shows that an untouched
    // value is kept whole and not rebuilt from what is displayed.
    QTest::newRow("last moment of year 9999")
        << DateTime::EncodeDateTime(9999, 12, 31, 23, 59, 59, 999) << u"31.12.9999"_qs;
  }
  // An event at any date the model holds shows that date in every date box and, confirmed
  // untouched, keeps every value to the last bit: its database saves to the same bytes.
  void farDatesStayUntouched() {
    QFETCH(TDateTime, value);
    QFETCH(QString, shown);
    TEditor e;
    const QString db = e.Path(u"domov.kld"_qs);
    e.Db1->SetFileName(db);
    TQvField *f = e.NewEvent(u"one-time"_qs);
    f->SetTaskTime(value);
    // The same value goes into all four dates, so that each of the four boxes is checked in one
    // run. The repetition stays off, while the warning and the expiry are switched on.
    f->SetRepetitionEndTime(value);
    f->SetBeforeType(qvfbtAbsolute);
    f->SetBeforeAbsoluteTime(value);
    f->SetBeforeActive(true);
    f->SetAfterType(qvfatAbsolute);
    f->SetAfterAbsoluteTime(value);
    f->SetAfterActive(true);
    e.Db1->SaveToFile(db, false);
    const QByteArray saved = ReadAll(db);
    const QStringList before = Describe(*f);
    e.Open(f->ID());
    Ui::frmEdit *ui = e.ui();
    for (const QDateEdit *box : {ui->txtTaskDate, ui->txtRepetitionEndAbsoluteDate,
                                 ui->txtBeforeAbsoluteDate, ui->txtAfterAbsoluteDate})
      QCOMPARE(box->text(), shown);
    // The past-date option stays on in this test. Should a question come up for one of the early
    // dates, it gets the default answer Yes and the store goes ahead.
    ui->actFileOK->trigger();
    QCOMPARE(e.W.result(), int(QDialog::Accepted));
    QCOMPARE(Describe(*f), before);
    QVERIFY(!e.Db1->Changed());
    e.Db1->SaveToFile(db, false);
    QCOMPARE(ReadAll(db), saved);
  }

  void farDatesAsTyped_data() {
    QTest::addColumn<TDateTime>("value");
    QTest::addColumn<QString>("dateKeys"); // typed from the day on; none: the date untouched
    QTest::addColumn<QString>("timeKeys"); // typed from the hour on; none: the time untouched
    QTest::addColumn<TDateTime>("stored");
    const auto at = [](int y, int mo, int d, int h, int mi) {
      return DateTime::EncodeDateTime(y, mo, d, h, mi, 0, 0);
    };
    // The keys are digits without separators: 15060050 fills the day with 15, the month with 06
    // and the year with 0050, the box moving on as each section is full.
    QTest::newRow("year 50 typed")
        << at(2030, 10, 11, 10, 0) << u"15060050"_qs << QString() << at(50, 6, 15, 10, 0);
    QTest::newRow("year 1 typed") << at(2030, 10, 11, 10, 0) << u"01010001"_qs << QString()
                                  << at(1, 1, 1, 10, 0);
    QTest::newRow("year 9999 typed")
        << at(2030, 10, 11, 10, 0) << u"31129999"_qs << QString() << at(9999, 12, 31, 10, 0);
    // Only the time is typed here, so the date of the year 50 has to come through the change of
    // the other box unharmed.
    QTest::newRow("a new time in year 50")
        << at(50, 6, 15, 10, 0) << QString() << u"113000"_qs << at(50, 6, 15, 11, 30);
    QTest::newRow("a new day in year 50")
        << at(50, 6, 15, 10, 0) << u"20060050"_qs << QString() << at(50, 6, 20, 10, 0);
    // The last two rows take the date across 30.12.1899, once in each direction, with the time box
    // left alone. The times 8:30 and 18:00 must arrive unchanged on the new date.
    QTest::newRow("from 1896 to 2031, the time kept")
        << at(1896, 2, 29, 8, 30) << u"02012031"_qs << QString() << at(2031, 1, 2, 8, 30);
    QTest::newRow("from 2030 to 1896, the time kept")
        << at(2030, 10, 11, 18, 0) << u"15031896"_qs << QString() << at(1896, 3, 15, 18, 0);
  }
  // What the user types into the boxes is what the event stores, in any year the model holds.
  void farDatesAsTyped() {
    QFETCH(TDateTime, value);
    QFETCH(QString, dateKeys);
    QFETCH(QString, timeKeys);
    QFETCH(TDateTime, stored);
    TEditor e;
    e.Options.optConfirmFieldExpiredDate = false;
    TQvField *f = e.NewEvent(u"one-time"_qs);
    f->SetTaskTime(value);
    e.Open(f->ID());
    Ui::frmEdit *ui = e.ui();
    if (!dateKeys.isEmpty()) {
      // Typing starts in the selected section, so the day, and below it the hour, has to be chosen
      // first for the digits to land where they belong.
      ui->txtTaskDate->setSelectedSection(QDateTimeEdit::DaySection);
      QTest::keyClicks(ui->txtTaskDate, dateKeys);
    }
    if (!timeKeys.isEmpty()) {
      ui->txtTaskTime->setSelectedSection(QDateTimeEdit::HourSection);
      QTest::keyClicks(ui->txtTaskTime, timeKeys);
    }
    QVERIFY(e.W.Post());
    // The text comes first so that a failure prints two readable dates; the comparison of the
    // values themselves follows.
    QCOMPARE(Format(f->TaskTime()), Format(stored));
    QCOMPARE(f->TaskTime(), stored);
  }

  // --- the repetition page -----------------------------------------------------------------------

  // Months and weekdays stand in three columns, each name whole beside its check box.
  void periodItemsInThreeColumns_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("rows");
    // The column is declared as int and Qt Test requires the streamed type to match it, hence the
    // cast from the enum. Seven weekdays in three columns need 3 rows, twelve months need 4.
    QTest::newRow("weekdays") << int(qvfptDays) << 3;
    QTest::newRow("months") << int(qvfptMonths) << 4;
  }
  void periodItemsInThreeColumns() {
    QFETCH(int, period);
    QFETCH(int, rows);
    TEditor e;
    e.Open(e.NewEvent(u"one-time"_qs)->ID());
    // The list has to be shown and its events processed before its cells are measured, as the
    // layout is not settled until then.
    e.W.show();
    Ui::frmEdit *ui = e.ui();
    ui->cbRepetition->setChecked(true);
    TfrmEdit::SetPeriodListValue(ui->txtRepetitionPeriodType, TQvFieldPeriodType(period));
    QListWidget *list = ui->lstRepetitionPeriodItems;
    QCoreApplication::processEvents();
    // Sets keep each coordinate once, so their sizes are the numbers of distinct columns and rows,
    // whatever the pixel values are on a given platform.
    QSet<int> lefts, tops;
    for (int i = 0; i < list->count(); ++i) {
      const QRect cell = list->visualItemRect(list->item(i));
      lefts << cell.left();
      tops << cell.top();
      QVERIFY2(list->viewport()->rect().contains(cell), qPrintable(list->item(i)->text()));
      // A cell narrower than its size hint would cut the name short. The check before it makes
      // sure that no cell needs scrolling.
      QVERIFY2(cell.width() >= list->sizeHintForIndex(list->model()->index(i, 0)).width(),
               qPrintable(list->item(i)->text()));
    }
    QCOMPARE(lefts.size(), 3);
    QCOMPARE(tops.size(), rows);
    // The first two entries share a row, which means that the names run from left to right and
    // then down, not down each column.
    QCOMPARE(list->visualItemRect(list->item(1)).top(), list->visualItemRect(list->item(0)).top());
  }

  void periodItems() {
    TEditor e;
    TQvField *f = e.NewEvent(u"weekend days, absolute end"_qs);
    e.Open(f->ID());
    Ui::frmEdit *ui = e.ui();
    QCOMPARE(e.Ticked(), (QStringList{u"Sobota"_qs, u"Neděle"_qs}));
    QVERIFY(ui->lstRepetitionPeriodItems->isEnabled());
    QVERIFY(!ui->cbRepetitionPeriodEndOfMonth->isEnabled());

    // Days to months keeps the numbers: 1 to 7 become January to July.
    e.ui()->lstRepetitionPeriodItems->item(5)->setCheckState(Qt::Unchecked);
    // Item 5 is Saturday, the number 6. With it unticked and Monday and Wednesday added to Sunday,
    // the numbers are 1, 3 and 7, which the months list shows as January, March and July.
    e.Tick(u"Pondělí"_qs);
    e.Tick(u"Středa"_qs);
    TfrmEdit::SetPeriodListValue(ui->txtRepetitionPeriodType, qvfptMonths);
    QCOMPARE(e.Items().size(), 12);
    QCOMPARE(e.Ticked(), (QStringList{u"Leden"_qs, u"Březen"_qs, u"Červenec"_qs}));
    QVERIFY(ui->cbRepetitionPeriodEndOfMonth->isEnabled());
    // Years have no items at all: the list is emptied and its box disabled. The ticks go with it,
    // which is why going back to days below finds nothing ticked.
    TfrmEdit::SetPeriodListValue(ui->txtRepetitionPeriodType, qvfptYears);
    QVERIFY(ui->cbRepetitionPeriodEndOfMonth->isEnabled());
    QVERIFY(e.Items().isEmpty());
    QVERIFY(!ui->cbRepetitionPeriodItems->isEnabled());
    QVERIFY(!ui->lstRepetitionPeriodItems->isEnabled());
    TfrmEdit::SetPeriodListValue(ui->txtRepetitionPeriodType, qvfptDays);
    QVERIFY(e.Ticked().isEmpty());
    e.Tick(u"Pondělí"_qs);
    e.Tick(u"Středa"_qs);
    // Switching the repetition off disables its boxes but does not clear them, so Monday and
    // Wednesday are still stored as {1, 3} for the next time it is switched on.
    ui->cbRepetition->setChecked(false);
    QVERIFY(!ui->cbRepetitionPeriodItems->isEnabled());
    QVERIFY(!ui->txtRepetitionEndAbsoluteDate->isEnabled());
    QVERIFY(e.W.Post());
    QVERIFY(f->RepetitionPeriodItems() == TQvFieldPeriodItems({1, 3}));
    QVERIFY(!f->RepetitionActive());
  }

  // --- the warning and expiry pages -------------------------------------------------------------

  void warningAndExpiryPages_data() {
    QTest::addColumn<bool>("expiry");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("relative");
    // All eight combinations are run, because the enabled state of a box depends on the page's
    // check box and the chosen radio button together.
    for (bool expiry : {false, true})
      for (bool active : {false, true})
        for (bool relative : {false, true})
          QTest::newRow(qPrintable(u"%1, %2, %3"_qs.arg(
              expiry ? u"expiry"_qs : u"warning"_qs, active ? u"on"_qs : u"off"_qs,
              relative ? u"relative"_qs : u"absolute"_qs)))
              << expiry << active << relative;
  }
  // The page's box enables the page; the radio chosen enables its own boxes only.
  void warningAndExpiryPages() {
    QFETCH(bool, expiry);
    QFETCH(bool, active);
    QFETCH(bool, relative);
    TEditor e;
    e.Open(-1);
    Ui::frmEdit *ui = e.ui();
    QCheckBox *box = expiry ? ui->cbAfter : ui->cbBefore;
    QRadioButton *rbRelative = expiry ? ui->rbAfterRelative : ui->rbBeforeRelative;
    QRadioButton *rbAbsolute = expiry ? ui->rbAfterAbsolute : ui->rbBeforeAbsolute;
    // Widgets that follow the page's check box alone, whichever radio button is chosen. The two
    // lists after it hold those that need their own radio button as well.
    const QList<QWidget *> page =
        expiry ? QList<QWidget *>{ui->rbAfterRelative, ui->rbAfterAbsolute, ui->lblAfter1,
                                  ui->lblAfter2,       ui->lblAfter3,       ui->lblAfter4,
                                  ui->txtAfterTime}
               : QList<QWidget *>{ui->rbBeforeRelative, ui->rbBeforeAbsolute, ui->lblBefore1,
                                  ui->lblBefore2,       ui->lblBefore3,       ui->lblBefore4,
                                  ui->txtBeforeTime};
    const QList<QWidget *> relativeBoxes =
        expiry ? QList<QWidget *>{ui->txtAfterRelativeNumber, ui->txtAfterRelativeType}
               : QList<QWidget *>{ui->txtBeforeRelativeNumber, ui->txtBeforeRelativeType};
    const QList<QWidget *> absoluteBoxes =
        expiry ? QList<QWidget *>{ui->txtAfterAbsoluteDate, ui->txtAfterAbsoluteTime}
               : QList<QWidget *>{ui->txtBeforeAbsoluteDate, ui->txtBeforeAbsoluteTime};
    box->setChecked(active);
    (relative ? rbRelative : rbAbsolute)->setChecked(true);
    for (QWidget *w : page)
      QVERIFY2(w->isEnabled() == active, qPrintable(w->objectName()));
    for (QWidget *w : relativeBoxes)
      QVERIFY2(w->isEnabled() == (active && relative), qPrintable(w->objectName()));
    for (QWidget *w : absoluteBoxes)
      QVERIFY2(w->isEnabled() == (active && !relative), qPrintable(w->objectName()));
    // The other page keeps to its own box.
    QVERIFY(!(expiry ? ui->rbBeforeRelative : ui->rbAfterRelative)->isEnabled());
    // The repetition page was left off as well, so a box ticked on one page must not enable
    // anything on it.
    QVERIFY(!ui->rbRepetitionEndPermanent->isEnabled());
  }

  // --- databases and categories ------------------------------------------------------------------

  // The lists name every database and category; an event kept in no database is offered the
  // first one and stored there.
  void databaseAndCategoryLists() {
    TEditor e;
    e.NewEvent(u"one-time"_qs);
    // Never given a FileID, so it belongs to neither database. Its category stays empty too, and
    // the list is expected to offer the empty category beside the one of the first event.
    TQvField *homeless = e.Fields()->Add();
    homeless->SetDescription(u"Bez databáze"_qs);
    homeless->SetTaskTime(T0 + 1);
    e.Open(homeless->ID());
    Ui::frmEdit *ui = e.ui();
    QStringList files;
    for (int i = 0; i < ui->txtFile->count(); ++i)
      files << ui->txtFile->itemText(i);
    QCOMPARE(files,
             (QStringList{u"domov.kld [/data/domov.kld]"_qs, u"prace.kld [/data/prace.kld]"_qs}));
    QCOMPARE(ui->txtFile->currentIndex(), 0);
    QStringList cathegories;
    for (int i = 0; i < ui->txtCathegory->count(); ++i)
      cathegories << ui->txtCathegory->itemText(i);
    // The order of the categories is not part of the check, so both sides are compared sorted.
    cathegories.sort();
    QCOMPARE(cathegories, (QStringList{QString(), u"Práce"_qs}));
    QVERIFY(ui->txtCathegory->currentText().isEmpty());
    // Storing without touching the list is enough: the database offered in the box is the one the
    // event gets.
    QVERIFY(e.W.Post());
    QCOMPARE(homeless->FileID(), e.Db1->ID());
    QCOMPARE(homeless->Description(), u"Bez databáze"_qs);
  }

  void parsePeriodItems_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << QString() << QList<int>() << QStringList();
    QTest::newRow("two") << u"1=Pondělí,2=Úterý"_qs << QList<int>{1, 2}
                         << QStringList{u"Pondělí"_qs, u"Úterý"_qs};
    // Commas at the start, at the end or next to each other produce no entry, so just October is
    // left of this list.
    QTest::newRow("empty entries skipped")
        << u",,10=Říjen,"_qs << QList<int>{10} << QStringList{u"Říjen"_qs};
    // An entry without an equals sign gets the number -1 and keeps its whole text as the name.
    // With several signs the first one splits, so "3=a=b" gives 3 and "a=b".
    QTest::newRow("no equals sign")
        << u"Jiné,3=a=b"_qs << QList<int>{-1, 3} << QStringList{u"Jiné"_qs, u"a=b"_qs};
  }
  void parsePeriodItems() {
    QFETCH(QString, list);
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, names);
    QList<TfrmEdit::TPeriodItem> expected;
    // The two columns run side by side, so every row must list as many names as numbers.
    for (int i = 0; i < numbers.size(); ++i)
      expected.append({numbers.at(i), names.at(i)});
    QCOMPARE(TfrmEdit::ParsePeriodItems(list), expected);
  }

  // --- dates in the past -------------------------------------------------------------------------

  void pastDateQuestions_data() {
    QTest::addColumn<bool>("askOption");
    QTest::addColumn<TDateTime>("task");
    QTest::addColumn<TDateTime>("repetitionEnd"); // 0: no repetition ending at a date
    QTest::addColumn<TDateTime>("expiry");        // 0: no expiry at a date
    QTest::addColumn<QList<int>>("answers");      // 1 Yes, 0 No
    QTest::addColumn<QList<int>>("asked");        // which questions, in order
    QTest::addColumn<bool>("stored");
    // Dates count in days, so 1/1440 is one minute: the smallest round step to either side of now
    // that the boxes can hold.
    const TDateTime past = T0 - 1.0 / 1440;
    const TDateTime future = T0 + 1.0 / 1440;
    QTest::newRow("option off, everything past")
        << false << past << past << past << QList<int>() << QList<int>() << true;
    QTest::newRow("all future") << true << future << future << future << QList<int>()
                                << QList<int>() << true;
    // A date equal to the current time does not count as past. The zeros are written as
    // TDateTime(0) because a plain 0 would be an int and not match the type of the column.
    QTest::newRow("now is not past")
        << true << T0 << TDateTime(0) << TDateTime(0) << QList<int>() << QList<int>() << true;
    QTest::newRow("task past, yes")
        << true << past << TDateTime(0) << TDateTime(0) << QList<int>{1} << QList<int>{0} << true;
    QTest::newRow("task past, no")
        << true << past << TDateTime(0) << TDateTime(0) << QList<int>{0} << QList<int>{0} << false;
    QTest::newRow("repetition end past, no")
        << true << future << past << TDateTime(0) << QList<int>{0} << QList<int>{1} << false;
    QTest::newRow("expiry past, yes")
        << true << future << TDateTime(0) << past << QList<int>{1} << QList<int>{2} << true;
    // Each Yes leads to the next question: the task first, then the end of the repetition, then
    // the expiry. With the second declined, as in the following row, the third is never asked and
    // no event is added.
    QTest::newRow("all past, in order")
        << true << past << past << past << QList<int>{1, 1, 1} << QList<int>{0, 1, 2} << true;
    QTest::newRow("all past, second declined")
        << true << past << past << past << QList<int>{1, 0} << QList<int>{0, 1} << false;
  }
  void pastDateQuestions() {
    QFETCH(bool, askOption);
    QFETCH(TDateTime, task);
    QFETCH(TDateTime, repetitionEnd);
    QFETCH(TDateTime, expiry);
    QFETCH(QList<int>, answers);
    QFETCH(QList<int>, asked);
    QFETCH(bool, stored);
    // The numbers in the column "asked" are indexes into this list, so its order must stay task,
    // repetition end, expiry.
    const QStringList questions{
        u"Zadali jste datum a čas události v minulosti. Přejete si pokračovat v ukládání?"_qs,
        u"Zadali jste datum a čas, kdy se má ukončit opakování události, v minulosti. Přejete si "
        u"pokračovat v ukládání?"_qs,
        u"Zadali jste datum a čas v Termínu vypršení v minulosti. Přejete si pokračovat v "
        u"ukládání?"_qs};
    TEditor e;
    e.Options.optConfirmFieldExpiredDate = askOption;
    e.Open(-1);
    Ui::frmEdit *ui = e.ui();
    auto setBoxes = [](QDateEdit *date, QTimeEdit *time, TDateTime value) {
      const TDateTimeParts p = DateTime::Decode(value);
      date->setDate(QDate(p.Year, p.Month, p.Day));
      time->setTime(QTime(p.Hour, p.Minute, p.Second));
    };
    e.SetTask(task);
    // Dates in the past on switched-off pages, or in forms not in use, ask nothing.
    ui->cbRepetition->setChecked(true);
    // Without an end date to test, the boxes still get yesterday's date, but the radio button for
    // it is not chosen. A question asked about it would show up in the list of messages.
    setBoxes(ui->txtRepetitionEndAbsoluteDate, ui->txtRepetitionEndAbsoluteTime,
             repetitionEnd != 0 ? repetitionEnd : T0 - 1);
    if (repetitionEnd != 0)
      ui->rbRepetitionEndAbsolute->setChecked(true);
    // For the expiry it is the other way round: the absolute date is chosen in every row and just
    // the page's check box decides whether it is in use.
    ui->cbAfter->setChecked(expiry != 0);
    ui->rbAfterAbsolute->setChecked(true);
    setBoxes(ui->txtAfterAbsoluteDate, ui->txtAfterAbsoluteTime, expiry != 0 ? expiry : T0 - 1);
    // The advance warning is on and set to a day ago in every row, although none of the three
    // questions is about it. A warning time in the past must pass without asking.
    ui->cbBefore->setChecked(true);
    ui->rbBeforeAbsolute->setChecked(true);
    setBoxes(ui->txtBeforeAbsoluteDate, ui->txtBeforeAbsoluteTime, T0 - 1);
    for (int answer : answers)
      e.Boxes.Answer(answer ? Platform::TMsgResult::Yes : Platform::TMsgResult::No);

    // Any question beyond the scripted answers gets the default Yes, so the result alone would not
    // reveal an extra one. The texts of all requests are compared further down for that reason.
    QCOMPARE(e.W.Post(), stored);
    QStringList expected;
    for (int i : asked)
      expected << questions.at(i);
    QStringList shown;
    for (const Platform::TMessageRequest &r : e.Boxes.Requests) {
      shown << r.Text;
      QCOMPARE(r.Buttons, Platform::TMsgButtons::YesNo);
    }
    QCOMPARE(shown, expected);
    QCOMPARE(e.Fields()->Count(), stored ? 1 : 0);
    // A declined question leaves the dialog without an event: the id is still -1, and nothing was
    // added to the project.
    QCOMPARE(e.W.FieldID() >= 0, stored);
  }

  // A refresh running inside a question may delete the edited event: the answer then stores a
  // new event instead of writing into a freed one.
  void eventDeletedDuringAQuestion() {
    TEditor e;
    TQvField *f = e.NewEvent(u"one-time"_qs);
    const int id = f->ID();
    e.Open(id);
    // A day in the past with the option on is what makes Post ask, and so what gets the handler
    // below to run in the middle of the store.
    e.SetTask(T0 - 1);
    // The handler in force is returned and has to be put back. The new one deletes the event
    // before it answers, so any pointer to the event taken before the question is no longer valid
    // afterwards.
    const Platform::MessageBoxHandler scripted =
        Platform::SetMessageBoxHandler([&](const Platform::TMessageRequest &) {
          e.Fields()->DeleteID(id);
          return Platform::TMsgResult::Yes;
        });
    // The result is kept in a variable so that the handler can be restored before the check. A
    // failing QVERIFY returns at once and would leave a handler in place that refers to locals
    // already gone.
    const bool stored = e.W.Post();
    Platform::SetMessageBoxHandler(scripted);
    QVERIFY(stored);
    // One event was deleted and one added, so the count is 1 again, and the new id tells the two
    // apart. Its text comes from the boxes, which still hold what was loaded.
    QCOMPARE(e.Fields()->Count(), 1);
    QVERIFY(e.W.FieldID() != id);
    QCOMPARE(e.W.Field()->Description(), u"Porada\r\nv zasedačce"_qs);
  }

  // --- read-only databases -----------------------------------------------------------------------

  void readOnlyDatabase() {
    TEditor e;
    TQvField *f = e.NewEvent(u"one-time"_qs);
    const QStringList before = Describe(*f);
    // Set before Open so that the dialog finds the database read-only when it works out which
    // actions to enable.
    e.Db1->SetReadOnly(true);
    e.Open(f->ID());
    Ui::frmEdit *ui = e.ui();
    for (QAction *a : {ui->actFileOK, ui->actFileSave, ui->actFileSaveAndNew})
      QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    // The selected database is the read-only one too: no copy either.
    QVERIFY(!ui->actFileSaveAsNew->isEnabled());
    // Moving the event to the writable database does not help, since it would also have to leave
    // the read-only one. A copy touches the selected database alone, so both copy actions become
    // available.
    ui->txtFile->setCurrentIndex(1);
    QVERIFY(!ui->actFileOK->isEnabled());
    QVERIFY(ui->actFileSaveAsNew->isEnabled());
    QVERIFY(ui->actFileSaveAsNewClose->isEnabled());

    // Storing into the event itself is refused with the error box, and nothing changes.
    ui->txtDescription->setPlainText(u"Jinak"_qs);
    // Post is called directly, because triggering a disabled action does nothing. It has to refuse
    // by itself and not rely on the actions being greyed out.
    QVERIFY(!e.W.Post());
    QCOMPARE(
        e.Boxes.Requests.back().Text,
        u"Událost nelze uložit, neboť některý z dotčených souborů je otevřen jen pro čtení."_qs);
    QCOMPARE(e.Boxes.Requests.back().Icon, Platform::TMsgIcon::Error);
    QCOMPARE(Describe(*f), before);

    // The copy goes into the writable database and closes the dialog.
    ui->actFileSaveAsNewClose->trigger();
    QCOMPARE(e.W.result(), int(QDialog::Accepted));
    QCOMPARE(e.Fields()->Count(), 2);
    QCOMPARE(e.W.Field()->FileID(), e.Db2->ID());
    QCOMPARE(e.W.Field()->Description(), u"Jinak"_qs);
    QCOMPARE(Describe(*f), before);
  }

  // A copy refused by a question leaves the dialog in new mode: the next store adds an event
  // and never writes into the source.
  void refusedCopyStaysNew() {
    TEditor e;
    TQvField *f = e.NewEvent(u"one-time"_qs);
    const QStringList before = Describe(*f);
    e.Open(f->ID());
    e.SetTask(T0 - 1);
    e.ui()->txtDescription->setPlainText(u"Kopie"_qs);
    // Answers the one question that the first attempt raises. The later attempt has no scripted
    // answer and gets the default Yes.
    e.Boxes.Answer(Platform::TMsgResult::No);
    e.ui()->actFileSaveAsNewClose->trigger();
    // The id was dropped for the copy and is not set back after the refusal. Were it restored, the
    // next OK would write the changed text into the source event.
    QCOMPARE(e.W.FieldID(), -1);
    QVERIFY(e.W.isHidden() || e.W.result() != QDialog::Accepted);
    QCOMPARE(e.Fields()->Count(), 1);
    // Still the same past date, so the question returns and is answered Yes. OK now adds the
    // second event, while the source keeps all its values.
    e.ui()->actFileOK->trigger();
    QCOMPARE(e.W.result(), int(QDialog::Accepted));
    QCOMPARE(e.Fields()->Count(), 2);
    QCOMPARE(Describe(*f), before);
  }

  // --- the keyboard ------------------------------------------------------------------------------

  void escapeClosesOnlyTheOpenList_data() {
    QTest::addColumn<QString>("control"); // has the focus
    QTest::addColumn<bool>("list");       // opens its list or calendar first
    QTest::newRow("unit list") << u"txtRepetitionPeriodType"_qs << true;
    QTest::newRow("database list") << u"txtFile"_qs << true;
    QTest::newRow("category list") << u"txtCathegory"_qs << true;
    QTest::newRow("task date calendar") << u"txtTaskDate"_qs << true;
    QTest::newRow("repetition end calendar") << u"txtRepetitionEndAbsoluteDate"_qs << true;
    QTest::newRow("description") << u"txtDescription"_qs << false;
    QTest::newRow("time box") << u"txtTaskTime"_qs << false;
    QTest::newRow("number box") << u"txtRepetitionPeriodNumber"_qs << false;
    QTest::newRow("weekday list") << u"lstRepetitionPeriodItems"_qs << false;
    QTest::newRow("check box") << u"cbRepetition"_qs << false;
  }
  // Esc in an open list or calendar closes just that and the edit goes on; Esc with none open
  // cancels the dialog as Storno does, wherever the focus is, and the event stays as it was.
  void escapeClosesOnlyTheOpenList() {
    QFETCH(QString, control);
    QFETCH(bool, list);
    TEditor e;
    // This kind has the repetition on with items and an end date, so the unit list, the end
    // calendar and the weekday list named in the rows are enabled and can take the focus.
    TQvField *f = e.NewEvent(u"weekend days, absolute end"_qs);
    const QStringList before = Describe(*f);
    e.Open(f->ID());
    e.W.show();
    // Keyboard focus and popups need an active window, so the test waits for it before it sets the
    // focus or sends keys.
    QVERIFY(QTest::qWaitForWindowActive(&e.W));
    // Unsaved text serves as the witness: it must still be there after a list is closed, and must
    // not reach the event after the dialog is cancelled.
    e.ui()->txtDescription->setPlainText(u"Rozepsané"_qs);
    QWidget *box = e.W.findChild<QWidget *>(control);
    QVERIFY(box);
    box->setFocus();
    if (list) {
      QWidget *popup = OpenPopup(box);
      QVERIFY(popup);
      EscapeInPopup(popup);
      QVERIFY(!QApplication::activePopupWidget());
      QVERIFY(e.W.isVisible());
      QCOMPARE(e.ui()->txtDescription->toPlainText(), u"Rozepsané"_qs);
    }
    // Sent to the window and not to a widget, so the key travels the way a real one does, through
    // the shortcuts and the control with the focus. In the rows with a list this is the second
    // Esc, the one that cancels.
    QTest::keyClick(e.W.windowHandle(), Qt::Key_Escape);
    QVERIFY(e.W.isHidden());
    QCOMPARE(e.W.result(), int(QDialog::Rejected));
    QCOMPARE(Describe(*f), before);
  }

  // Alt+Down and F4 open a date box's calendar, as Alt+Down opens the lists here, on the box's
  // own date; closed again, it leaves the event as it was.
  void dateKeysOpenTheCalendar_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Four date boxes with two keys each make eight rows. The modifiers are streamed as
    // Qt::KeyboardModifiers to match the column type.
    for (const char *box : {"txtTaskDate", "txtRepetitionEndAbsoluteDate", "txtBeforeAbsoluteDate",
                            "txtAfterAbsoluteDate"}) {
      QTest::addRow("%s, Alt+Down", box) << QString::fromLatin1(box) << int(Qt::Key_Down)
                                         << Qt::KeyboardModifiers(Qt::AltModifier);
      QTest::addRow("%s, F4", box)
          << QString::fromLatin1(box) << int(Qt::Key_F4) << Qt::KeyboardModifiers();
    }
  }
  void dateKeysOpenTheCalendar() {
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    TEditor e;
    TQvField *f = e.NewEvent(u"weekend days, absolute end"_qs);
    // The shape brings just the repetition end date into use. The warning and the expiry are
    // switched on as well, as absolute dates, so that every date box in the rows is enabled.
    f->SetBeforeType(qvfbtAbsolute);
    f->SetBeforeAbsoluteTime(T0 - 1.0 / 7);
    f->SetBeforeActive(true);
    f->SetAfterType(qvfatAbsolute);
    f->SetAfterAbsoluteTime(T0 + 2.25);
    f->SetAfterActive(true);
    const QStringList before = Describe(*f);
    e.Open(f->ID());
    e.W.show();
    QVERIFY(QTest::qWaitForWindowActive(&e.W));
    auto *date = e.W.findChild<QDateEdit *>(box);
    QTabWidget *pages = e.ui()->pgEdit;
    // A box on a page that is not in front is hidden and cannot take the focus, so the page
    // containing it is brought forward first.
    for (int i = 0; i < pages->count(); ++i)
      if (pages->widget(i)->isAncestorOf(date))
        pages->setCurrentIndex(i);
    QVERIFY(date->isVisible() && date->isEnabled());
    const QDate shown = date->date();
    date->setFocus();
    QTest::keyClick(date, Qt::Key(key), modifiers);
    QWidget *popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    // The popup must be the window of this box's own calendar, not just any open popup.
    QCOMPARE(popup, date->calendarWidget()->window());
    QCOMPARE(date->calendarWidget()->selectedDate(), shown);
    QCOMPARE(date->date(), shown);
    EscapeInPopup(popup);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(date->date(), shown);
    // Opening and closing the calendar must not count as an edit: the warning date with its
    // fraction of a second would not survive being read back from the boxes.
    e.ui()->actFileOK->trigger();
    QCOMPARE(e.W.result(), int(QDialog::Accepted));
    QCOMPARE(Describe(*f), before);
  }

  // Tab and Shift+Tab leave the description box as they leave any other control; a tab
  // character already in the text stays.
  void tabLeavesTheDescription() {
    TEditor e;
    TQvField *f = e.NewEvent(u"weekend days, absolute end"_qs);
    f->SetDescription(u"a\tb"_qs);
    e.Open(f->ID());
    e.W.show();
    QVERIFY(QTest::qWaitForWindowActive(&e.W));
    QPlainTextEdit *description = e.ui()->txtDescription;
    description->setFocus();
    // With the cursor at the end, a Tab taken as text would turn "a", tab, "b" into a longer
    // string, which the last comparison would catch.
    description->moveCursor(QTextCursor::End);
    QTest::keyClick(description, Qt::Key_Tab);
    QVERIFY(!description->hasFocus());
    QWidget *next = QApplication::focusWidget();
    QVERIFY(next && next != description);
    // The key goes to the control that now has the focus, so the way back is tested from wherever
    // Tab led, without fixing the tab order here.
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(description->hasFocus());
    QCOMPARE(description->toPlainText(), u"a\tb"_qs);
  }

  // --- the store actions -------------------------------------------------------------------------

  void saveActions() {
    TEditor e;
    e.Options.optConfirmFieldExpiredDate = false;
    // One editor is used throughout and each step builds on the last, so the order of the actions
    // below is part of the test.
    e.Open(-1);
    Ui::frmEdit *ui = e.ui();
    ui->txtDescription->setPlainText(u"První"_qs);
    // Stored without closing: the dialog now edits the new event.
    ui->actFileSave->trigger();
    const int first = e.W.FieldID();
    QVERIFY(first >= 0);
    QCOMPARE(e.W.windowTitle(), u"Editace události"_qs);
    QCOMPARE(ui->txtID->value(), first);
    // A new event shows "-" here; once stored, the box must have been refreshed with a real time.
    QVERIFY(ui->txtLastUpdate->text() != u"-"_qs);

    // Reloading drops what was typed.
    ui->txtDescription->setPlainText(u"Rozepsané"_qs);
    ui->actFileReload->trigger();
    QCOMPARE(ui->txtDescription->toPlainText(), u"První"_qs);

    // Stored as new without closing: the copy is edited from now on.
    ui->txtDescription->setPlainText(u"Druhá"_qs);
    ui->actFileSaveAsNew->trigger();
    const int second = e.W.FieldID();
    QVERIFY(second != first);
    // The first event must keep its text, which shows that the copy did not also write back into
    // the event it came from.
    QCOMPARE(e.Fields()->FindByID(first)->Description(), u"První"_qs);
    QCOMPARE(e.Fields()->FindByID(second)->Description(), u"Druhá"_qs);

    // Stored and a fresh new event offered.
    ui->txtDescription->setPlainText(u"Druhá upravená"_qs);
    ui->actFileSaveAndNew->trigger();
    QCOMPARE(e.Fields()->FindByID(second)->Description(), u"Druhá upravená"_qs);
    // The change went into the second event before the dialog returned to new mode. The fresh
    // event exists just in the boxes, so the count stays 2.
    QCOMPARE(e.W.FieldID(), -1);
    QCOMPARE(e.W.windowTitle(), u"Přidání nové události"_qs);
    QVERIFY(ui->txtDescription->toPlainText().isEmpty());
    QCOMPARE(e.Fields()->Count(), 2);

    ui->actFileCancel->trigger();
    QCOMPARE(e.W.result(), int(QDialog::Rejected));
    QCOMPARE(e.Fields()->Count(), 2);
  }

  // A project without a database has nowhere to keep an event: nothing can be stored.
  void noDatabaseNoStore() {
    TEditor e;
    // Removes the two databases added by TEditor before the dialog is opened, so the database list
    // is empty and its index is -1.
    e.Files.Clear();
    e.Files.SetFileName(u"/data/p.klp"_qs);
    e.Open(-1);
    QCOMPARE(e.ui()->txtFile->currentIndex(), -1);
    QVERIFY(!e.ui()->actFileOK->isEnabled());
    QVERIFY(!e.ui()->actFileSaveAsNewClose->isEnabled());
    // As with a read-only database, the store itself must refuse, not just the disabled actions.
    QVERIFY(!e.W.Post());
    QCOMPARE(e.Fields()->Count(), 0);
  }
};

// Supplies main() with the application object the widgets need. The class has Q_OBJECT in a source
// file, so the generated moc code is included after its definition; without it the program would
// not link.
QTEST_MAIN(tst_frmEdit)
#include "tst_frmEdit.moc"

/*
 * Exercises the main window's event commands through its actions, buttons, keys and mouse: add,
 * edit, duplicate, postpone, delete and done. Each test builds a fresh TMain, fills it with events
 * as needed, and installs its answers before starting the command, so that they are ready when the
 * editor or a message box appears. Afterwards it compares what the command left behind: the rows,
 * the file on disk, the boxes recorded, or the lock count, which has to be back at zero once a
 * command is over.
 */
#include "Errors.h"
#include "MainWindowTestKit.h"
#include "u_frmEdit.h"
#include "ui_frmEdit.h"
#include "ui_frmFieldDetails.h"

#include <QtTest>

namespace {

// Must match the box character for character, blank line included: listKeys also uses it to tell
// the delete question from the done question.
const QString DeleteQuestion =
    u"Vybraná událost bude smazána.\n\nPoznámka: Tímto událost smažete úplně, chcete-li ji "
    u"pouze zpracovat jako hotovou, použijte tlačítko Hotovo."_qs;

const QString PostponeRefused =
    u"Připomenutí nelze posunout, neboť by vyšlo mimo rozsah kalendáře (roky 1 až 9999)."_qs;

// The main window over a project of one database, its boxes answered No unless scripted, and a
// driver for the editor.
struct TMain : MainWindowKit {
  TMain() : MainWindowKit({.BoxAnswer = Platform::TMsgResult::No, .OpenProject = true}) {}

  // Callbacks handed to Then() run against the open editor, and each one here ends by closing it,
  // through OK, Storno or reject(), so that the command can go on.
  ModalAnswerer<TfrmEdit> Editors;

  // Events saved and shown, the one described selected.
  void ShowAndSelect(const QString &description) {
    // The order matters: the events are saved, the list is refreshed, and only then is there a row
    // for Select to find by its description. Tests that later compare the file or AnyChanged()
    // rely on this save as their starting point.
    W.Post(true);
    W.Refresh();
    Select(description);
  }
};

// "Porada" shown and selected, with delete and done asking first: whatever a key of the list
// starts shows a box or the editor before anything changes.
struct TMainForKeys : TMain {
  TMainForKeys() {
    // With both questions on and No as the default answer, Delete and Shift+Enter stop at their
    // question, which is why listKeys still finds the event on disk.
    W.Options().optConfirmFieldDelete = true;
    W.Options().optConfirmFieldDone = true;
    AddEvent(T0 + 1, u"Porada"_qs);
    ShowAndSelect(u"Porada"_qs);
  }
};

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies a table. The class has no data members, so the tests pass nothing to one another
// through it.
class tst_FieldCommands : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { QuietOffscreenWarnings(); }

  // --- the editor commands -----------------------------------------------------------------------

  void newEventIsStoredAndWritten() {
    TMain m;
    m.W.Refresh();
    QVERIFY(m.ui()->actFieldAdd->isEnabled());
    // Stays at -1 if the callback never runs, so the check for a positive count fails in that case
    // as well.
    int lockWhileShown = -1;
    m.Editors.Then([&](TfrmEdit *d) {
      lockWhileShown = m.W.LockCount();
      QCOMPARE(d->windowTitle(), u"Přidání nové události"_qs);
      // A new event has no ID yet, so the editor reports -1; popupEditsItsEvent covers the other
      // case, an editor opened with a stored event's ID.
      QCOMPARE(d->FieldID(), -1);
      d->ui()->txtDescription->setPlainText(u"Koupit mléko"_qs);
      d->ui()->txtTaskDate->setDate(QDate(2030, 10, 12));
      d->ui()->actFileOK->trigger();
    });
    m.ui()->actFieldAdd->trigger();
    QCOMPARE(m.Editors.Shown, 1);
    QVERIFY(lockWhileShown > 0);
    QCOMPARE(m.W.LockCount(), 0);
    QCOMPARE(m.OnDisk(), QStringList{u"Koupit mléko"_qs});
    // The file is compared as soon as the action returns, the list only after Settle(): the write
    // belongs to the command itself, while the row may appear a little later.
    m.Settle();
    QCOMPARE(m.Rows(), QStringList{u"Koupit mléko"_qs});
    QCOMPARE(m.Editors.Unexpected, 0);
  }

  // Duplicate opens under the caption of a new event and on OK leaves the original beside the
  // changed copy, hence two entries on disk; edit replaces the single one. Cancel leaves just
  // "Porada" for both.
  void editAndDuplicate_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("onDisk");
    const QString edit = u"Editace události"_qs;
    const QString add = u"Přidání nové události"_qs;
    QTest::newRow("edit, OK") << u"actFieldEdit"_qs << true << edit << QStringList{u"Změněno"_qs};
    QTest::newRow("edit, cancel") << u"actFieldEdit"_qs << false << edit
                                  << QStringList{u"Porada"_qs};
    QTest::newRow("duplicate, OK")
        << u"actFieldDuplicate"_qs << true << add << QStringList{u"Porada"_qs, u"Změněno"_qs};
    QTest::newRow("duplicate, cancel")
        << u"actFieldDuplicate"_qs << false << add << QStringList{u"Porada"_qs};
  }
  void editAndDuplicate() {
    QFETCH(QString, action);
    QFETCH(bool, ok);
    QFETCH(QString, caption);
    QFETCH(QStringList, onDisk);
    TMain m;
    m.AddEvent(T0 + 1, u"Porada"_qs);
    m.ShowAndSelect(u"Porada"_qs);
    m.Editors.Then([&](TfrmEdit *d) {
      QCOMPARE(d->windowTitle(), caption);
      // Both open with the selected event's values.
      QCOMPARE(d->ui()->txtDescription->toPlainText(), u"Porada"_qs);
      QVERIFY(m.W.LockCount() > 0);
      d->ui()->txtDescription->setPlainText(u"Změněno"_qs);
      ok ? d->ui()->actFileOK->trigger() : d->ui()->actFileCancel->trigger();
    });
    // findChild returns null for an unknown name, so the names in the table must be the object
    // names of the window's actions.
    m.W.findChild<QAction *>(action)->trigger();
    QCOMPARE(m.Editors.Shown, 1);
    QCOMPARE(m.W.LockCount(), 0);
    QCOMPARE(m.OnDisk(), onDisk);
    // Nothing may be left waiting for a save: OK has already written its change, and cancel has
    // made none.
    QVERIFY(!m.W.Files()->AnyChanged());
  }

  // A value whose time the calendar cannot hold is refused whole: one message names the part,
  // the editor stays open, and after Storno neither the event nor the file has changed.
  void valueOutsideTheCalendarStoresNothing_data() {
    // The object name of the editor page that holds the refused value. The test uses it twice: to
    // choose which controls to fill and to check which page the editor ends up on.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("message");
    // For an event in the year 2030, 5000 years earlier falls before year 1, while 8000 and 9000
    // years later give 10030 and 11030, both past 9999.
    QTest::newRow("warning of 5000 years")
        << u"tsBefore"_qs
        << u"Událost nelze uložit, neboť začátek Upozorňování v předstihu by vyšel mimo rozsah "
           u"kalendáře (roky 1 až 9999)."_qs;
    QTest::newRow("expiry after 8000 years")
        << u"tsAfter"_qs
        << u"Událost nelze uložit, neboť Termín vypršení by vyšel mimo rozsah kalendáře (roky 1 "
           u"až 9999)."_qs;
    QTest::newRow("repeating every 9000 years")
        << u"tsRepetition"_qs
        << u"Událost nelze uložit, neboť příští Opakování by vyšlo mimo rozsah kalendáře (roky 1 "
           u"až 9999)."_qs;
  }
  void valueOutsideTheCalendarStoresNothing() {
    QFETCH(QString, page);
    QFETCH(QString, message);
    TMain m;
    TQvField *f = m.AddEvent(T0 + 1, u"Porada"_qs);
    m.ShowAndSelect(u"Porada"_qs);
    // The raw bytes, the full set of values and the reminder time are all taken before the edit,
    // so even a partial store shows up, not just a changed description.
    const QByteArray onDisk = ReadAll(m.Path(u"db.kld"_qs));
    const TQvFieldValues before = f->Values();
    const TDateTime remind = f->RemindTime();
    bool stayedOpen = false;
    m.Editors.Then([&](TfrmEdit *d) {
      Ui::frmEdit *ui = d->ui();
      ui->txtDescription->setPlainText(u"Změněno"_qs);
      if (page == u"tsBefore"_qs) {
        ui->cbBefore->setChecked(true);
        ui->rbBeforeRelative->setChecked(true);
        ui->txtBeforeRelativeNumber->setValue(5000);
        TfrmEdit::SetPeriodListValue(ui->txtBeforeRelativeType, qvfptYears);
      } else if (page == u"tsAfter"_qs) {
        ui->cbAfter->setChecked(true);
        ui->rbAfterRelative->setChecked(true);
        ui->txtAfterRelativeNumber->setValue(8000);
        TfrmEdit::SetPeriodListValue(ui->txtAfterRelativeType, qvfptYears);
      } else {
        // Only a repetition that goes on has a next occurrence: one ending at a time has none
        // past the calendar's end.
        ui->cbRepetition->setChecked(true);
        ui->rbRepetitionEndPermanent->setChecked(true);
        ui->txtRepetitionPeriodNumber->setValue(9000);
        TfrmEdit::SetPeriodListValue(ui->txtRepetitionPeriodType, qvfptYears);
      }
      // Starting from the first page makes the page found after OK the work of the refusal, not a
      // leftover of filling in the controls.
      ui->pgEdit->setCurrentIndex(0);
      ui->actFileOK->trigger();
      // Read between OK and Storno, since Storno closes the editor and the answer would be lost.
      stayedOpen = d->isVisible();
      QCOMPARE(ui->pgEdit->currentWidget()->objectName(), page);
      ui->actFileCancel->trigger();
    });
    m.ui()->actFieldEdit->trigger();
    QCOMPARE(m.Editors.Shown, 1);
    QVERIFY(stayedOpen);
    QCOMPARE(m.Boxes.Requests.size(), size_t(1));
    QCOMPARE(m.Boxes.Requests.front().Text, message);
    QCOMPARE(m.Boxes.Requests.front().Icon, Platform::TMsgIcon::Error);
    QVERIFY(f->Values() == before);
    QCOMPARE(f->RemindTime(), remind);
    QVERIFY(!m.W.Files()->AnyChanged());
    QCOMPARE(ReadAll(m.Path(u"db.kld"_qs)), onDisk);
    QCOMPARE(m.W.LockCount(), 0);
  }

  // Postponing by a period the calendar cannot hold is refused in the same way, in Czech, while
  // the timers wait: the event and the file stay as they were.
  void postponeBeyondTheCalendarChangesNothing_data() {
    QTest::addColumn<int>("number");
    // Both signs leave the calendar whatever the event's date: 1 + 999 999 is far above 9999, and
    // 9999 - 999 999 is far below 1.
    QTest::newRow("999 999 years") << 999999;
    QTest::newRow("999 999 years back") << -999999;
  }
  void postponeBeyondTheCalendarChangesNothing() {
    QFETCH(int, number);
    TMain m;
    TQvField *f = m.AddEvent(T0 + 1, u"Porada"_qs);
    m.ShowAndSelect(u"Porada"_qs);
    const QByteArray onDisk = ReadAll(m.Path(u"db.kld"_qs));
    const TDateTime remind = f->RemindTime();
    int lockWhileShown = 0;
    m.ui()->txtFieldRemindLaterRelativeNumber->setValue(number);
    TfrmEdit::SetPeriodListValue(m.ui()->txtFieldRemindLaterRelativeType, qvfptYears);
    // Wraps the kit's handler instead of replacing it: the lock count is read while the box is up,
    // then the request is passed on, so m.Boxes still records and answers it. The lambda reads the
    // previous handler by reference, which works because it runs only when a box appears, after
    // the assignment is complete.
    const Platform::MessageBoxHandler scripted =
        Platform::SetMessageBoxHandler([&](const Platform::TMessageRequest &request) {
          lockWhileShown = m.W.LockCount();
          return scripted(request);
        });
    m.ui()->cmdFieldRemindLaterRelative->click();
    // The installed lambda refers to locals of this function, and a failing QCOMPARE returns
    // early, so the previous handler goes back before the first check.
    Platform::SetMessageBoxHandler(scripted);
    QCOMPARE(m.Boxes.Texts(), QStringList{PostponeRefused});
    QCOMPARE(m.Boxes.Count(Platform::TMsgIcon::Error), 1);
    QVERIFY(lockWhileShown > 0);
    QCOMPARE(f->RemindTime(), remind);
    QVERIFY(!m.W.Files()->AnyChanged());
    QCOMPARE(ReadAll(m.Path(u"db.kld"_qs)), onDisk);
    QCOMPARE(m.W.LockCount(), 0);
  }

  // The pop-up's edit button opens the same editor on the pop-up's event.
  void popupEditsItsEvent() {
    TMain m;
    // Times count in days, so 1.0 / 24 is one hour and the event lies an hour before T0. After the
    // refresh a pop-up exists for it and can be looked up by the event's ID.
    TQvField *f = m.AddEvent(T0 - 1.0 / 24, u"Zalít květiny"_qs, QString(), true);
    m.W.Post(true);
    m.W.Refresh();
    TfrmFieldDetails *popup = m.W.FieldDetailsList()->FindByFieldID(f->ID());
    QVERIFY(popup);
    QVERIFY(popup->ui()->cmdEdit->isEnabled());
    m.Editors.Then([&](TfrmEdit *d) {
      QCOMPARE(d->FieldID(), f->ID());
      d->ui()->txtDescription->setPlainText(u"Zalít kaktusy"_qs);
      d->ui()->actFileOK->trigger();
    });
    popup->ui()->cmdEdit->click();
    QCOMPARE(m.Editors.Shown, 1);
    QCOMPARE(m.OnDisk(), QStringList{u"Zalít kaktusy"_qs});
    QCOMPARE(m.W.LockCount(), 0);
  }

  // --- delete and done ---------------------------------------------------------------------------

  void deleteEvent_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("onDisk");
    QTest::newRow("asked, yes") << true << true << QStringList{u"Nákup"_qs};
    QTest::newRow("asked, no") << true << false << QStringList{u"Nákup"_qs, u"Porada"_qs};
    // No is queued here although no box may appear; the event must go all the same, so the queued
    // answer has no say.
    QTest::newRow("not asked") << false << false << QStringList{u"Nákup"_qs};
  }
  void deleteEvent() {
    QFETCH(bool, confirm);
    QFETCH(bool, yes);
    QFETCH(QStringList, onDisk);
    TMain m;
    m.W.Options().optConfirmFieldDelete = confirm;
    m.AddEvent(T0 + 1, u"Nákup"_qs);
    m.AddEvent(T0 + 2, u"Porada"_qs);
    m.ShowAndSelect(u"Porada"_qs);
    m.Boxes.Answer(yes ? Platform::TMsgResult::Yes : Platform::TMsgResult::No);
    m.ui()->actFieldDelete->trigger();
    QCOMPARE(m.Boxes.Requests.size(), size_t(confirm ? 1 : 0));
    if (confirm) {
      QCOMPARE(m.Boxes.Requests.front().Text, DeleteQuestion);
      QCOMPARE(m.Boxes.Requests.front().Buttons, Platform::TMsgButtons::YesNo);
    }
    QCOMPARE(m.W.LockCount(), 0);
    QCOMPARE(m.OnDisk(), onDisk);
    QCOMPARE(m.W.GetFields()->Count(), onDisk.size());
  }

  void markDone_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("daily");
    QTest::addColumn<QStringList>("onDisk");
    QTest::addColumn<TDateTime>("taskTime"); // of the daily event afterwards
    // TDateTime(0) merely fills the column in the one-time rows; the time is compared only when
    // daily is set.
    QTest::newRow("one-time, yes") << true << true << false << QStringList() << TDateTime(0);
    QTest::newRow("one-time, no") << true << false << false << QStringList{u"Úkol"_qs}
                                  << TDateTime(0);
    QTest::newRow("one-time, not asked")
        << false << false << false << QStringList() << TDateTime(0);
    // Done moves a repeating event on by one period instead of removing it: from T0 by one day to
    // T0 + 1, so it stays in the file.
    QTest::newRow("daily moves on")
        << true << true << true << QStringList{u"Úkol"_qs} << TDateTime(T0 + 1);
  }
  void markDone() {
    QFETCH(bool, confirm);
    QFETCH(bool, yes);
    QFETCH(bool, daily);
    QFETCH(QStringList, onDisk);
    QFETCH(TDateTime, taskTime);
    TMain m;
    m.W.Options().optConfirmFieldDone = confirm;
    TQvField *f = m.AddEvent(T0, u"Úkol"_qs);
    if (daily)
      RepeatForEver(f, 1, qvfptDays);
    // Taken before the command runs, because a one-time event is gone afterwards and the daily one
    // is looked up afresh by its ID.
    const int id = f->ID();
    m.ShowAndSelect(u"Úkol"_qs);
    m.Boxes.Answer(yes ? Platform::TMsgResult::Yes : Platform::TMsgResult::No);
    m.ui()->actFieldDone->trigger();
    QCOMPARE(m.Boxes.Requests.size(), size_t(confirm ? 1 : 0));
    // The expected text goes through NormalizeLineBreaks because the box's text is recorded with
    // its line breaks in that form.
    if (confirm)
      QCOMPARE(m.Boxes.Requests.front().Text,
               Platform::NormalizeLineBreaks(TQvField::DoneConfirmText()));
    // An abort is logged only when the question was asked and refused. In the "not asked" row yes
    // is false too, yet the expected count is 0 because confirm is false.
    QCOMPARE(m.Log.CountStartingWith(u"QvField|Done|Aborted by user."_qs), confirm && !yes ? 1 : 0);
    QCOMPARE(m.W.LockCount(), 0);
    QCOMPARE(m.OnDisk(), onDisk);
    if (daily)
      QCOMPARE(m.W.GetFields()->FindByID(id)->TaskTime(), taskTime);
  }

  // A refresh that runs inside the question may delete the event or move the selection; the
  // command acts on the event selected when it started, and only while it still exists.
  void questionOutlivedByItsEvent_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("deletedMeanwhile");
    QTest::addColumn<QStringList>("onDisk");
    // "B" survives in all four rows. A command that looked up the selection only after the answer
    // would remove "B" in the rows where the selection moved.
    QTest::newRow("delete, event gone") << u"actFieldDelete"_qs << true << QStringList{u"B"_qs};
    QTest::newRow("delete, selection moved")
        << u"actFieldDelete"_qs << false << QStringList{u"B"_qs};
    QTest::newRow("done, event gone") << u"actFieldDone"_qs << true << QStringList{u"B"_qs};
    QTest::newRow("done, selection moved") << u"actFieldDone"_qs << false << QStringList{u"B"_qs};
  }
  void questionOutlivedByItsEvent() {
    QFETCH(QString, action);
    QFETCH(bool, deletedMeanwhile);
    QFETCH(QStringList, onDisk);
    TMain m;
    m.W.Options().optConfirmFieldDelete = true;
    m.W.Options().optConfirmFieldDone = true;
    // Only the ID is kept, since the handler may delete this event while the question is open and
    // a pointer to it could not be used then.
    const int a = m.AddEvent(T0 + 1, u"A"_qs)->ID();
    m.AddEvent(T0 + 2, u"B"_qs);
    m.ShowAndSelect(u"A"_qs);
    // Stands in for a refresh during the question: the event goes or the selection moves first,
    // and only then does the command get its Yes. In the "event gone" rows that Yes concerns an
    // event that no longer exists.
    const Platform::MessageBoxHandler scripted =
        Platform::SetMessageBoxHandler([&](const Platform::TMessageRequest &) {
          if (deletedMeanwhile)
            m.W.GetFields()->DeleteID(a);
          m.W.Refresh();
          m.Select(u"B"_qs);
          return Platform::TMsgResult::Yes;
        });
    m.W.findChild<QAction *>(action)->trigger();
    Platform::SetMessageBoxHandler(scripted);
    QCOMPARE(m.W.LockCount(), 0);
    QCOMPARE(m.OnDisk(), onDisk);
  }

  // An error of Done reaches the caller; the lock is lowered and nothing is saved.
  void doneErrorLeavesNoLock() {
    TMain m;
    m.W.Options().optConfirmFieldDone = false;
    TQvField *f = RepeatForEver(m.AddEvent(T0, u"Kolize"_qs), 1, qvfptDays);
    m.ShowAndSelect(u"Kolize"_qs);
    // Together with the daily repetition this gives Done a combination it throws on. It is set
    // after ShowAndSelect has saved, so the change is still pending, and AnyChanged() being true
    // at the end shows that the failed command wrote nothing.
    f->SetRepetitionPeriodItemsActive(true);
    // Called directly rather than through the action, so the exception travels straight to the
    // macro without crossing Qt's signal delivery.
    QVERIFY_THROWS_EXCEPTION(Exception, m.W.actFieldDoneExecute());
    QCOMPARE(m.W.LockCount(), 0);
    QVERIFY(m.W.Files()->AnyChanged());
  }

  // --- keys and the mouse on the list ------------------------------------------------------------

  void listKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("shift");
    // Holds the caption of the editor expected, or "delete" or "done" for the two questions; an
    // empty string means the key must do nothing.
    QTest::addColumn<QString>("opens");
    const QString add = u"Přidání nové události"_qs;
    const QString edit = u"Editace události"_qs;
    const QString del = u"delete"_qs;
    const QString done = u"done"_qs;
    QTest::newRow("Insert adds, a row selected or not")
        << int(Qt::Key_Insert) << Qt::KeyboardModifiers() << add;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << del;
    QTest::newRow("Enter edits") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << edit;
    // Qt marks keypad keys with KeypadModifier, so a list that accepted Enter only without
    // modifiers would miss this one.
    QTest::newRow("keypad Enter edits")
        << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << edit;
    QTest::newRow("Shift+Enter is done")
        << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << done;
    // The modifiers have to match as a whole: Shift is held here too, but with Ctrl added the key
    // no longer means done.
    QTest::newRow("Ctrl+Shift+Enter")
        << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
        << QString();
    QTest::newRow("Alt+Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers(Qt::AltModifier)
                                << QString();
    QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << QString();
  }
  void listKeys() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, shift);
    QFETCH(QString, opens);
    TMainForKeys m;
    QString opened;
    m.Editors.Then([&](TfrmEdit *d) {
      opened = d->windowTitle();
      d->reject();
    });
    QTest::keyClick(m.ui()->lwFields, Qt::Key(key), shift);
    // The callback has filled in the caption if an editor opened. A box leaves it empty and is
    // told by its text: the delete question gives "delete", and other text counts as "done".
    if (!m.Boxes.Requests.empty())
      opened = m.Boxes.Requests.front().Text == DeleteQuestion ? u"delete"_qs : u"done"_qs;
    QCOMPARE(opened, opens);
    QCOMPARE(m.OnDisk(), QStringList{u"Porada"_qs});
  }

  // The Enter that confirms a box is pressed there; its release reaches the list afterwards and
  // must not act. Likewise for every key of the list, and for a press the list lost the focus
  // in between.
  void releaseWithoutItsPressDoesNothing_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("shift");
    QTest::addColumn<bool>("focusLostAfterPress");
    QTest::newRow("Insert") << int(Qt::Key_Insert) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << false;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << false;
    QTest::newRow("Enter, focus away and back")
        << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
  }
  void releaseWithoutItsPressDoesNothing() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, shift);
    QFETCH(bool, focusLostAfterPress);
    TMainForKeys m;
    QTreeWidget *list = m.ui()->lwFields;
    // In this case the list does see the press, but the FocusOut must make it forget it, so the
    // release below counts as one without a press. Sending the event directly avoids depending on
    // a real change of focus.
    if (focusLostAfterPress) {
      QTest::keyPress(list, Qt::Key(key), shift);
      QFocusEvent out(QEvent::FocusOut);
      QCoreApplication::sendEvent(list, &out);
    }
    QTest::keyRelease(list, Qt::Key(key), shift);
    // These checks also cover the press of the focus case: a press alone may not open anything
    // either.
    QCOMPARE(m.Editors.Shown, 0);
    QVERIFY(m.Boxes.Requests.empty());
    QCOMPARE(m.Rows(), QStringList{u"Porada"_qs});
  }

  void doubleClick_data() {
    QTest::addColumn<bool>("onRow");
    QTest::addColumn<QString>("caption");
    QTest::newRow("on a row") << true << u"Editace události"_qs;
    QTest::newRow("below the rows") << false << u"Přidání nové události"_qs;
  }
  void doubleClick() {
    QFETCH(bool, onRow);
    QFETCH(QString, caption);
    TMain m;
    m.AddEvent(T0 + 1, u"Porada"_qs);
    m.ShowAndSelect(u"Porada"_qs);
    QTreeWidget *list = m.ui()->lwFields;
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    // The second point lies three row heights below the only row: with a row 20 pixels high whose
    // bottom is at 19, y is 19 + 60 = 79. It keeps the row's x, so only the height differs.
    const QPoint at =
        onRow ? row.center() : QPoint(row.center().x(), row.bottom() + 3 * row.height());
    QString opened;
    m.Editors.Then([&](TfrmEdit *d) {
      opened = d->windowTitle();
      d->reject();
    });
    // visualItemRect gives viewport coordinates, so the click has to go to the viewport and not to
    // the tree widget itself.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    // Polls while events are processed, so the editor may also open after the double click has
    // been delivered.
    QTRY_COMPARE(opened, caption);
  }
};

QTEST_MAIN(tst_FieldCommands)
#include "tst_FieldCommands.moc"

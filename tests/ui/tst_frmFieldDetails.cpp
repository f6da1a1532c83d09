/*
 * Checks the reminder pop-ups of a calendar-like project from the outside: which events get a
 * pop-up, what it shows, and what its buttons do to the event behind it. A test builds an
 * environment with an in-memory project, a stopped clock and a pop-up list, adds events, and runs
 * a pass that lets the list open or release pop-ups. It then presses buttons by calling their
 * handlers or sending keys, and runs another pass to see what the list makes of the changed event.
 * Counters fed by the list's callbacks record saves, refresh requests and timer locks, while a
 * replaced message box handler answers questions without a user. Freed pop-ups leave the list only
 * once deferred deletions are processed, so tests that look between the two steps call the refresh
 * on its own.
 */
#include "DesktopKeys.h"
#include "Errors.h"
#include "FormTestKit.h"
#include "MessageBox.h"
#include "TestClock.h"
#include "u_Field.h"
#include "u_Files.h"
#include "u_Log.h"
#include "u_Options.h"
#include "u_PeriodLists.h"
#include "u_frmFieldDetails.h"
#include "ui_frmFieldDetails.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>
#include <memory>

namespace {

// Times are counted in days, so T0 + 1 is 12.10.2030 10:00:00 and T0 - 1 is the same hour on
// 10.10.2030. Expected texts further down spell these dates out, so changing T0 means changing
// them too.
const TDateTime T0 = DateTime::EncodeDateTime(2030, 10, 11, 10, 0, 0, 0);

// A day has 86400 seconds, hence Seconds(3600) is 1/24 of a day. The divisor must stay a
// floating-point number: an integer division would turn any time shorter than a day into 0.
// Negative counts give moments in the past.
TDateTime Seconds(int n) {
  return n / 86400.0;
}

// Qt carries out deleteLater() from the event loop, which does not run between two statements of a
// test. Sending the DeferredDelete events by hand, to all receivers, frees the released pop-ups at
// a known point.
void ProcessReleases() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A project in memory, the pop-up list wired to counters as the main window wires it, and a
// clock standing still at T0.
struct TEnv {
  // Members are destroyed in reverse order, so the list goes before the options, the project and
  // the clock it works with. Keep List below those three.
  TestClock Clock{T0};
  TQvFiles Files;
  TMainOptions Options;
  TfrmFieldDetailsList List{nullptr};
  int RefreshRequests = 0;
  int Posts = 0;
  // Net depth of the timer lock: raised by a call with true, lowered by one with false. It must be
  // back at 0 after an action, also when the action throws.
  int LockLevel = 0;
  // Holds the calls in order, because a level of 0 alone cannot tell a balanced pair from no call
  // at all.
  QList<bool> LockCalls;
  QList<Platform::TMessageRequest> Boxes;
  // Runs while the message box would be open, so a test can replace it with code that changes the
  // project or reads the lock level in the middle of a button's handler.
  std::function<Platform::TMsgResult()> Answer = [] { return Platform::TMsgResult::Yes; };
  Platform::MessageBoxHandler PreviousHandler;

  // The callbacks capture this, so an environment must stay where it was built and not be copied.
  // Confirmation starts switched off so that Done acts without a question, and the 30 minutes set
  // here are what the Enter test later expects from the postpone button.
  TEnv() {
    Options.optConfirmFieldDone = false;
    Options.optRemindTimeRelativeNumber = 30;
    Options.optRemindTimeRelativeType = qvfptMinutes;
    List.SetOptions(&Options);
    List.SetFiles(&Files);
    List.SetOnRefreshRequired([this] { ++RefreshRequests; });
    List.SetOnPost([this] { ++Posts; });
    List.SetOnLockTimers([this](bool LockIt) {
      LockCalls.append(LockIt);
      LockLevel += LockIt ? 1 : -1;
    });
    // The handler belongs to the whole program and not to this object, so the earlier one is kept
    // and put back by the destructor.
    PreviousHandler = Platform::SetMessageBoxHandler([this](const Platform::TMessageRequest &r) {
      Boxes.append(r);
      return Answer();
    });
  }
  // Pop-ups are cleared while the counters still exist, because clearing calls back into them. The
  // message box handler is given back after that, so it does not outlive the object it captures.
  ~TEnv() {
    List.Clear();
    Platform::SetMessageBoxHandler(PreviousHandler);
  }

  // Sets the task time last, and with no reminder of its own the event is then due at that same
  // moment. The project owns the returned field: once Done or DeleteID has removed the event the
  // pointer is dead, which is why tests read the ID beforehand.
  TQvField *AddEvent(TDateTime taskTime, bool autoShow = true,
                     const QString &description = QStringLiteral("Porada")) {
    TQvField *field = Files.Fields()->Add();
    field->SetDescription(description);
    field->SetAutoShowDetails(autoShow);
    field->SetTaskTime(taskTime);
    return field;
  }
  // Refreshes the list and frees what it released, as one scheduler pass and the following
  // return to the event loop do.
  void Pass() {
    List.Refresh();
    ProcessReleases();
  }
  // Gives nullptr for an empty list and also for two or more pop-ups, so checking the result
  // proves that exactly one is there.
  TfrmFieldDetails *Only() { return List.Count() == 1 ? List.Items(0) : nullptr; }
};

} // namespace

class tst_frmFieldDetails : public QObject {
  Q_OBJECT

private slots:
  // The program's application object gives every window the desktop's keys.
  void initTestCase() { Platform::InstallDesktopKeys(); }

  // Qt Test calls this after each test function and data row, also after a failed one. The hooks
  // are static and some of them capture a test's local variables by reference, so one left in
  // place would reach into a finished test.
  void cleanup() {
    TfrmFieldDetails::EditFieldHook = nullptr;
    TfrmFieldDetails::StatusHintHook = nullptr;
  }

  // The rows spell out one rule: a pop-up is wanted when "due and automatic show" differs from the
  // user's toggle. Due at 0 seconds with automatic show gives true, and a set toggle turns that
  // into false; one second too early gives false, and the toggle turns that into true.
  void showRule_data() {
    QTest::addColumn<int>("remindInSeconds");
    QTest::addColumn<bool>("autoShow");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<bool>("wanted");
    QTest::newRow("due at the very moment") << 0 << true << false << true;
    QTest::newRow("due long ago") << -3600 << true << false << true;
    QTest::newRow("a second before it is due") << 1 << true << false << false;
    QTest::newRow("due without automatic show") << 0 << false << false << false;
    QTest::newRow("due without automatic show, ticked") << 0 << false << true << true;
    QTest::newRow("not due, ticked") << 1 << true << true << true;
    QTest::newRow("due, closed by the user") << 0 << true << true << false;
  }
  // Asks the rule directly first, then lets a pass act on it, so a failure tells whether the rule
  // or the list is wrong.
  void showRule() {
    QFETCH(int, remindInSeconds);
    QFETCH(bool, autoShow);
    QFETCH(bool, toggle);
    QFETCH(bool, wanted);
    TEnv env;
    TQvField *field = env.AddEvent(T0 + Seconds(remindInSeconds), autoShow);
    field->SetUserChangeDetailsVisibility(toggle);
    QCOMPARE(TfrmFieldDetails::WantsDetails(field), wanted);
    env.Pass();
    QCOMPARE(env.List.Count(), wanted ? 1 : 0);
    if (wanted) {
      QVERIFY(env.Only()->isVisible());
      QCOMPARE(env.Only()->FieldID(), field->ID());
    }
    // A pass only reads the toggle. If it changed it, the next pass would reach the opposite
    // decision and the pop-up would blink open and shut.
    QCOMPARE(field->UserChangeDetailsVisibility(), toggle);
  }

  void repetitionText_data() {
    QTest::addColumn<bool>("repeating");
    QTest::addColumn<int>("endType");
    QTest::addColumn<int>("endCount");
    QTest::addColumn<bool>("colliding");
    QTest::addColumn<QString>("text");
    QTest::newRow("one-time") << false << int(qvfretPermanent) << 0 << false
                              << u"Tato událost je jednorázová."_qs;
    // An end by count with 0 left means that no further occurrence follows, so the text calls this
    // one the last.
    QTest::newRow("last occurrence")
        << true << int(qvfretCount) << 0 << false
        << u"Tato událost je opakovaná. Jedná se o poslední opakování."_qs;
    // One day after the task time of 11.10.2030 10:00:00, as the test sets a period of one day.
    QTest::newRow("next occurrence")
        << true << int(qvfretPermanent) << 0 << false
        << u"Tato událost je opakovaná. Příště nastane 12.10.2030 10:00:00."_qs;
    // The list of days is switched on but left empty, so no next date can be worked out and the
    // sentence about it is left off.
    QTest::newRow("interval and days collide")
        << true << int(qvfretPermanent) << 0 << true << u"Tato událost je opakovaná."_qs;
    // The pop-up is refreshed with every refresh: what the repetition cannot work out is told
    // in the text, never raised.
    QTest::newRow("unknown end type")
        << true << 3 << 0 << false << u"Unknown RepetitionEndType. Please inform the author."_qs;
  }
  void repetitionText() {
    QFETCH(bool, repeating);
    QFETCH(int, endType);
    QFETCH(int, endCount);
    QFETCH(bool, colliding);
    QFETCH(QString, text);
    TEnv env;
    TQvField *field = env.AddEvent(T0 - Seconds(90));
    field->SetRepetitionPeriodNumber(1);
    field->SetRepetitionPeriodType(qvfptDays);
    field->SetRepetitionEndType(static_cast<TQvFieldRepetitionEndType>(endType));
    field->SetRepetitionEndCount(endCount);
    field->SetRepetitionActive(repeating);
    if (colliding) {
      field->SetRepetitionPeriodItemsActive(true);
      field->SetRepetitionPeriodItems({});
    }
    // The time is moved to T0 after the repetition is set up, so the texts have to come from the
    // final state and not from the 90 seconds earlier start. The reminder box is expected to show
    // the moved time as well.
    field->SetTaskTime(T0);
    env.Pass();
    QVERIFY(env.Only());
    QCOMPARE(env.Only()->ui()->lblRepetitionInfo->text(), text);
    QCOMPARE(env.Only()->ui()->txtTaskTime->text(), u"11.10.2030 10:00:00"_qs);
    QCOMPARE(env.Only()->ui()->txtRemindTime->text(), u"11.10.2030 10:00:00"_qs);
  }

  // A refresh comes every minute while the user may be reading a long description or copying
  // from it: what is shown stays where the user left it as long as the event has not changed.
  void refreshKeepsTheUsersPlaceInTheTexts() {
    TEnv env;
    // Sixty lines overflow the description box, which gives the scroll bar a range to work with.
    // The check that its maximum is above 0 guards against a test that would pass without
    // scrolling anything.
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
      lines << u"Řádek %1 popisu události"_qs.arg(i);
    TQvField *field = env.AddEvent(T0, true, lines.join(u"\r\n"_qs));
    env.Pass();
    TfrmFieldDetails *popup = env.Only();
    QVERIFY(popup);
    QPlainTextEdit *description = popup->ui()->txtDescription;
    QTextCursor cursor = description->textCursor();
    // Selects 15 characters, from position 10 to 25. The first line has 23 characters, so the
    // selection runs over the line break and takes in the first letter of the second line.
    cursor.setPosition(10);
    cursor.setPosition(25, QTextCursor::KeepAnchor);
    description->setTextCursor(cursor);
    const QString selected = description->textCursor().selectedText();
    QScrollBar *scroll = description->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    // Scrolled after the selection is made, since moving the text cursor can itself scroll the
    // box. The value is read back and compared with itself later, so rounding in the halving does
    // not matter.
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    // The first ten characters of "11.10.2030 10:00:00" are the date.
    popup->ui()->txtTaskTime->setSelection(0, 10);
    env.Pass();
    QCOMPARE(scroll->value(), scrolled);
    QCOMPARE(description->textCursor().selectedText(), selected);
    QCOMPARE(popup->ui()->txtTaskTime->selectedText(), u"11.10.2030"_qs);
    // A changed event is shown as it is now.
    field->SetDescription(u"Porada"_qs);
    // A day earlier is still due, so the same pop-up stays open and has to take over the new
    // texts.
    field->SetTaskTime(T0 - 1);
    env.Pass();
    QCOMPARE(description->toPlainText(), u"Porada"_qs);
    QCOMPARE(popup->ui()->txtTaskTime->text(), u"10.10.2030 10:00:00"_qs);
  }

  // Each CR LF pair becomes a single space in the title, not two. The text box keeps the lines,
  // and Qt hands them back separated by a bare line feed.
  void captionShowsTheDescriptionOnOneLine() {
    TEnv env;
    env.AddEvent(T0, true, u"Zavolat\r\npanu Nováčkovi\r\nkvůli smlouvě"_qs);
    env.Pass();
    QVERIFY(env.Only());
    QCOMPARE(env.Only()->windowTitle(), u"Zavolat panu Nováčkovi kvůli smlouvě"_qs);
    QCOMPARE(env.Only()->ui()->txtDescription->toPlainText(),
             u"Zavolat\npanu Nováčkovi\nkvůli smlouvě"_qs);
  }

  // Done removes an event that does not repeat. The handler leaves its own pop-up alone: the list
  // drops it in the next pass, when the event can no longer be found.
  void doneDeletesAOneTimeEvent() {
    TEnv env;
    TQvField *field = env.AddEvent(T0);
    const int id = field->ID();
    env.Pass();
    QVERIFY(env.Only());
    env.Only()->cmdDoneClick();
    QVERIFY(!env.Files.Fields()->FindByID(id));
    QCOMPARE(env.LockCalls, (QList<bool>{true, false}));
    QCOMPARE(env.Posts, 1);
    QVERIFY(env.Boxes.isEmpty());
    // The pop-up stays until the next pass finds its event gone.
    QCOMPARE(env.List.Count(), 1);
    env.Pass();
    QCOMPARE(env.List.Count(), 0);
  }

  // Done moves the event by one period, not to the next date in the future. From T0 the new time
  // is T0 + 1, which is not due, and the pop-up closes; from T0 - 3 it is T0 - 2, still due, and
  // the pop-up stays for the next missed occurrence.
  void doneMovesARepeatingEvent_data() {
    QTest::addColumn<int>("taskInDays");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("next occurrence in the future") << 0 << false;
    QTest::newRow("occurrences missed") << -3 << true;
  }
  void doneMovesARepeatingEvent() {
    QFETCH(int, taskInDays);
    QFETCH(bool, staysOpen);
    TEnv env;
    TQvField *field = env.AddEvent(T0 + taskInDays);
    field->SetRepetitionPeriodNumber(1);
    field->SetRepetitionPeriodType(qvfptDays);
    field->SetRepetitionEndType(qvfretPermanent);
    field->SetRepetitionActive(true);
    env.Pass();
    QVERIFY(env.Only());
    env.Only()->cmdDoneClick();
    QCOMPARE(field->TaskTime(), T0 + taskInDays + 1);
    QCOMPARE(env.Posts, 1);
    env.Pass();
    QCOMPARE(env.List.Count(), staysOpen ? 1 : 0);
    // The toggle has to stay off: if Done set it, the moved event would show its pop-up while not
    // yet due.
    QVERIFY(!field->UserChangeDetailsVisibility());
  }

  void confirmationAnswered_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  // Runs the same click with either answer. On No the event must survive with its time unchanged,
  // and the log must hold the line about the abort.
  void confirmationAnswered() {
    QFETCH(bool, yes);
    TEnv env;
    env.Options.optConfirmFieldDone = true;
    env.Answer = [yes] { return yes ? Platform::TMsgResult::Yes : Platform::TMsgResult::No; };
    QStringList log;
    SetLogSink([&log](const QString &module, const QString &location, const QString &text) {
      log << module + u'/' + location + u'/' + text;
    });
    TQvField *field = env.AddEvent(T0);
    const int id = field->ID();
    env.Pass();
    env.Only()->cmdDoneClick();
    // Taken out before the comparisons, because a failing QCOMPARE returns from the function at
    // once and would leave a sink that refers to the destroyed log list.
    SetLogSink(nullptr);
    QCOMPARE(env.Boxes.size(), 1);
    QCOMPARE(env.Boxes[0].Text, Platform::NormalizeLineBreaks(TQvField::DoneConfirmText()));
    QCOMPARE(env.Boxes[0].Icon, Platform::TMsgIcon::Question);
    QCOMPARE(env.Boxes[0].Buttons, Platform::TMsgButtons::YesNo);
    QCOMPARE(env.Files.Fields()->FindByID(id) == nullptr, yes);
    QCOMPARE(log.contains(u"QvField/Done/Aborted by user."_qs), !yes);
    // Nothing changed on No, yet the save is asked for all the same; it writes nothing.
    QCOMPARE(env.Posts, 1);
    QCOMPARE(env.LockCalls, (QList<bool>{true, false}));
    // Only after No may the field be touched; after Yes it has been deleted and the pointer is
    // dead.
    if (!yes)
      QCOMPARE(field->TaskTime(), T0);
  }

  // A refresh inside the question may delete the event and free the pop-up itself.
  void eventDeletedWhileTheConfirmationIsOpen_data() {
    QTest::addColumn<bool>("popupFreed");
    QTest::newRow("event deleted") << false;
    QTest::newRow("event deleted and pop-up freed") << true;
  }
  void eventDeletedWhileTheConfirmationIsOpen() {
    QFETCH(bool, popupFreed);
    TEnv env;
    env.Options.optConfirmFieldDone = true;
    TQvField *field = env.AddEvent(T0);
    const int id = field->ID();
    // A bystander that repeats daily and is not due. Should Done act on whatever event it finds
    // once its own is gone, this one would move from T0 + 1 to T0 + 2, or the project would not be
    // left with exactly one event.
    TQvField *other = env.AddEvent(T0 + 1);
    other->SetRepetitionPeriodNumber(1);
    other->SetRepetitionPeriodType(qvfptDays);
    other->SetRepetitionEndType(qvfretPermanent);
    other->SetRepetitionActive(true);
    env.Pass();
    QPointer<TfrmFieldDetails> popup = env.Only();
    QVERIFY(popup);
    // Runs inside cmdDoneClick. In the second row the pass also destroys the pop-up whose handler
    // is still on the stack, so after the question that handler must not rely on its own members.
    env.Answer = [&] {
      env.Files.Fields()->DeleteID(id);
      if (popupFreed)
        env.Pass();
      return Platform::TMsgResult::Yes;
    };
    popup->cmdDoneClick();
    // QPointer turns null when its object is destroyed, which proves that the second row really
    // freed the pop-up. Lock and save must come out the same in both rows.
    QCOMPARE(popup.isNull(), popupFreed);
    QCOMPARE(env.Files.Fields()->Count(), 1);
    QCOMPARE(other->TaskTime(), T0 + 1);
    QCOMPARE(env.LockCalls, (QList<bool>{true, false}));
    QCOMPARE(env.Posts, 1);
  }

  // An active list of days with nothing in it gives Done no next date, so it throws. The pop-up
  // itself opens without trouble for such an event; the failure shows only when the button needs
  // the date.
  void doneThatFailsLowersTheLockAndPostsNothing() {
    TEnv env;
    TQvField *field = env.AddEvent(T0);
    field->SetRepetitionPeriodNumber(1);
    field->SetRepetitionPeriodType(qvfptDays);
    field->SetRepetitionEndType(qvfretPermanent);
    field->SetRepetitionPeriodItemsActive(true);
    field->SetRepetitionPeriodItems({});
    field->SetRepetitionActive(true);
    env.Pass();
    QVERIFY_THROWS_EXCEPTION(Exception, env.Only()->cmdDoneClick());
    // The lock is lowered on the way out of the exception too; otherwise the timers would stay
    // stopped after one failed click.
    QCOMPARE(env.LockLevel, 0);
    QCOMPARE(env.Posts, 0);
    QVERIFY(env.Files.Fields()->FindByID(field->ID()));
  }

  // Whether an event is due goes by its reminder, not by its task time: with the reminder an hour
  // ahead the pop-up closes although the task was a day ago. A minute in the past is still due, so
  // automatic show keeps the pop-up open, while one opened by the tick closes because postponing
  // clears the tick.
  void postponeToAMoment_data() {
    QTest::addColumn<int>("toSeconds");
    QTest::addColumn<bool>("autoShow");
    QTest::addColumn<bool>("staysOpen");
    QTest::newRow("future") << 3600 << true << false;
    QTest::newRow("past, automatic show") << -60 << true << true;
    QTest::newRow("past, ticked by the user") << -60 << false << false;
  }
  void postponeToAMoment() {
    QFETCH(int, toSeconds);
    QFETCH(bool, autoShow);
    QFETCH(bool, staysOpen);
    TEnv env;
    TQvField *field = env.AddEvent(T0 - 1, autoShow);
    // The toggle is set opposite to automatic show so that the due event opens its pop-up in all
    // three rows.
    field->SetUserChangeDetailsVisibility(!autoShow);
    env.Pass();
    QVERIFY(env.Only());
    const QDateTime to = DateTime::ToQDateTime(T0 + Seconds(toSeconds));
    env.Only()->ui()->txtFieldRemindLaterAbsoluteDate->setDate(to.date());
    env.Only()->ui()->txtFieldRemindLaterAbsoluteTime->setTime(to.time());
    env.Only()->cmdFieldRemindLaterAbsoluteClick();
    QCOMPARE(field->RemindTime(), T0 + Seconds(toSeconds));
    QCOMPARE(env.Posts, 1);
    env.Pass();
    QCOMPARE(env.List.Count(), staysOpen ? 1 : 0);
    QVERIFY(!field->UserChangeDetailsVisibility());
  }

  // The postpone boxes take the dates the editor takes, years 1 to 9999, and the reminder comes
  // at the very moment typed, on both sides of 30.12.1899.
  void postponeToAMomentOfAnyYear_data() {
    // 06:00 and 18:00 lie equally far from midnight on either side, so a time of day counted in
    // the wrong direction before the zero day would turn one into the other. The remaining rows
    // take midnight of the zero day itself and both ends of the year range.
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::newRow("29.12.1899 06:00") << QDate(1899, 12, 29) << QTime(6, 0);
    QTest::newRow("29.12.1899 18:00") << QDate(1899, 12, 29) << QTime(18, 0);
    QTest::newRow("30.12.1899 00:00") << QDate(1899, 12, 30) << QTime(0, 0);
    QTest::newRow("01.01.1800 08:00") << QDate(1800, 1, 1) << QTime(8, 0);
    QTest::newRow("01.01.1700 12:00") << QDate(1700, 1, 1) << QTime(12, 0);
    QTest::newRow("01.01.0001 00:30") << QDate(1, 1, 1) << QTime(0, 30);
    QTest::newRow("31.12.9999 23:59:59") << QDate(9999, 12, 31) << QTime(23, 59, 59);
  }
  void postponeToAMomentOfAnyYear() {
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    TEnv env;
    TQvField *field = env.AddEvent(T0 - 1);
    env.Pass();
    QVERIFY(env.Only());
    env.Only()->ui()->txtFieldRemindLaterAbsoluteDate->setDate(date);
    env.Only()->ui()->txtFieldRemindLaterAbsoluteTime->setTime(time);
    env.Only()->cmdFieldRemindLaterAbsoluteClick();
    // Compared as text, thus to the second, so that a tiny rounding difference in the stored
    // number does not fail the test.
    QCOMPARE(DateTime::DateTimeToStr(field->RemindTime()),
             DateTime::DateTimeToStr(DateTime::EncodeDateTime(date.year(), date.month(), date.day(),
                                                              time.hour(), time.minute(),
                                                              time.second(), 0)));
  }

  // The period counts from the present and not from the old reminder: two hours from T0 give 12:00
  // on 11.10.2030, while two hours from T0 - 1 would give the day before. The options are set
  // before the pass, since the pop-up takes its starting number and unit from them.
  void postponeByAPeriod() {
    TEnv env;
    env.Options.optRemindTimeRelativeNumber = 2;
    env.Options.optRemindTimeRelativeType = qvfptHours;
    TQvField *field = env.AddEvent(T0 - 1);
    env.Pass();
    auto *ui = env.Only()->ui();
    QCOMPARE(ui->txtFieldRemindLaterRelativeNumber->value(), 2);
    QCOMPARE(PeriodLists::GetPeriodListValue(ui->txtFieldRemindLaterRelativeType), qvfptHours);
    env.Only()->cmdFieldRemindLaterRelativeClick();
    QCOMPARE(field->RemindTime(), DateTime::EncodeDateTime(2030, 10, 11, 12, 0, 0, 0));
    QCOMPARE(env.Posts, 1);
    env.Pass();
    QCOMPARE(env.List.Count(), 0);
  }

  // A period the calendar cannot hold is refused in Czech while the timers wait; the reminder
  // stays and nothing is posted.
  void postponeBeyondTheCalendarChangesNothing_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("999 999 years") << 999999;
    QTest::newRow("999 999 years back") << -999999;
  }
  // Both directions leave the range, as 2030 plus 999999 lies far above year 9999 and 2030 minus
  // 999999 far below year 1.
  void postponeBeyondTheCalendarChangesNothing() {
    QFETCH(int, number);
    TEnv env;
    TQvField *field = env.AddEvent(T0 - 1);
    env.Pass();
    auto *ui = env.Only()->ui();
    ui->txtFieldRemindLaterRelativeNumber->setValue(number);
    PeriodLists::SetPeriodListValue(ui->txtFieldRemindLaterRelativeType, qvfptYears);
    int lockWhileShown = 0;
    // Reads the lock level while the message is up, the one moment that shows the timers are held
    // for as long as the user is reading.
    env.Answer = [&] {
      lockWhileShown = env.LockLevel;
      return Platform::TMsgResult::OK;
    };
    env.Only()->cmdFieldRemindLaterRelativeClick();
    QCOMPARE(env.Boxes.size(), 1);
    QCOMPARE(
        env.Boxes[0].Text,
        u"Připomenutí nelze posunout, neboť by vyšlo mimo rozsah kalendáře (roky 1 až 9999)."_qs);
    QCOMPARE(env.Boxes[0].Icon, Platform::TMsgIcon::Error);
    QCOMPARE(lockWhileShown, 1);
    QCOMPARE(env.LockLevel, 0);
    QCOMPARE(field->RemindTime(), T0 - 1);
    QCOMPARE(env.Posts, 0);
    env.Pass();
    QVERIFY(env.Only() && env.Only()->isVisible());
  }

  // The events are added in the order 30, 10, 20 seconds, so neither the order of adding nor the
  // IDs can produce the expected sequence by accident.
  void eventsFallingDueOpenInTaskTimeOrder() {
    TEnv env;
    TQvField *third = env.AddEvent(T0 + Seconds(30));
    TQvField *first = env.AddEvent(T0 + Seconds(10));
    TQvField *second = env.AddEvent(T0 + Seconds(20));
    TQvField *later = env.AddEvent(T0 + 1);
    env.Pass();
    QCOMPARE(env.List.Count(), 0);
    // All three fall due in one step, the last of them exactly at the new time, and a single pass
    // has to sort them.
    env.Clock.Set(T0 + Seconds(30));
    env.Pass();
    QCOMPARE(env.List.Count(), 3);
    const QList<TQvField *> order{first, second, third};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(env.List.Items(i)->objectName(), u"frmFieldDetails%1"_qs.arg(i));
      QCOMPARE(env.List.Items(i)->FieldID(), order[i]->ID());
      QVERIFY(env.List.Items(i)->isVisible());
    }
    // The numbering keeps counting after pop-ups have gone.
    for (int i = 0; i < 3; ++i)
      env.List.Items(i)->cmdHideClick();
    // Hiding releases a pop-up by deferred deletion, so positions 0 to 2 stayed valid throughout
    // the loop above. The three events are still due here, but their toggles are now set, which
    // leaves the fourth as the sole pop-up.
    env.Clock.Set(T0 + 1);
    env.Pass();
    QVERIFY(env.Only());
    QCOMPARE(env.Only()->objectName(), u"frmFieldDetails3"_qs);
    QCOMPARE(env.Only()->FieldID(), later->ID());
  }

  void closingFlipsTheToggle_data() {
    QTest::addColumn<bool>("due");
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("due event, close button") << true << false;
    QTest::newRow("due event, close box") << true << true;
    QTest::newRow("ticked event, close button") << false << false;
  }
  // The toggle starts as the opposite of due, which opens the pop-up in every row, and closing
  // flips it to the value of due. For a due event it then means "closed by the user", for one not
  // yet due "no longer ticked".
  void closingFlipsTheToggle() {
    QFETCH(bool, due);
    QFETCH(bool, byCloseBox);
    TEnv env;
    TQvField *field = env.AddEvent(due ? T0 : T0 + 1);
    field->SetUserChangeDetailsVisibility(!due);
    env.Pass();
    QPointer<TfrmFieldDetails> popup = env.Only();
    QVERIFY(popup);
    // Opening may already have asked for a refresh, so counting starts here.
    env.RefreshRequests = 0;
    if (byCloseBox)
      popup->close();
    else
      popup->cmdHideClick();
    QCOMPARE(field->UserChangeDetailsVisibility(), due);
    QVERIFY(!popup->isVisible());
    QVERIFY(env.RefreshRequests >= 1);
    ProcessReleases();
    // The close box only hides; the next pass releases the pop-up.
    QCOMPARE(popup.isNull(), !byCloseBox);
    env.Pass();
    QVERIFY(popup.isNull());
    QCOMPARE(env.List.Count(), 0);
    QCOMPARE(field->UserChangeDetailsVisibility(), due);
  }

  void eventDeletedElsewhereClosesThePopup() {
    TEnv env;
    TQvField *field = env.AddEvent(T0);
    // Not due for another second and open only because it is ticked. Its pop-up and its tick must
    // both survive the removal of the other event.
    TQvField *other = env.AddEvent(T0 + Seconds(1));
    other->SetUserChangeDetailsVisibility(true);
    env.Pass();
    QCOMPARE(env.List.Count(), 2);
    // Looked up while the event still exists. The pop-up outlives the event until the next pass,
    // which is the gap in which its buttons are pressed here.
    TfrmFieldDetails *popup = env.List.FindByFieldID(field->ID());
    env.Files.Fields()->DeleteID(field->ID());
    // Every button does nothing once the event is gone.
    popup->cmdDoneClick();
    popup->cmdFieldRemindLaterRelativeClick();
    popup->cmdFieldRemindLaterAbsoluteClick();
    QCOMPARE(env.Posts, 0);
    QVERIFY(env.LockCalls.isEmpty());
    env.Pass();
    QCOMPARE(env.List.Count(), 1);
    QCOMPARE(env.List.Items(0)->FieldID(), other->ID());
    QVERIFY(other->UserChangeDetailsVisibility());
  }

  void closingTheProjectClosesEveryPopup() {
    TEnv env;
    TQvField *field = env.AddEvent(T0);
    env.Pass();
    QVERIFY(env.Only());
    TQvFiles another;
    // The open pop-up is handed the new project at once, before any pass. That project is empty,
    // so the next pass does not find the event and closes the pop-up.
    env.List.SetFiles(&another);
    QCOMPARE(env.Only()->Files(), &another);
    env.Pass();
    QCOMPARE(env.List.Count(), 0);
    // Closing by the list is not closing by the user: the event keeps its toggle, which would
    // otherwise hide a due reminder.
    QVERIFY(!field->UserChangeDetailsVisibility());
  }

  // Between release and destruction the pop-up still counts as the event's own. The refresh in
  // that gap therefore opens no second one for the same due event, and the count stays at 1.
  void releasedPopupIsStillFound() {
    TEnv env;
    TQvField *field = env.AddEvent(T0);
    env.Pass();
    QPointer<TfrmFieldDetails> popup = env.Only();
    env.List.DeleteByFieldID(field->ID());
    QCOMPARE(env.List.FindByFieldID(field->ID()), popup.data());
    env.List.Refresh();
    QCOMPARE(env.List.Count(), 1);
    ProcessReleases();
    QVERIFY(popup.isNull());
    QCOMPARE(env.List.Count(), 0);
    QVERIFY(!env.List.FindByFieldID(field->ID()));
  }

  // Unlike a release, clearing destroys the pop-ups without waiting for the event loop. Each of
  // the two asks for a refresh as it goes.
  void clearFreesAtOnce() {
    TEnv env;
    env.AddEvent(T0);
    env.AddEvent(T0);
    env.Pass();
    QCOMPARE(env.List.Count(), 2);
    env.RefreshRequests = 0;
    env.List.Clear();
    QCOMPARE(env.List.Count(), 0);
    QCOMPARE(env.RefreshRequests, 2);
  }

  void editGoesThroughTheInstalledEditor() {
    TEnv env;
    TQvField *field = env.AddEvent(T0);
    env.Pass();
    QVERIFY(!env.Only()->ui()->cmdEdit->isEnabled());
    // Clears the pop-up made without an editor, so that the next pass builds a new one with the
    // hook already installed and its edit button enabled.
    env.List.Clear();
    TQvFiles *editedFiles = nullptr;
    int editedID = -1;
    int lockInside = 0;
    TfrmFieldDetails::EditFieldHook = [&](TQvFiles *Files, int FieldID) {
      editedFiles = Files;
      editedID = FieldID;
      lockInside = env.LockLevel;
    };
    env.Pass();
    QVERIFY(env.Only()->ui()->cmdEdit->isEnabled());
    env.Only()->cmdEditClick();
    QCOMPARE(editedFiles, &env.Files);
    QCOMPARE(editedID, field->ID());
    // The editor runs with the timers locked, and the save is asked for once it has returned.
    QCOMPARE(lockInside, 1);
    QCOMPARE(env.LockLevel, 0);
    QCOMPARE(env.Posts, 1);

    // A failing editor must still lower the lock, and the exception goes on to the caller. The
    // number of saves stays at 1, left from the successful edit.
    TfrmFieldDetails::EditFieldHook = [](TQvFiles *, int) { throw Exception(u"editor"_qs); };
    QVERIFY_THROWS_EXCEPTION(Exception, env.Only()->cmdEditClick());
    QCOMPARE(env.LockLevel, 0);
    QCOMPARE(env.Posts, 1);
  }

  // Entering a button sends its status tip and leaving it sends an empty text, which clears the
  // line. The events are sent directly, so the test does not depend on where the mouse is.
  void hintsReachTheStatusLine() {
    TEnv env;
    env.AddEvent(T0);
    env.Pass();
    QStringList hints;
    TfrmFieldDetails::StatusHintHook = [&hints](const QString &hint) { hints << hint; };
    QWidget *button = env.Only()->ui()->cmdHide;
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(button, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    QCOMPARE(hints, (QStringList{button->statusTip(), QString()}));
  }

  void windowOptionsApplyAtCreation_data() {
    QTest::addColumn<bool>("onTaskBar");
    QTest::addColumn<bool>("onTop");
    QTest::newRow("own window") << true << false;
    QTest::newRow("tool window of the main window, on top") << false << true;
  }
  // On the task bar the pop-up is a window without a parent; otherwise it is a tool window owned
  // by the main window. The pop-ups are added by hand, with no project and no pass.
  void windowOptionsApplyAtCreation() {
    QFETCH(bool, onTaskBar);
    QFETCH(bool, onTop);
    QWidget owner;
    TMainOptions options;
    options.optShowFieldDetailsOnTaskBar = onTaskBar;
    options.optShowFieldDetailsOnTheTop = onTop;
    TfrmFieldDetailsList list(&owner);
    list.SetOptions(&options);
    TfrmFieldDetails *popup = list.Add();
    QCOMPARE(popup->parentWidget(), onTaskBar ? nullptr : &owner);
    QCOMPARE(popup->windowType(), onTaskBar ? Qt::Window : Qt::Tool);
    QCOMPARE(popup->ui()->cbShowOnTheTop->isChecked(), onTop);
    QCOMPARE(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    // Qt ends the program when the last window with this attribute closes, so a pop-up must not
    // carry it while the main window is hidden.
    QVERIFY(!popup->testAttribute(Qt::WA_QuitOnClose));
    // An option change affects only pop-ups created afterwards.
    options.optShowFieldDetailsOnTaskBar = !onTaskBar;
    QCOMPARE(popup->windowType(), onTaskBar ? Qt::Window : Qt::Tool);
    QCOMPARE(list.Add()->windowType(), onTaskBar ? Qt::Tool : Qt::Window);
  }

  void doneHasTheFocusAndEscapeCloses() {
    TEnv env;
    TQvField *field = env.AddEvent(T0);
    env.Pass();
    TfrmFieldDetails *popup = env.Only();
    // Keyboard focus is reported for the active window only, so the test waits for activation
    // before asking which button has it.
    QVERIFY(QTest::qWaitForWindowActive(popup));
    QCOMPARE(QApplication::focusWidget(), popup->ui()->cmdDone);
    QTest::keyClick(popup, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), popup->ui()->cmdHide);
    QTest::keyClick(popup->ui()->cmdHide, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QVERIFY(field->UserChangeDetailsVisibility());
  }

  // A reminder that falls due while the user types in another window comes up without taking
  // the keyboard: what is typed, Enter included, still goes to that window and never marks the
  // event done. Once the user activates the pop-up, the done button has the focus. The
  // offscreen platform activates every window it shows, whatever the window asks for: there
  // only the asking is seen; on a desktop (run this test on an X server with a window manager)
  // the keys are followed too.
  void popupLeavesTheKeyboardToTheWindowInUse() {
    TEnv env;
    env.Options.optConfirmFieldDone = true;
    TQvField *field = env.AddEvent(T0);
    const int id = field->ID();
    QLineEdit other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    env.Pass();
    QPointer<TfrmFieldDetails> popup = env.Only();
    QVERIFY(popup && popup->isVisible());
    if (QGuiApplication::platformName() == u"offscreen"_qs) {
      QVERIFY(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    } else {
      // Half a second gives a late activation by the window manager time to show up before the
      // focus is checked.
      QTest::qWait(500);
      QCOMPARE(QApplication::activeWindow(), &other);
      QCOMPARE(QApplication::focusWidget(), &other);
      // The keys go to whichever window has the focus instead of straight to the line edit. Had
      // the pop-up taken it, Enter would press Done and leave a trace in the recorded boxes; as
      // things should be, the line edit gets "ab" and ignores both Enters.
      for (const Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Return, Qt::Key_B})
        QTest::keyClick(QGuiApplication::focusWindow(), key);
      QCOMPARE(other.text(), u"ab"_qs);
      QVERIFY(env.Boxes.isEmpty());
      QCOMPARE(env.Files.Fields()->FindByID(id), field);
      QCOMPARE(env.Posts, 0);
      QVERIFY(popup->isVisible());
    }

    popup->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(popup));
    QCOMPARE(QApplication::focusWidget(), popup->ui()->cmdDone);
  }

  // Enter presses whichever button has the focus, as Space does.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("done") << u"cmdDone"_qs;
    QTest::newRow("close") << u"cmdHide"_qs;
    QTest::newRow("postpone by a period") << u"cmdFieldRemindLaterRelative"_qs;
  }
  void enterPressesTheFocusedButton() {
    QFETCH(QString, button);
    TEnv env;
    TQvField *field = env.AddEvent(T0);
    const int id = field->ID();
    env.Pass();
    QPointer<TfrmFieldDetails> popup = env.Only();
    QVERIFY(QTest::qWaitForWindowActive(popup));
    // The key goes to the window and not to the button, so it takes the same way through the focus
    // as a real key press.
    popup->findChild<QPushButton *>(button)->setFocus();
    QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
    // Done is seen by the missing event and closing by a hidden or already freed pop-up.
    // Postponing uses the environment's 30 minutes, so the reminder lands at 10:30.
    if (button == u"cmdDone")
      QVERIFY(!env.Files.Fields()->FindByID(id));
    else if (button == u"cmdHide")
      QVERIFY(!popup || popup->isHidden());
    else
      QCOMPARE(field->RemindTime(), T0 + Seconds(30 * 60));
  }

  void escapeClosesOnlyTheOpenList_data() {
    QTest::addColumn<QString>("control"); // has the focus
    QTest::addColumn<bool>("list");       // opens its list or calendar first
    QTest::newRow("unit list") << QStringLiteral("txtFieldRemindLaterRelativeType") << true;
    QTest::newRow("date calendar") << QStringLiteral("txtFieldRemindLaterAbsoluteDate") << true;
    QTest::newRow("description") << QStringLiteral("txtDescription") << false;
    QTest::newRow("number box") << QStringLiteral("txtFieldRemindLaterRelativeNumber") << false;
    QTest::newRow("time box") << QStringLiteral("txtFieldRemindLaterAbsoluteTime") << false;
    QTest::newRow("check box") << QStringLiteral("cbShowOnTheTop") << false;
  }
  // Esc in an open list or calendar closes just that and the pop-up stays; Esc with none open
  // hides the pop-up as the hide button does, wherever the focus is.
  void escapeClosesOnlyTheOpenList() {
    QFETCH(QString, control);
    QFETCH(bool, list);
    TEnv env;
    TQvField *field = env.AddEvent(T0);
    env.Pass();
    QPointer<TfrmFieldDetails> popup = env.Only();
    QVERIFY(QTest::qWaitForWindowActive(popup));
    QWidget *box = popup->findChild<QWidget *>(control);
    QVERIFY(box);
    box->setFocus();
    // The first Esc has to be used up by the open list: the pop-up remains visible and the toggle
    // stays off. The second Esc, sent below in all rows, is the one that closes the pop-up and
    // sets the toggle.
    if (list) {
      QWidget *open = OpenPopup(box);
      QVERIFY(open);
      EscapeInPopup(open);
      QVERIFY(!QApplication::activePopupWidget());
      QVERIFY(popup->isVisible());
      QVERIFY(!field->UserChangeDetailsVisibility());
    }
    QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
    QVERIFY(!popup || popup->isHidden());
    QVERIFY(field->UserChangeDetailsVisibility());
  }

  // The keyboard goes from the done button to the ways out, through both postpone rows, then
  // over the read-only texts to the box, and round again.
  void tabOrder() {
    // Without an editor the edit button is disabled and drops out of the tab order, so the hook is
    // needed before the pop-up is created.
    TfrmFieldDetails::EditFieldHook = [](TQvFiles *, int) {};
    TEnv env;
    env.AddEvent(T0);
    env.Pass();
    TfrmFieldDetails *popup = env.Only();
    Ui::frmFieldDetails *ui = popup->ui();
    const QList<QWidget *> expected{ui->cmdDone,
                                    ui->cmdHide,
                                    ui->cmdEdit,
                                    ui->txtFieldRemindLaterAbsoluteDate,
                                    ui->txtFieldRemindLaterAbsoluteTime,
                                    ui->cmdFieldRemindLaterAbsolute,
                                    ui->txtFieldRemindLaterRelativeNumber,
                                    ui->txtFieldRemindLaterRelativeType,
                                    ui->cmdFieldRemindLaterRelative,
                                    ui->txtTaskTime,
                                    ui->txtRemindTime,
                                    ui->txtDescription,
                                    ui->cbShowOnTheTop,
                                    ui->cmdDone};
    QList<QWidget *> visited{ui->cmdDone};
    // The focus chain is a ring, so the walk comes back to the done button, which closes the
    // expected list as its last entry. Passing it again on another lap would add it once more, so
    // the loop ends even when stops are missing.
    for (QWidget *w = ui->cmdDone->nextInFocusChain(); visited.size() < expected.size();
         w = w->nextInFocusChain()) {
      // The chain also holds widgets where Tab does not stop: those without tab focus, those that
      // pass the focus on to another widget, and hidden or disabled ones. The check below leaves
      // out widgets that belong to a different window, such as an opened list.
      const bool tabStop = (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
                           w->isVisibleTo(popup) && w->isEnabled();
      if (tabStop && w->window() == popup)
        visited.append(w);
    }
    QCOMPARE(visited, expected);
  }

  void newPopupIsTopMostForAWhile() {
    TEnv env;
    env.AddEvent(T0);
    env.List.Refresh();
    TfrmFieldDetails *popup = env.Only();
    auto onTop = [popup] { return popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
    QVERIFY(popup->isVisible());
    QVERIFY(popup->tmrTopMost()->isActive());
    QCOMPARE(popup->tmrTopMost()->interval(), 5000);
    QVERIFY(onTop());
    // The timer's handler is called directly instead of waiting five seconds. Changing window
    // flags makes Qt hide the window, so the check for visibility shows that it is brought back
    // afterwards.
    popup->tmrTopMostTimer();
    QVERIFY(!onTop());
    QVERIFY(!popup->tmrTopMost()->isActive());
    QVERIFY(popup->isVisible());

    // Activation ends the temporary state as well.
    popup->hide();
    popup->show();
    QVERIFY(onTop());
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(popup, &activate);
    QVERIFY(!onTop());

    // The box keeps the window on top until it is unticked.
    popup->ui()->cbShowOnTheTop->setChecked(true);
    QVERIFY(onTop());
    QCoreApplication::sendEvent(popup, &activate);
    QVERIFY(onTop());
    popup->ui()->cbShowOnTheTop->setChecked(false);
    QVERIFY(!onTop());
    QVERIFY(popup->isVisible());
  }

  // Many pop-ups due at once cascade down the screen. Each opens a title bar below the one
  // before, so that one's title stays in sight, and the cascade starts again at the work area's
  // edge as soon as the whole frame, title bar included, would not fit: a window that does not
  // fit is pushed back by the window manager, onto the title of the one before.
  void cascadePositionCountsTheFrame_data() {
    QTest::addColumn<QPoint>("previous");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QPoint>("expected");
    // With a client area of 408 by 207 this frame makes the whole window 410 wide and 232 high.
    // The step is 28 both ways, or the height of the title bar when that is more, as the row with
    // 40 shows.
    const QMargins title24(1, 24, 1, 1);
    QTest::newRow("room below") << QPoint(100, 100) << title24 << QPoint(128, 128);
    QTest::newRow("a title bar taller than the step")
        << QPoint(100, 100) << QMargins(0, 40, 0, 0) << QPoint(140, 140);
    // 640 + 28 is 668, and 668 + 232 is exactly 900, the bottom of the work area.
    QTest::newRow("the frame fits exactly at the bottom")
        << QPoint(100, 640) << title24 << QPoint(128, 668);
    // 693 + 207 is 900, so the client area alone would fit, but the frame would reach 925. Only
    // the vertical position starts again at 0; the horizontal one goes on to 128.
    QTest::newRow("only the client area would fit at the bottom")
        << QPoint(100, 665) << title24 << QPoint(128, 0);
    // 990 + 410 is exactly 1400. One pixel further right, in the next row, the frame would end at
    // 1401 while the client area would still fit, so the horizontal position starts again.
    QTest::newRow("the frame fits exactly at the right")
        << QPoint(962, 100) << title24 << QPoint(990, 128);
    QTest::newRow("only the client area would fit at the right")
        << QPoint(963, 100) << title24 << QPoint(0, 128);
  }
  void cascadePositionCountsTheFrame() {
    QFETCH(QPoint, previous);
    QFETCH(QMargins, frame);
    QFETCH(QPoint, expected);
    const QRect area(0, 0, 1400, 900);
    const QSize size(408, 207);
    const QPoint at = TfrmFieldDetails::CascadePosition(previous, size, frame, area);
    QCOMPARE(at, expected);
    // The position is that of the frame's corner, so the size is grown by the margins before
    // asking whether the work area holds the window.
    QVERIFY(area.contains(QRect(at, size.grownBy(frame))));
  }
};

// Supplies main() with a QApplication and runs the class. The .moc file has to be included below
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(tst_frmFieldDetails)
#include "tst_frmFieldDetails.moc"

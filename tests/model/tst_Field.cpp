/*
 * Tests TQvField, an event with a due time, an optional repetition, warning and expiry, and the
 * reminder worked out from them. Setter tests start from a prepared event, move a test clock from
 * Earlier to Later, apply one change and compare the handler calls, the time stamp, the remind
 * time and the flags. Further tests cover the arithmetic of relative periods, the search for the
 * next occurrence and Done, which either moves the event on or reports that it is to be deleted.
 * Errors must leave the event untouched. Times are compared bit for bit where steps of minutes
 * could drift, since an occurrence exactly at the end time still counts.
 */
#include "Errors.h"
#include "FieldTestKit.h"
#include "u_Cathegories.h"
#include "u_Field.h"
#include "u_Files.h"

#include "TestFiles.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTest>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace {

using Setter = std::function<void(TQvField &)>;

// One effective change per settable property of the event made by PreparedField.
const std::map<QString, Setter> &Setters() {
  // Built once, on the first call, so the returned reference stays valid for the whole run. Each
  // value must differ from what PreparedField leaves behind, for instance a warning of 2 against
  // its 1, or the setter would change nothing. The keys are looked up with at(), which throws on a
  // name that is not here.
  static const std::map<QString, Setter> setters = {
      {"TaskTime", [](TQvField &f) { f.SetTaskTime(DT("11.10.2030 10:00")); }},
      {"RepetitionActive", [](TQvField &f) { f.SetRepetitionActive(true); }},
      {"RepetitionPeriodNumber", [](TQvField &f) { f.SetRepetitionPeriodNumber(2); }},
      {"RepetitionPeriodType", [](TQvField &f) { f.SetRepetitionPeriodType(qvfptWeeks); }},
      {"RepetitionPeriodItemsActive", [](TQvField &f) { f.SetRepetitionPeriodItemsActive(true); }},
      {"RepetitionPeriodItems",
       [](TQvField &f) {
         f.SetRepetitionPeriodItems({1, 3});
       }},
      {"RepetitionPeriodEndOfMonth", [](TQvField &f) { f.SetRepetitionPeriodEndOfMonth(true); }},
      {"RepetitionEndType", [](TQvField &f) { f.SetRepetitionEndType(qvfretCount); }},
      {"RepetitionEndCount", [](TQvField &f) { f.SetRepetitionEndCount(3); }},
      {"RepetitionEndTime", [](TQvField &f) { f.SetRepetitionEndTime(DT("01.01.2031")); }},
      {"BeforeActive", [](TQvField &f) { f.SetBeforeActive(false); }},
      {"BeforeType", [](TQvField &f) { f.SetBeforeType(qvfbtAbsolute); }},
      {"BeforeAbsoluteTime", [](TQvField &f) { f.SetBeforeAbsoluteTime(DT("09.10.2030")); }},
      {"BeforeRelativeNumber", [](TQvField &f) { f.SetBeforeRelativeNumber(2); }},
      {"BeforeRelativeType", [](TQvField &f) { f.SetBeforeRelativeType(qvfptDays); }},
      {"AfterActive", [](TQvField &f) { f.SetAfterActive(true); }},
      {"AfterType", [](TQvField &f) { f.SetAfterType(qvfatAbsolute); }},
      {"AfterAbsoluteTime", [](TQvField &f) { f.SetAfterAbsoluteTime(DT("12.10.2030")); }},
      {"AfterRelativeNumber", [](TQvField &f) { f.SetAfterRelativeNumber(5); }},
      {"AfterRelativeType", [](TQvField &f) { f.SetAfterRelativeType(qvfptDays); }},
      {"RemindTime", [](TQvField &f) { f.SetRemindTime(DT("10.10.2030 11:00")); }},
      {"FileID", [](TQvField &f) { f.SetFileID(4); }},
      {"Cathegory", [](TQvField &f) { f.SetCathegory("Práce"); }},
      {"Description", [](TQvField &f) { f.SetDescription("Popis"); }},
      {"AutoShowDetails", [](TQvField &f) { f.SetAutoShowDetails(true); }},
      {"UserChangeDetailsVisibility", [](TQvField &f) { f.SetUserChangeDetailsVisibility(false); }},
  };
  return setters;
}

// The clock shows Earlier while an event is prepared and Later when the tested call runs, so
// LastUpdate tells whether that call stamped the event. Both lie before the prepared due time.
const TDateTime Earlier = DT("01.10.2030 08:00");
const TDateTime Later = DT("02.10.2030 08:00");

// A state to start from and a setter that would then put a time of the event outside the
// calendar.
struct OutOfCalendar {
  // Runs before the expectations are recorded and must not raise by itself.
  Setter Prepare;
  // The call that must raise EConvertError on the state left by Prepare.
  Setter Set;
};

const std::map<QString, OutOfCalendar> &OutOfCalendarSetters() {
  const auto none = [](TQvField &) {};
  // A warning or expiry of thousands of years, stored while it is not in use.
  const auto staleWarning = [](TQvField &f) {
    // Switching the warning off has to come first. While it is on, changing its unit to years
    // would already be refused, because 5000 years before 2030 lies before year 1.
    f.SetBeforeActive(false);
    f.SetBeforeRelativeNumber(5000);
    f.SetBeforeRelativeType(qvfptYears);
  };
  const auto staleExpiry = [](TQvField &f) {
    // Same order as for the warning: 9000 years after 2030 would pass year 9999, so the expiry
    // must be off before these numbers go in.
    f.SetAfterActive(false);
    f.SetAfterRelativeNumber(9000);
    f.SetAfterRelativeType(qvfptYears);
  };
  // Each row leaves the calendar by a different way. 2000000000 minutes are about 3800 years, so
  // such a warning falls before year 1. An event on 01.03.0001 with a warning of one year would
  // reach year 0, and one in 9999 with an expiry of two years year 10001. Absolute times are
  // refused even when nothing uses them yet, as the repetition end shows, while a relative length
  // is checked once it is in use.
  static const std::map<QString, OutOfCalendar> setters = {
      {"BeforeRelativeNumber in minutes",
       {[](TQvField &f) { f.SetBeforeRelativeType(qvfptMinutes); },
        [](TQvField &f) { f.SetBeforeRelativeNumber(2000000000); }}},
      {"BeforeRelativeType years",
       {[](TQvField &f) { f.SetBeforeRelativeNumber(5000); },
        [](TQvField &f) { f.SetBeforeRelativeType(qvfptYears); }}},
      {"BeforeActive on a stale warning",
       {staleWarning, [](TQvField &f) { f.SetBeforeActive(true); }}},
      {"BeforeType relative on a stale warning",
       {[staleWarning](TQvField &f) {
          staleWarning(f);
          // With an absolute warning the stored 5000 years are out of use, so the warning can be
          // switched on here. Going back to relative brings them into use, and that is the step
          // that must raise.
          f.SetBeforeType(qvfbtAbsolute);
          f.SetBeforeActive(true);
        },
        [](TQvField &f) { f.SetBeforeType(qvfbtRelative); }}},
      {"BeforeAbsoluteTime 1e300",
       {[](TQvField &f) { f.SetBeforeType(qvfbtAbsolute); },
        [](TQvField &f) { f.SetBeforeAbsoluteTime(1e300); }}},
      {"TaskTime moves the warning before year 1",
       {[](TQvField &f) { f.SetBeforeRelativeType(qvfptYears); },
        [](TQvField &f) { f.SetTaskTime(DateTime::EncodeDate(1, 3, 1)); }}},
      {"TaskTime moves the expiry past year 9999",
       {[](TQvField &f) { f.SetAfterRelativeType(qvfptYears); },
        [](TQvField &f) { f.SetTaskTime(DateTime::EncodeDate(9999, 3, 1)); }}},
      {"TaskTime not a number", {none, [](TQvField &f) { f.SetTaskTime(std::nan("")); }}},
      {"AfterActive on a stale expiry", {staleExpiry, [](TQvField &f) { f.SetAfterActive(true); }}},
      {"AfterRelativeNumber in years",
       {[](TQvField &f) { f.SetAfterRelativeType(qvfptYears); },
        [](TQvField &f) { f.SetAfterRelativeNumber(8000); }}},
      {"AfterRelativeType years",
       {[](TQvField &f) { f.SetAfterRelativeNumber(8000); },
        [](TQvField &f) { f.SetAfterRelativeType(qvfptYears); }}},
      {"AfterType relative on a stale expiry",
       {[staleExpiry](TQvField &f) {
          staleExpiry(f);
          // The absolute type hides the stored 9000 years in the same way, until the tested setter
          // selects the relative type again.
          f.SetAfterType(qvfatAbsolute);
          f.SetAfterActive(true);
        },
        [](TQvField &f) { f.SetAfterType(qvfatRelative); }}},
      {"AfterAbsoluteTime before year 1",
       {none, [](TQvField &f) { f.SetAfterAbsoluteTime(-1e7); }}},
      {"RepetitionEndTime 1e300", {none, [](TQvField &f) { f.SetRepetitionEndTime(1e300); }}},
      {"RemindTime infinite",
       {none, [](TQvField &f) { f.SetRemindTime(std::numeric_limits<double>::infinity()); }}},
      {"RemindLater by 2000000000 years",
       {none, [](TQvField &f) { f.RemindLater(2000000000, qvfptYears); }}},
  };
  return setters;
}

// The values of an event with a warning and an expiry of a few hours, due 10.10.2030 10:00.
TQvFieldValues ShortTimes() {
  TQvFieldValues v;
  v.Cathegory = "Práce";
  v.Description = "Porada";
  v.TaskTime = DT("10.10.2030 10:00");
  // BeforeType and AfterType keep their defaults, which must be the relative ones: the tests
  // expect the warning at 08:00 and the expiry at 13:00.
  v.BeforeActive = true;
  v.BeforeRelativeNumber = 2;
  v.BeforeRelativeType = qvfptHours;
  v.AfterActive = true;
  v.AfterRelativeNumber = 3;
  v.AfterRelativeType = qvfptHours;
  return v;
}

// The value a file's time of the day at the given minute is read as; the minute may run into the
// days before or after.
TDateTime AtMinute(QDate day, std::int64_t minute) {
  // Division rounded down, since C++ integer division rounds towards zero. Minute -5 gives -((1439
  // + 5) / 1440) = -1 day, and the rest is -5 + 1440 = 1435, which is 23:55 of the day before.
  const std::int64_t days = minute >= 0 ? minute / 1440 : -((1439 - minute) / 1440);
  const QDate d = day.addDays(days);
  const int m = static_cast<int>(minute - days * 1440);
  // The value is encoded from its parts and not reached by adding fractions of a day, so it
  // carries no rounding error and can serve as the exact expectation.
  return DateTime::EncodeDateTime(d.year(), d.month(), d.day(), m / 60, m % 60, 0, 0);
}

// Exact: one rounding step off the value read from a file is another value.
QByteArray Exactly(TDateTime actual, TDateTime expected, const QString &what) {
  // Two values one rounding step apart show the same date and time, so the message adds both
  // numbers with 17 significant digits, which tell any two doubles apart.
  return QStringLiteral("%1: %2 (%3), not %4 (%5)")
      .arg(what, Text(actual), QString::number(actual, 'g', 17), Text(expected),
           QString::number(expected, 'g', 17))
      .toUtf8();
}

// QCOMPARE accepts doubles that are nearly equal, which would hide the drift these tests look for.
// This has to be a macro, because QVERIFY2 leaves the calling test function with a return. Both
// values are evaluated once into locals, so a call passed in does not run twice.
#define QCOMPARE_EXACT(actual, expected, what)                                                     \
  do {                                                                                             \
    const TDateTime a_ = (actual), e_ = (expected);                                                \
    QVERIFY2(a_ == e_, Exactly(a_, e_, what).constData());                                         \
  } while (false)

// Number and Type are what the event is given. Minutes is the same length written out by hand,
// from which the expected time is computed without the code under test.
struct MinutePeriod {
  const char *Name;
  int Number;
  TQvFieldPeriodType Type;
  int Minutes;
};

// Minutes and hours the user repeats and warns by.
const MinutePeriod MinutePeriods[] = {
    {"1 minute", 1, qvfptMinutes, 1},     {"5 minutes", 5, qvfptMinutes, 5},
    {"10 minutes", 10, qvfptMinutes, 10}, {"15 minutes", 15, qvfptMinutes, 15},
    {"30 minutes", 30, qvfptMinutes, 30}, {"1 hour", 1, qvfptHours, 60},
    {"2 hours", 2, qvfptHours, 120},      {"3 hours", 3, qvfptHours, 180},
};

// Days now, in 1899 around the day 0 (where a stored value not above 0 counts its time of day
// forwards) and long before it.
const QDate StepDays[] = {QDate(2027, 3, 15), QDate(1899, 12, 29), QDate(1812, 6, 24)};

} // namespace

// The helpers stand above the private slots so that Qt Test does not take them for tests.
class tst_Field : public QObject {
  Q_OBJECT

  // An event due at 10.10.2030 10:00 with a warning an hour before, postponed to 12:00, with the
  // user's pop-up toggle and the reminded flag on, and handlers that write C, T and F.
  std::unique_ptr<TQvField> PreparedField(TQvCathegories &cats, QString &events) {
    // The event fires OnChange when it is destroyed, and the handler writes to events. Both events
    // and cats must therefore outlive the returned pointer, and callers declare them before it.
    auto f = std::make_unique<TQvField>(&cats);
    f->SetTaskTime(DT("10.10.2030 10:00"));
    f->SetBeforeActive(true);
    f->SetBeforeRelativeNumber(1);
    f->SetBeforeRelativeType(qvfptHours);
    // The order of these three calls matters. The warning setters above put the remind time back,
    // a new remind time clears the user's toggle, and postponing to a later moment clears the
    // reminded flag.
    f->RemindLater(DT("10.10.2030 12:00"));
    f->SetUserChangeDetailsVisibility(true);
    f->SetReminded(true);
    f->SetOnChange([&events] { events += 'C'; });
    f->SetOnTimeChange([&events](TQvField *) { events += 'T'; });
    f->SetOnFileIDChange([&events](TQvField *) { events += 'F'; });
    // SetOnChange calls the new handler at once, so the C it has written is removed here.
    events.clear();
    return f;
  }

  // Makes the event due 04.10.2010 10:00 and repeat every number periods of the type until the
  // end.
  static void Repeat(TQvField &f, int number, TQvFieldPeriodType type,
                     TQvFieldRepetitionEndType end) {
    // 04.10.2010 is a Monday. Tests that allow only certain weekdays rely on this: a step of 7
    // days from here never meets a Tuesday.
    f.SetTaskTime(DT("04.10.2010 10:00"));
    f.SetRepetitionActive(true);
    f.SetRepetitionPeriodNumber(number);
    f.SetRepetitionPeriodType(type);
    f.SetRepetitionEndType(end);
  }

private slots:
  void setterSteps_data() {
    QTest::addColumn<QString>("property");
    // The letters expected from the handlers, in the order they fire. The three flags that follow
    // tell whether the remind time goes back to the warning, whether LastUpdate is set and whether
    // the user's pop-up toggle is cleared.
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("remindReset");
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<bool>("toggleCleared");
    // The remind time moves through its own setter, hence the first C of the remind rows.
    QTest::newRow("TaskTime") << "TaskTime"
                              << "CTC" << true << true << true;
    // These properties decide when the warning is due, so a postponed reminder no longer fits and
    // is put back.
    for (const char *p : {"RepetitionActive", "RepetitionPeriodNumber", "RepetitionPeriodType",
                          "RepetitionPeriodItemsActive", "RepetitionPeriodItems",
                          "RepetitionPeriodEndOfMonth", "BeforeActive", "BeforeType",
                          "BeforeAbsoluteTime", "BeforeRelativeNumber", "BeforeRelativeType"})
      QTest::newRow(p) << p << "CC" << true << true << true;
    // The end of the repetition, the expiry and the texts have no influence on when the warning is
    // due, so the postponed reminder and the toggle survive.
    for (const char *p : {"RepetitionEndType", "RepetitionEndCount", "RepetitionEndTime",
                          "AfterActive", "AfterType", "AfterAbsoluteTime", "AfterRelativeNumber",
                          "AfterRelativeType", "Cathegory", "Description"})
      QTest::newRow(p) << p << "C" << false << true << false;
    // Sets the remind time directly, so there is one C and no reset to the warning, but the toggle
    // is cleared all the same.
    QTest::newRow("RemindTime") << "RemindTime"
                                << "C" << false << true << true;
    // The file handler fires before the general one.
    QTest::newRow("FileID") << "FileID"
                            << "FC" << false << true << false;
    QTest::newRow("AutoShowDetails") << "AutoShowDetails"
                                     << "C" << false << true << true;
    // The toggle is a passing state of the display: changing it neither stamps the event nor calls
    // a handler.
    QTest::newRow("UserChangeDetailsVisibility") << "UserChangeDetailsVisibility"
                                                 << "" << false << false << true;
  }

  void setterSteps() {
    QFETCH(QString, property);
    QFETCH(QString, events);
    QFETCH(bool, remindReset);
    QFETCH(bool, stamped);
    QFETCH(bool, toggleCleared);
    TestClock clock(Earlier);
    TQvCathegories cats;
    QString fired;
    auto f = PreparedField(cats, fired);
    const TDateTime postponed = f->RemindTime();
    const TDateTime stampBefore = f->LastUpdate();
    // The clock moves between preparation and the tested call, so a stamp left by the preparation
    // cannot be taken for a new one.
    clock.Set(Later);
    Setters().at(property)(*f);
    QCOMPARE(fired, events);
    // The prepared reminder stands at 12:00 and the warning at 09:00, so a reset is clearly
    // visible. With BeforeRelativeNumber set to 2, both sides must give 08:00. The RemindTime row
    // is left out below because that setter replaces the postponed value itself.
    if (remindReset)
      QCOMPARE(Text(f->RemindTime()), Text(f->BeforeTime()));
    else if (property != "RemindTime")
      QCOMPARE(f->RemindTime(), postponed);
    QCOMPARE(f->LastUpdate(), stamped ? Later : stampBefore);
    QCOMPARE(f->UserChangeDetailsVisibility(), !toggleCleared);
  }

  void sameValueChangesNothing() {
    TestClock clock(Earlier);
    TQvCathegories cats;
    // Each setter runs twice on a fresh event. The first call makes the change, and the second
    // finds the value already stored and must neither fire nor stamp.
    for (const auto &[name, set] : Setters()) {
      QString fired;
      auto f = PreparedField(cats, fired);
      set(*f);
      fired.clear();
      const TDateTime stamp = f->LastUpdate();
      clock.Set(Later);
      set(*f);
      QVERIFY2(fired.isEmpty(), qPrintable(name));
      QCOMPARE(f->LastUpdate(), stamp);
      // Back to Earlier, so that the first call of the next round is stamped before Later again.
      clock.Set(Earlier);
    }

    // No tolerance: the smallest step of a date-time is a change.
    QString fired;
    auto f = PreparedField(cats, fired);
    // nextafter gives the neighbouring double in the direction of 1e9, which lies above the values
    // of the calendar. The new end differs by a single rounding step and must still count as a
    // change.
    f->SetRepetitionEndTime(std::nextafter(f->RepetitionEndTime(), 1e9));
    QCOMPARE(fired, QString("C"));
  }

  // A setter checks before it stores: one that raises leaves every value, the remind time,
  // the time stamp and the flags as they were, and fires nothing.
  void setterOutsideTheCalendarChangesNothing_data() {
    QTest::addColumn<QString>("row");
    for (const auto &[name, _] : OutOfCalendarSetters())
      QTest::newRow(qPrintable(name)) << name;
  }

  void setterOutsideTheCalendarChangesNothing() {
    QFETCH(QString, row);
    const OutOfCalendar &c = OutOfCalendarSetters().at(row);
    TestClock clock(Earlier);
    TQvCathegories cats;
    QString fired;
    auto f = PreparedField(cats, fired);
    // Takes the C handler off while the starting state is built. The T and F handlers stay, so a
    // call of theirs during the tested setter would show up in fired as well.
    f->SetOnChange({});
    // A short expiry in use, so that the rows on AfterRelativeNumber and AfterRelativeType work on
    // a length that is checked.
    f->SetAfterActive(true);
    f->SetAfterRelativeNumber(2);
    f->SetAfterRelativeType(qvfptHours);
    c.Prepare(*f);
    // Repeated after Prepare because its setters may have put the reminder back and cleared the
    // flags. Without this the test could not tell whether the failing setter had touched them.
    f->RemindLater(DT("10.10.2030 12:00"));
    f->SetUserChangeDetailsVisibility(true);
    f->SetReminded(true);
    f->SetOnChange([&fired] { fired += 'C'; });
    fired.clear();
    const TQvFieldValues values = f->Values();
    const TDateTime remind = f->RemindTime();
    // If the setter stamped before it checked, LastUpdate would show Later.
    clock.Set(Later);
    QVERIFY_THROWS_EXCEPTION(EConvertError, c.Set(*f));
    QVERIFY(f->Values() == values);
    QCOMPARE(f->RemindTime(), remind);
    QCOMPARE(f->LastUpdate(), Earlier);
    QVERIFY(f->UserChangeDetailsVisibility());
    QVERIFY(f->Reminded());
    QCOMPARE(fired, QString());
    // Still usable: the times it works out lie in the calendar.
    QVERIFY(DateTime::IsInRange(f->BeforeTime()) && DateTime::IsInRange(f->AfterTime()));
  }

  // The editor's store switches a warning on before its new length is in; a stale warning of
  // thousands of years must not stop a combination that is valid as a whole.
  void assignStoresAValidWholeThroughAnInvalidStep() {
    TestClock clock(Earlier);
    TQvCathegories cats;
    // Before the event, which reports its own end through the handler.
    QString fired;
    TQvField f(&cats);
    f.SetTaskTime(DT("10.10.2030 10:00"));
    // Accepted because the warning of a new event is off; the same goes for the expiry below.
    // Applying the new values one setter at a time could switch these lengths on with the due time
    // of 2030 and raise.
    f.SetBeforeRelativeNumber(5000);
    f.SetBeforeRelativeType(qvfptYears);
    f.SetAfterRelativeNumber(9000);
    f.SetAfterRelativeType(qvfptYears);
    f.SetOnChange([&fired] { fired += 'C'; });
    f.SetOnTimeChange([&fired](TQvField *) { fired += 'T'; });
    fired.clear();
    const TQvFieldValues values = ShortTimes();
    f.Assign(values);
    QVERIFY(f.Values() == values);
    // Two hours before and three hours after 10:00. The remind time has to follow the new warning
    // without a separate call.
    QCOMPARE(Text(f.RemindTime()), QString("10.10.2030 08:00:00.000"));
    QCOMPARE(Text(f.AfterTime()), QString("10.10.2030 13:00:00.000"));
    // The new event belonged to the category with the empty text. That one disappears as the event
    // moves to its new category, so the count stays at one.
    QCOMPARE(cats.Count(), 1);
    QVERIFY(fired.contains('C'));
    // The due time in the new values equals the stored one, so its handler stays silent although
    // other values change.
    QVERIFY(!fired.contains('T'));

    // The same values again change nothing, and a postponed reminder survives them.
    f.RemindLater(DT("10.10.2030 09:30"));
    fired.clear();
    clock.Set(Later);
    f.Assign(values);
    QCOMPARE(fired, QString());
    QCOMPARE(Text(f.RemindTime()), QString("10.10.2030 09:30:00.000"));
    QCOMPARE(f.LastUpdate(), Earlier);
  }

  void assignOutsideTheCalendarChangesNothing_data() {
    // Zero leaves that part of the valid values as it is. 5000 years before 2030 lie before year
    // 1, and 8000 years after it give year 10030.
    QTest::addColumn<int>("beforeYears");
    QTest::addColumn<int>("afterYears");
    QTest::newRow("warning") << 5000 << 0;
    QTest::newRow("expiry") << 0 << 8000;
  }

  void assignOutsideTheCalendarChangesNothing() {
    QFETCH(int, beforeYears);
    QFETCH(int, afterYears);
    TestClock clock(Earlier);
    TQvCathegories cats;
    // Before the event, which reports its own end through the handler.
    QString fired;
    TQvField f(&cats);
    f.Assign(ShortTimes());
    f.SetOnChange([&fired] { fired += 'C'; });
    fired.clear();
    TQvFieldValues bad = ShortTimes();
    // Valid changes are mixed in with the bad length. If Assign stored values before checking the
    // whole, the text or the category would give it away.
    bad.Description = "changed";
    bad.Cathegory = "changed";
    if (beforeYears) {
      bad.BeforeRelativeNumber = beforeYears;
      bad.BeforeRelativeType = qvfptYears;
    }
    if (afterYears) {
      bad.AfterRelativeNumber = afterYears;
      bad.AfterRelativeType = qvfptYears;
    }
    clock.Set(Later);
    QVERIFY_THROWS_EXCEPTION(EConvertError, f.Assign(bad));
    QVERIFY(f.Values() == ShortTimes());
    QCOMPARE(f.LastUpdate(), Earlier);
    QCOMPARE(fired, QString());
    // A category is created when an event first uses its name, so the refused values must not
    // leave an empty one behind.
    QVERIFY(!cats.Find("changed"));
  }

  void findTimeFault_data() {
    QTest::addColumn<QString>("taskTime");
    QTest::addColumn<int>("beforeYears");
    QTest::addColumn<int>("afterYears");
    QTest::addColumn<int>("repeatYears");
    QTest::addColumn<int>("endType");
    QTest::addColumn<int>("fault");
    const int permanent = qvfretPermanent;
    QTest::newRow("all fit") << "10.10.2030 10:00" << 2 << 3 << 1 << permanent
                             << int(TQvFieldTimeFault::None);
    // This row has three faults and the next one two. Together they fix the order in which faults
    // are reported: warning first, then expiry, then the next occurrence.
    QTest::newRow("warning") << "10.10.2030 10:00" << 5000 << 8000 << 9000 << permanent
                             << int(TQvFieldTimeFault::Before);
    QTest::newRow("expiry") << "10.10.2030 10:00" << 2 << 8000 << 9000 << permanent
                            << int(TQvFieldTimeFault::After);
    QTest::newRow("next occurrence") << "10.10.2030 10:00" << 2 << 3 << 9000 << permanent
                                     << int(TQvFieldTimeFault::NextTaskTime);
    // One year after 01.01.9999 is year 10000. The zeros keep warning and expiry at the due time,
    // so the repetition is the only thing left that can fail.
    QTest::newRow("last year of the calendar")
        << "01.01.9999 10:00" << 0 << 0 << 1 << permanent << int(TQvFieldTimeFault::NextTaskTime);
    // A repetition over by then has no occurrence to leave the calendar.
    QTest::newRow("last year, ending at a time")
        << "01.01.9999 10:00" << 0 << 0 << 1 << int(qvfretAbsolute) << int(TQvFieldTimeFault::None);
    QTest::newRow("last year, none left")
        << "01.01.9999 10:00" << 0 << 0 << 1 << int(qvfretCount) << int(TQvFieldTimeFault::None);
    // The minus sign switches the repetition off. Its 9000 years are still stored but must not be
    // judged.
    QTest::newRow("repetition off")
        << "10.10.2030 10:00" << 2 << 3 << -9000 << permanent << int(TQvFieldTimeFault::None);
  }

  void findTimeFault() {
    QFETCH(QString, taskTime);
    QFETCH(int, beforeYears);
    QFETCH(int, afterYears);
    QFETCH(int, repeatYears);
    QFETCH(int, endType);
    TQvFieldValues v;
    v.TaskTime = DateTime::StrToDateTime(taskTime);
    v.BeforeActive = v.AfterActive = true;
    v.BeforeRelativeNumber = beforeYears;
    v.AfterRelativeNumber = afterYears;
    v.BeforeRelativeType = v.AfterRelativeType = v.RepetitionPeriodType = qvfptYears;
    // The sign of the column says whether the event repeats, and its absolute value is the period.
    // A single column thus covers a stored but unused period as well.
    v.RepetitionActive = repeatYears > 0;
    v.RepetitionPeriodNumber = std::abs(repeatYears);
    v.RepetitionEndType = TQvFieldRepetitionEndType(endType);
    // The end equals the due time, so the next occurrence would lie after it and the repetition is
    // over. RepetitionEndCount keeps its default, which must mean that none are left for the row
    // with a counted end to hold.
    v.RepetitionEndTime = v.TaskTime;
    QTEST(int(TQvField::FindTimeFault(v)), "fault");
  }

  void remindTimeAndReminded() {
    TestClock clock(DT("10.10.2030 10:00"));
    TQvCathegories cats;
    TQvField f(&cats);
    f.SetReminded(true);
    // Setting the remind time to a moment before now leaves the reminded flag on. RemindLater
    // counts from now instead, and the flag goes off when the result is strictly later than now.
    f.SetRemindTime(DT("10.10.2030 09:00"));
    QVERIFY(f.Reminded());
    f.RemindLater(0, qvfptMinutes); // now exactly: not strictly later
    QCOMPARE(f.RemindTime(), DT("10.10.2030 10:00"));
    QVERIFY(f.Reminded());
    f.RemindLater(30, qvfptMinutes);
    QCOMPARE(Text(f.RemindTime()), QString("10.10.2030 10:30:00.000"));
    QVERIFY(!f.Reminded());
  }

  void taskTimeMovesRemindWithoutWarning() {
    TQvCathegories cats;
    TQvField f(&cats);
    // With warning and expiry both off, BeforeTime and AfterTime fall back to the due time, and
    // the remind time follows it.
    f.SetTaskTime(DT("01.02.2030 07:00"));
    QCOMPARE(f.RemindTime(), f.TaskTime());
    QCOMPARE(f.BeforeTime(), f.TaskTime());
    QCOMPARE(f.AfterTime(), f.TaskTime());
  }

  void onChangeSetterCallsOldThenNew() {
    TQvCathegories cats;
    TQvField f(&cats);
    QString calls;
    f.SetOnChange([&calls] { calls += 'a'; });
    QCOMPARE(calls, QString("a"));
    // Replacing a handler calls the old one and then the new one, so this step adds "ab" to the
    // first "a". Setting an empty function calls just the old one and adds the last b.
    f.SetOnChange([&calls] { calls += 'b'; });
    QCOMPARE(calls, QString("aab"));
    f.SetOnChange({});
    QCOMPARE(calls, QString("aabb"));
  }

  void destroyingFiresOnChangeOnceAndFreesCategory() {
    TQvCathegories cats;
    int changes = 0;
    {
      TQvField f(&cats);
      f.SetCathegory("Doma");
      f.SetOnChange([&changes] { ++changes; });
      // Drops the calls caused by the setters, so that what is left comes from the destructor
      // alone.
      changes = 0;
    }
    QCOMPARE(changes, 1);
    // The event was the last one in its category, so the category goes with it.
    QCOMPARE(cats.Count(), 0);
  }

  void categoryOfNewAndChangedEvent() {
    TQvCathegories cats;
    TQvField a(&cats);
    // A new event is already counted, in a category with the empty text, before it is given a
    // name.
    QCOMPARE(cats.Count(), 1);
    QCOMPARE(cats.Items(0)->Text(), QString());
    QCOMPARE(cats.Items(0)->Count(), 1);
    a.SetCathegory("Doma");
    QCOMPARE(cats.Count(), 1);
    QCOMPARE(cats.Items(0)->Text(), QString("Doma"));
    TQvField b(&cats);
    // Names are told apart by upper and lower case, so "doma" becomes a second category beside
    // "Doma", with one event in it.
    b.SetCathegory("doma");
    QCOMPARE(cats.Count(), 2);
    QCOMPARE(cats.Find("doma")->Count(), 1);
  }

  void repetitionActiveGuard() {
    LogCapture log;
    TQvCathegories cats;
    TQvField f(&cats);
    f.SetID(7);
    f.SetFileID(2);
    QVERIFY(!f.RepetitionActive());
    // The setter stores the flag, but the getter answers false and logs a warning as long as there
    // is no period type. Once a type is set below, the stored flag shows through without being set
    // again.
    f.SetRepetitionActive(true);
    QVERIFY(!f.RepetitionActive());
    const QString entry =
        "QvField|GetRepetitionActive|Warning: Period Type = None; FileID = 2; ID = 7";
    QCOMPARE(log.Entries, QStringList({entry, entry}));
    f.SetRepetitionPeriodType(qvfptDays);
    QVERIFY(f.RepetitionActive());
    // Still two entries: with a period type in place, reading the flag logs nothing more.
    QCOMPARE(log.Entries.size(), 2);
  }

  void beforeAndAfterTime_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const char *task = "10.10.2030 10:00:00.000";
    QTest::newRow("off") << false << true << 1 << int(qvfptDays) << task << task;
    // An absolute time is taken as it is and not compared with the due time. Here the expiry of
    // 05.05.2030 lies months before the event and is still returned.
    QTest::newRow("absolute") << true << true << 1 << int(qvfptDays) << "05.05.2030 05:00:00.000"
                              << "05.05.2030 05:00:00.000";
    QTest::newRow("relative days")
        << true << false << 1 << int(qvfptDays) << "09.10.2030 10:00:00.000"
        << "11.10.2030 10:00:00.000";
    // A relative length without a unit moves nothing, whatever its number.
    QTest::newRow("relative none") << true << false << 3 << int(qvfptNone) << task << task;
  }

  void beforeAndAfterTime() {
    QFETCH(bool, active);
    QFETCH(bool, absolute);
    QFETCH(int, number);
    QFETCH(int, type);
    QFETCH(QString, before);
    QFETCH(QString, after);
    TQvCathegories cats;
    TQvField f(&cats);
    f.SetTaskTime(DT("10.10.2030 10:00"));
    f.SetBeforeActive(active);
    f.SetAfterActive(active);
    f.SetBeforeType(absolute ? qvfbtAbsolute : qvfbtRelative);
    f.SetAfterType(absolute ? qvfatAbsolute : qvfatRelative);
    f.SetBeforeAbsoluteTime(DT("05.05.2030 05:00"));
    f.SetAfterAbsoluteTime(DT("05.05.2030 05:00"));
    f.SetBeforeRelativeNumber(number);
    f.SetAfterRelativeNumber(number);
    f.SetBeforeRelativeType(TQvFieldPeriodType(type));
    f.SetAfterRelativeType(TQvFieldPeriodType(type));
    QCOMPARE(Text(f.BeforeTime()), before);
    QCOMPARE(Text(f.AfterTime()), after);
    // The last setters to change the warning must have pulled the remind time along.
    QCOMPARE(f.RemindTime(), f.BeforeTime());
  }

  void relativeToAbsolute_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("endOfMonth");
    QTest::addColumn<QString>("expected");
    // Gives both results for one step: off without the end-of-month rule and on with it. A
    // negative direction goes back by the same number of months.
    struct Example {
      const char *from;
      int months, direction;
      const char *off, *on;
    };
    // Whole-month steps: without the end-of-month rule the cut days are carried over.
    const Example examples[] = {
        {"31.01.2010", 1, 1, "03.03.2010", "28.02.2010"},
        {"31.01.2012", 1, 1, "02.03.2012", "29.02.2012"},
        {"30.01.2010", 1, 1, "02.03.2010", "28.02.2010"},
        {"31.03.2010", 1, 1, "01.05.2010", "30.04.2010"},
        {"30.04.2010", 1, 1, "30.05.2010", "31.05.2010"},
        {"31.12.2010", 2, 1, "03.03.2011", "28.02.2011"},
        {"31.03.2010", 1, -1, "03.03.2010", "28.02.2010"},
        {"31.03.2012", 1, -1, "02.03.2012", "29.02.2012"},
    };
    // Each example gives two rows, one per setting of the rule, with 10:00 added so that a lost
    // time of day would show.
    for (const Example &e : examples)
      for (const bool eom : {false, true})
        QTest::addRow("%s %+d months%s", e.from, e.months * e.direction, eom ? " eom" : "")
            << QString(e.from) + " 10:00" << e.months << int(qvfptMonths) << e.direction << eom
            << QString(eom ? e.on : e.off) + " 10:00:00.000";
    // A year counts as twelve months, so the same carry applies: 29.02.2013 does not exist and one
    // day is left over, giving 01.03.
    QTest::newRow("29.02.2012 +1 year")
        << "29.02.2012 10:00" << 1 << int(qvfptYears) << 1 << false << "01.03.2013 10:00:00.000";
    QTest::newRow("29.02.2012 +1 year eom")
        << "29.02.2012 10:00" << 1 << int(qvfptYears) << 1 << true << "28.02.2013 10:00:00.000";
    QTest::newRow("30 minutes back") << "10.10.2010 10:00" << 30 << int(qvfptMinutes) << -1 << false
                                     << "10.10.2010 09:30:00.000";
    QTest::newRow("25 hours forward")
        << "10.10.2010 10:00" << 25 << int(qvfptHours) << 1 << false << "11.10.2010 11:00:00.000";
    // Only the sign of the direction counts. With -5 the step is still two weeks back, from 10.10.
    // to 26.09.
    QTest::newRow("2 weeks back") << "10.10.2010 10:00" << 2 << int(qvfptWeeks) << -5 << false
                                  << "26.09.2010 10:00:00.000";
    // Direction 0 returns the start unchanged, even with the end-of-month rule on.
    QTest::newRow("direction 0") << "31.01.2010 10:00" << 5 << int(qvfptMonths) << 0 << true
                                 << "31.01.2010 10:00:00.000";
    QTest::newRow("number 0") << "31.01.2010 10:00" << 0 << int(qvfptDays) << 1 << false
                              << "31.01.2010 10:00:00.000";
    QTest::newRow("none") << "31.01.2010 10:00" << 5 << int(qvfptNone) << 1 << false
                          << "31.01.2010 10:00:00.000";
    // A type outside the known ones moves nothing, just like the type for none.
    QTest::newRow("unknown type") << "31.01.2010 10:00" << 5 << 9 << 1 << false
                                  << "31.01.2010 10:00:00.000";
    // Before 1900 a step across midnight still lands on the neighbouring day.
    QTest::newRow("before 1900, across midnight")
        << "29.12.1899 23:45" << 30 << int(qvfptMinutes) << 1 << false << "30.12.1899 00:15:00.000";
    QTest::newRow("into 1899") << "30.12.1899 00:14" << 30 << int(qvfptMinutes) << -1 << false
                               << "29.12.1899 23:44:00.000";
    QTest::newRow("before 1900, one day")
        << "29.12.1899 18:00" << 1 << int(qvfptDays) << 1 << false << "30.12.1899 18:00:00.000";
  }

  void relativeToAbsolute() {
    QFETCH(QString, from);
    QFETCH(int, number);
    QFETCH(int, type);
    QFETCH(int, direction);
    QFETCH(bool, endOfMonth);
    QFETCH(QString, expected);
    const TDateTime result = TQvField::DateTimeRelativeToAbsolute(
        DateTime::StrToDateTime(from), number, TQvFieldPeriodType(type), direction, endOfMonth);
    QCOMPARE(Text(result), expected);
  }

  void relativeToAbsoluteOutOfRange_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("direction");
    QTest::newRow("days past 9999") << "31.12.9999" << 1 << int(qvfptDays) << 1;
    QTest::newRow("minutes before year 1") << "01.01.0001" << 1 << int(qvfptMinutes) << -1;
    // Turning INT_MIN round gives 2147483648, one more than an int can hold. The product has to be
    // formed in a wider type to end in the range error and not wrap round.
    QTest::newRow("most negative number turned round")
        << "01.01.2010" << INT_MIN << int(qvfptWeeks) << -1;
    // The same holds for years, since INT_MAX times twelve months no longer fits into an int.
    QTest::newRow("largest number of years") << "01.01.2010" << INT_MAX << int(qvfptYears) << 1;
    QTest::newRow("months past 9999") << "15.12.9999" << 1 << int(qvfptMonths) << 1;
  }

  void relativeToAbsoluteOutOfRange() {
    QFETCH(QString, from);
    QFETCH(int, number);
    QFETCH(int, type);
    QFETCH(int, direction);
    QVERIFY_THROWS_EXCEPTION(EConvertError, TQvField::DateTimeRelativeToAbsolute(
                                                DateTime::StrToDateTime(from), number,
                                                TQvFieldPeriodType(type), direction, false));
  }

  // Steps of minutes and hours land on the very value the minute is read as from a file, so an
  // occurrence at the end time of the repetition counts: Done moves to it, then deletes.
  void occurrenceAtTheEndTimeCounts_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("minutes");
    // Three days and eight periods give 24 rows, each of which tries many start times.
    for (const QDate &day : StepDays)
      for (const MinutePeriod &p : MinutePeriods)
        QTest::addRow("%s, every %s", qPrintable(day.toString(Qt::ISODate)), p.Name)
            << day << p.Number << int(p.Type) << p.Minutes;
  }

  void occurrenceAtTheEndTimeCounts() {
    QFETCH(QDate, day);
    QFETCH(int, number);
    QFETCH(int, type);
    QFETCH(int, minutes);
    TQvCathegories cats;
    // 7 shares no factor with 60, so the start times reach every minute of the hour. A whole day
    // takes 206 of them in place of 1440.
    for (int start = 0; start < 1440; start += 7) {
      const QString at = Text(AtMinute(day, start));
      TQvField f(&cats);
      f.SetTaskTime(AtMinute(day, start));
      f.SetRepetitionActive(true);
      f.SetRepetitionPeriodNumber(number);
      f.SetRepetitionPeriodType(TQvFieldPeriodType(type));
      f.SetRepetitionEndType(qvfretAbsolute);
      // Due time plus one period, encoded on its own. Adding a fraction of a day to the due time
      // could end one rounding step above this value, and the occurrence would then be taken as
      // past the end. For 08:10 and 15 minutes the end is 08:25.
      f.SetRepetitionEndTime(AtMinute(day, start + minutes));
      // False means that the event was moved and lives on. The second call below starts at the end
      // time, finds nothing further and returns true.
      QVERIFY2(!f.Done(false), qPrintable("deleted from " + at));
      QCOMPARE_EXACT(f.TaskTime(), AtMinute(day, start + minutes), "moved from " + at);
      QVERIFY2(f.Done(false), qPrintable("kept after the end, from " + at));
    }
  }

  // The expiry pass marks an every-minute event done thousands of times after days off: every
  // occurrence, with its absolute warning and expiry, stays on its minute, and so does the file.
  void manyDonesStayOnTheMinute_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("minutes");
    // 3000 steps of a minute are 50 hours and 3000 of an hour are 125 days, so errors of single
    // steps would have ample room to add up.
    QTest::newRow("every minute") << int(qvfptMinutes) << 1;
    QTest::newRow("every hour") << int(qvfptHours) << 60;
  }

  void manyDonesStayOnTheMinute() {
    QFETCH(int, type);
    QFETCH(int, minutes);
    TestClock clock(Earlier);
    const QDate day(2027, 3, 1);
    const int first = 8 * 60 + 10;
    QTemporaryDir dir;
    TQvFiles project;
    TQvFile *db = project.Add();
    TQvField *f = project.Fields()->Add();
    // Ties the event to the file added above, so that saving that file writes it.
    f->SetFileID(db->ID());
    f->SetTaskTime(AtMinute(day, first));
    f->SetRepetitionActive(true);
    f->SetRepetitionPeriodNumber(1);
    f->SetRepetitionPeriodType(TQvFieldPeriodType(type));
    f->SetRepetitionEndType(qvfretPermanent);
    f->SetBeforeActive(true);
    f->SetBeforeType(qvfbtAbsolute);
    // The warning stands 5 minutes before the event and the expiry 10 minutes after it. Being
    // absolute, they are moved by Done itself and could drift on their own.
    f->SetBeforeAbsoluteTime(AtMinute(day, first - 5));
    f->SetAfterActive(true);
    f->SetAfterType(qvfatAbsolute);
    f->SetAfterAbsoluteTime(AtMinute(day, first + 10));
    for (int i = 1; i <= 3000; ++i) {
      // The expected minute is counted from the first due time and not from the previous step, so
      // a drift in the event cannot creep into the expectation.
      const std::int64_t task = first + std::int64_t(i) * minutes;
      const QString step = QStringLiteral("step %1").arg(i);
      QVERIFY2(!f->Done(false), qPrintable(step));
      QCOMPARE_EXACT(f->TaskTime(), AtMinute(day, task), step);
      QCOMPARE_EXACT(f->BeforeAbsoluteTime(), AtMinute(day, task - 5), step + " warning");
      QCOMPARE_EXACT(f->AfterAbsoluteTime(), AtMinute(day, task + 10), step + " expiry");
      QCOMPARE_EXACT(f->RemindTime(), AtMinute(day, task - 5), step + " remind");
    }
    db->SaveToFile(dir.filePath(QStringLiteral("db.kld")), false);
    const QString saved = QString::fromLatin1(ReadAll(db->FileName()));
    // Both counts must be the same: the file holds five times with a Second attribute, and in all
    // five it is 0. A time that had slipped just below its minute could show up here as another
    // second.
    QCOMPARE(saved.count(QStringLiteral("Second=\"")), 5);
    QCOMPARE(saved.count(QStringLiteral("Second=\"0\"")), 5);
  }

  // The advance warning, the expiry and the postponing step by minutes and hours too, and land
  // on the minute they name.
  void relativeTimesLandOnTheMinute_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("minutes");
    // A copy of the shared periods with longer ones added. With three kinds and three days the 13
    // periods give 117 rows.
    std::vector<MinutePeriod> periods(std::begin(MinutePeriods), std::end(MinutePeriods));
    periods.insert(periods.end(), {{"45 minutes", 45, qvfptMinutes, 45},
                                   {"90 minutes", 90, qvfptMinutes, 90},
                                   {"25 hours", 25, qvfptHours, 25 * 60},
                                   {"1 day", 1, qvfptDays, 1440},
                                   {"1 week", 1, qvfptWeeks, 7 * 1440}});
    for (const char *kind : {"warning", "expiry", "postpone"})
      for (const QDate &day : StepDays)
        for (const MinutePeriod &p : periods)
          QTest::addRow("%s %s, %s", kind, p.Name, qPrintable(day.toString(Qt::ISODate)))
              << QString(kind) << day << p.Number << int(p.Type) << p.Minutes;
  }

  void relativeTimesLandOnTheMinute() {
    QFETCH(QString, kind);
    QFETCH(QDate, day);
    QFETCH(int, number);
    QFETCH(int, type);
    QFETCH(int, minutes);
    TQvCathegories cats;
    for (int start = 0; start < 1440; start += 7) {
      const QString at = Text(AtMinute(day, start));
      // Postponing counts from now, so each round needs its own clock standing at the start
      // minute. It also ends with the round, before the next one is set up.
      TestClock clock(AtMinute(day, start));
      TQvField f(&cats);
      f.SetTaskTime(AtMinute(day, start));
      if (kind == "warning") {
        f.SetBeforeActive(true);
        f.SetBeforeRelativeNumber(number);
        f.SetBeforeRelativeType(TQvFieldPeriodType(type));
        // The expected minute may be negative, as for a warning of one week. AtMinute then goes
        // back to the right earlier day.
        QCOMPARE_EXACT(f.BeforeTime(), AtMinute(day, start - minutes), at);
        QCOMPARE_EXACT(f.RemindTime(), AtMinute(day, start - minutes), at);
      } else if (kind == "expiry") {
        f.SetAfterActive(true);
        f.SetAfterRelativeNumber(number);
        f.SetAfterRelativeType(TQvFieldPeriodType(type));
        QCOMPARE_EXACT(f.AfterTime(), AtMinute(day, start + minutes), at);
      } else {
        f.RemindLater(number, TQvFieldPeriodType(type));
        // Counted from the clock and not from the due time; the two are equal here, so one formula
        // serves both the expiry and the postponing.
        QCOMPARE_EXACT(f.RemindTime(), AtMinute(day, start + minutes), at);
      }
    }
  }

  void nextTaskTime_data() {
    QTest::addColumn<bool>("repeats");
    QTest::addColumn<QString>("task");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("itemsActive");
    // The allowed weekdays for a period in days, with Monday as 1, or the allowed months for a
    // period in months.
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<int>("endType");
    QTest::addColumn<int>("endCount");
    QTest::addColumn<QString>("endTime");
    // NextTaskTime answers with a date or with one of two special values: -1 when there is no
    // further occurrence, and 0 when the period can never reach an allowed one. The text of those
    // two is the bare number.
    QTest::addColumn<QString>("expected");
    const int permanent = qvfretPermanent;
    const QList<int> none;
    QTest::newRow("not repeating") << false << "01.10.2010 10:00" << 1 << int(qvfptDays) << false
                                   << none << permanent << 0 << ""
                                   << "-1";
    // 01.10.2010 is a Friday. The daily step passes Saturday and Sunday before it meets an allowed
    // Monday on 04.10.
    QTest::newRow("daily, Monday only, from Friday")
        << true << "01.10.2010 10:00" << 1 << int(qvfptDays) << true << QList<int>{1} << permanent
        << 0 << ""
        << "04.10.2010 10:00:00.000";
    // The period stays the step width and the set merely filters. From Monday 04.10. the steps of
    // two days pass 06., 08., 10., 12., 14. and 16. and meet a Monday again on 18.10.
    QTest::newRow("every 2 days, Monday only") << true << "04.10.2010 10:00" << 2 << int(qvfptDays)
                                               << true << QList<int>{1} << permanent << 0 << ""
                                               << "18.10.2010 10:00:00.000";
    // Seven days from a Monday is a Monday again, so no number of steps finds a Tuesday. The
    // search has to stop by itself and answer 0.
    QTest::newRow("every 7 days, Tuesday only, from Monday")
        << true << "04.10.2010 10:00" << 7 << int(qvfptDays) << true << QList<int>{2} << permanent
        << 0 << ""
        << "0";
    QTest::newRow("monthly, January and July")
        << true << "15.01.2010 10:00" << 1 << int(qvfptMonths) << true << QList<int>{1, 7}
        << permanent << 0 << ""
        << "15.07.2010 10:00:00.000";
    // The same deadlock in months: twelve months from January is January again.
    QTest::newRow("every 12 months, March only, from January")
        << true << "15.01.2010 10:00" << 12 << int(qvfptMonths) << true << QList<int>{3}
        << permanent << 0 << ""
        << "0";
    QTest::newRow("days, empty set")
        << true << "15.01.2010 10:00" << 1 << int(qvfptDays) << true << none << permanent << 0 << ""
        << "0";
    QTest::newRow("months, empty set") << true << "15.01.2010 10:00" << 1 << int(qvfptMonths)
                                       << true << none << permanent << 0 << ""
                                       << "0";
    // The set filters steps of days and months. For weeks and years it is not looked at, so even
    // an empty one does not block the event.
    QTest::newRow("weeks ignore the set") << true << "15.01.2010 10:00" << 1 << int(qvfptWeeks)
                                          << true << none << permanent << 0 << ""
                                          << "22.01.2010 10:00:00.000";
    QTest::newRow("years ignore the set") << true << "15.01.2010 10:00" << 1 << int(qvfptYears)
                                          << true << QList<int>{3} << permanent << 0 << ""
                                          << "15.01.2011 10:00:00.000";
    QTest::newRow("monthly drifts without end of month")
        << true << "31.01.2010 10:00" << 1 << int(qvfptMonths) << false << none << permanent << 0
        << ""
        << "03.03.2010 10:00:00.000";
    // The count gives the occurrences still to come, so 1 allows one more and 0 in the next row
    // allows none.
    QTest::newRow("count 1 left") << true << "15.01.2010 10:00" << 1 << int(qvfptDays) << false
                                  << none << int(qvfretCount) << 1 << ""
                                  << "16.01.2010 10:00:00.000";
    QTest::newRow("count 0 left") << true << "15.01.2010 10:00" << 1 << int(qvfptDays) << false
                                  << none << int(qvfretCount) << 0 << ""
                                  << "-1";
    // The end time belongs to the repetition: an occurrence exactly at it is allowed, and one a
    // minute after it is not.
    QTest::newRow("end time reached exactly")
        << true << "15.01.2010 10:00" << 1 << int(qvfptDays) << false << none << int(qvfretAbsolute)
        << 0 << "16.01.2010 10:00"
        << "16.01.2010 10:00:00.000";
    QTest::newRow("end time a minute earlier")
        << true << "15.01.2010 10:00" << 1 << int(qvfptDays) << false << none << int(qvfretAbsolute)
        << 0 << "16.01.2010 09:59"
        << "-1";
    // A period that cannot move the task forward is refused like a collision, so marking the
    // event done can never leave it where it is.
    QTest::newRow("period number 0") << true << "15.01.2010 10:00" << 0 << int(qvfptDays) << false
                                     << none << permanent << 0 << ""
                                     << "0";
    QTest::newRow("negative period number") << true << "15.01.2010 10:00" << -3 << int(qvfptDays)
                                            << false << none << permanent << 0 << ""
                                            << "0";
    QTest::newRow("repeating without a period type")
        << true << "15.01.2010 10:00" << 1 << int(qvfptNone) << false << none << permanent << 0
        << ""
        << "0";
  }

  void nextTaskTime() {
    QFETCH(bool, repeats);
    QFETCH(QString, task);
    QFETCH(int, number);
    QFETCH(int, type);
    QFETCH(bool, itemsActive);
    QFETCH(QList<int>, items);
    QFETCH(int, endType);
    QFETCH(int, endCount);
    QFETCH(QString, endTime);
    QFETCH(QString, expected);
    TQvCathegories cats;
    TQvField f(&cats);
    f.SetTaskTime(DateTime::StrToDateTime(task));
    f.SetRepetitionActive(repeats);
    // The setters take zero and negative numbers as they are. The refusal comes when the next
    // occurrence is worked out.
    f.SetRepetitionPeriodNumber(number);
    f.SetRepetitionPeriodType(TQvFieldPeriodType(type));
    f.SetRepetitionPeriodItemsActive(itemsActive);
    TQvFieldPeriodItems set;
    for (const int item : items)
      set.Include(item);
    f.SetRepetitionPeriodItems(set);
    f.SetRepetitionEndType(TQvFieldRepetitionEndType(endType));
    f.SetRepetitionEndCount(endCount);
    // An empty column leaves the event's own end time in place; those rows do not end at a time.
    if (!endTime.isEmpty())
      f.SetRepetitionEndTime(DateTime::StrToDateTime(endTime));
    QCOMPARE(Text(f.NextTaskTime()), expected);
  }

  void collisionIsLogged() {
    LogCapture log;
    TQvCathegories cats;
    TQvField f(&cats);
    f.SetID(3);
    f.SetFileID(1);
    Repeat(f, 7, qvfptDays, qvfretPermanent);
    f.SetRepetitionPeriodItemsActive(true);
    f.SetRepetitionPeriodItems({2});
    // Drops what the preparation logged, so that the comparison below sees the entry of the one
    // call. The entry names Done although NextTaskTime is called directly.
    log.Entries.clear();
    QCOMPARE(f.NextTaskTime(), 0.0);
    QCOMPARE(log.Entries, QStringList{"QvField|Done|Done failed due to RepetitionPeriodItems and "
                                      "RepetitionPeriod interval colision; FileId = 1; ID = 3"});
  }

  void unknownEndTypeRaises() {
    TQvCathegories cats;
    TQvField f(&cats);
    f.SetRepetitionActive(true);
    f.SetRepetitionPeriodNumber(1);
    f.SetRepetitionPeriodType(qvfptDays);
    // The setter accepts a number outside the known end types. NextTaskTime and Done must raise on
    // it, not treat it as one of the known ends.
    f.SetRepetitionEndType(TQvFieldRepetitionEndType(3));
    QVERIFY_THROWS_EXCEPTION(Exception, f.NextTaskTime());
    QVERIFY_THROWS_EXCEPTION(Exception, f.Done(false));
  }

  void doneOneTime_data() {
    QTest::addColumn<bool>("confirm");
    // The answer given to the question box; -1 stands in the row where no box may appear.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("log");
    const QString ask = "QvField|Done|RequireUserConfirm: True";
    const QString plain = "QvField|Done|RepetitionActive: False";
    QTest::newRow("no question") << false << -1 << true
                                 << QStringList{"QvField|Done|RequireUserConfirm: False", plain};
    QTest::newRow("confirmed") << true << int(Platform::TMsgResult::Yes) << true
                               << QStringList{ask, plain};
    // A refusal stops Done before it looks at the repetition, so the second log entry is the abort
    // and the result is false.
    QTest::newRow("declined") << true << int(Platform::TMsgResult::No) << false
                              << QStringList{ask, "QvField|Done|Aborted by user."};
  }

  void doneOneTime() {
    QFETCH(bool, confirm);
    QFETCH(int, answer);
    QFETCH(bool, result);
    QFETCH(QStringList, log);
    LogCapture entries;
    ScriptedBoxes boxes({Platform::TMsgResult(answer)});
    int changes = 0;
    TQvCathegories cats;
    TQvField f(&cats);
    f.SetTaskTime(DT("04.10.2010 10:00"));
    f.SetOnChange([&changes] { ++changes; });
    // Setting the handler has already called it once, so the count starts again here.
    changes = 0;
    entries.Entries.clear();
    // True tells the caller that the event is to be deleted. Done does not do that itself, so the
    // event must stay unchanged and fire nothing.
    QCOMPARE(f.Done(confirm), result);
    QCOMPARE(entries.Entries, log);
    QCOMPARE(changes, 0);
    QCOMPARE(f.TaskTime(), DT("04.10.2010 10:00"));
    QCOMPARE(boxes.Requests.size(), size_t(confirm ? 1 : 0));
    if (confirm) {
      // front() needs at least one request; the comparison of the count above has returned from
      // the test otherwise.
      const Platform::TMessageRequest &box = boxes.Requests.front();
      QCOMPARE(box.Text, QString("Opravdu chcete událost zpracovat jako hotovou?\n\nPoznámka: "
                                 "Datum vybrané události bude posunuto o zvolenou periodu, "
                                 "případně bude událost vymazána, jedná-li se o její poslední "
                                 "iteraci či o jednorázovou akci."));
      QCOMPARE(box.Icon, Platform::TMsgIcon::Question);
      QCOMPARE(box.Buttons, Platform::TMsgButtons::YesNo);
    }
  }

  void doneDeclinedLeavesRepeatingEventAlone() {
    ScriptedBoxes boxes({Platform::TMsgResult::No});
    TQvCathegories cats;
    TQvField f(&cats);
    Repeat(f, 1, qvfptDays, qvfretCount);
    f.SetRepetitionEndCount(2);
    // False is also the answer after a successful move, so the due time and the count have to be
    // checked to see that nothing happened.
    QVERIFY(!f.Done(true));
    QCOMPARE(f.TaskTime(), DT("04.10.2010 10:00"));
    QCOMPARE(f.RepetitionEndCount(), 2);
  }

  void doneCountedRepetition() {
    LogCapture log;
    TQvCathegories cats;
    TQvField f(&cats);
    Repeat(f, 1, qvfptWeeks, qvfretCount);
    f.SetRepetitionEndCount(1);
    // One occurrence is left, so Done moves the event by a week to 11.10. and lowers the count to
    // 0. The next call finds nothing further, returns true and leaves the due time alone.
    QVERIFY(!f.Done(false));
    QCOMPARE(f.TaskTime(), DT("11.10.2010 10:00"));
    QCOMPARE(f.RepetitionEndCount(), 0);
    QCOMPARE(f.NextTaskTime(), -1.0);
    log.Entries.clear();
    QVERIFY(f.Done(false));
    QCOMPARE(log.Entries.last(), QString("QvField|Done|No futher repetition, marking to delete."));
    QCOMPARE(f.TaskTime(), DT("11.10.2010 10:00"));
  }

  void doneTimedRepetition() {
    TQvCathegories cats;
    TQvField f(&cats);
    Repeat(f, 1, qvfptDays, qvfretAbsolute);
    f.SetRepetitionEndTime(DT("05.10.2010 10:00"));
    // The next occurrence, 05.10. at 10:00, falls exactly on the end time and still counts. The
    // second call would lead to 06.10., past the end, and therefore reports the event for
    // deletion.
    QVERIFY(!f.Done(false));
    QCOMPARE(f.TaskTime(), DT("05.10.2010 10:00"));
    QVERIFY(f.Done(false));
    QCOMPARE(f.TaskTime(), DT("05.10.2010 10:00"));
  }

  void doneMovesAbsoluteWarningAndExpiry() {
    TestClock clock(DT("01.10.2010 08:00"));
    QString order;
    TQvCathegories cats;
    TQvField f(&cats);
    Repeat(f, 2, qvfptDays, qvfretPermanent);
    f.SetBeforeActive(true);
    f.SetBeforeType(qvfbtAbsolute);
    f.SetBeforeAbsoluteTime(DT("03.10.2010 10:00"));
    f.SetAfterAbsoluteTime(DT("04.10.2010 12:00")); // moves although the expiry is off
    // Postponed by hand. Moving the absolute warning by two days, from 03.10. to 05.10., must
    // replace this with the new warning time.
    f.RemindLater(DT("04.10.2010 09:00"));
    f.SetOnChange([&order] { order += 'C'; });
    f.SetOnTimeChange([&order](TQvField *) { order += 'T'; });
    order.clear();
    clock.Set(DT("02.10.2010 08:00"));
    QVERIFY(!f.Done(false));
    QCOMPARE(Text(f.TaskTime()), QString("06.10.2010 10:00:00.000"));
    QCOMPARE(Text(f.BeforeAbsoluteTime()), QString("05.10.2010 10:00:00.000"));
    QCOMPARE(Text(f.AfterAbsoluteTime()), QString("06.10.2010 12:00:00.000"));
    QCOMPARE(Text(f.RemindTime()), QString("05.10.2010 10:00:00.000"));
    QCOMPARE(f.LastUpdate(), DT("02.10.2010 08:00"));
    // warning (moves the remind time: C C), expiry, task time (no remind move: T C), final C
    QCOMPARE(order, QString("CCCTCC"));
  }

  // Done that would take the event, or a time it moves along, beyond year 9999 tells so and
  // moves nothing.
  void doneBeyondTheCalendarChangesNothing_data() {
    QTest::addColumn<int>("years");
    QTest::addColumn<QString>("absoluteTimes");
    // The first row fails on the next occurrence itself, in year 11030. In the second the event
    // would move to a valid 2031, but the absolute times of 9999 go along by one year and leave
    // the calendar, though warning and expiry are not switched on.
    QTest::newRow("next occurrence after year 9999") << 9000 << "01.01.2031";
    QTest::newRow("absolute expiry moved past year 9999") << 1 << "01.06.9999";
  }

  void doneBeyondTheCalendarChangesNothing() {
    QFETCH(int, years);
    QFETCH(QString, absoluteTimes);
    TestClock clock(Earlier);
    TQvCathegories cats;
    TQvField f(&cats);
    f.SetTaskTime(DT("04.10.2030 10:00"));
    f.SetRepetitionActive(true);
    f.SetRepetitionPeriodNumber(years);
    f.SetRepetitionPeriodType(qvfptYears);
    f.SetRepetitionEndType(qvfretPermanent);
    f.SetBeforeAbsoluteTime(DateTime::StrToDateTime(absoluteTimes));
    f.SetAfterAbsoluteTime(DateTime::StrToDateTime(absoluteTimes));
    int changes = 0;
    f.SetOnChange([&changes] { ++changes; });
    changes = 0;
    const TQvFieldValues values = f.Values();
    clock.Set(Later);
    // Written out instead of using the macro because the message is compared too. EConvertError is
    // caught first, since the handler for Exception below would otherwise take it, and the user
    // must get a sentence about the event and not an error of the arithmetic.
    try {
      f.Done(false);
      QFAIL("Done must raise");
    } catch (const EConvertError &) {
      QFAIL("the arithmetic's own error");
    } catch (const Exception &e) {
      QCOMPARE(e.Message(), QString("Označení úkolu jako Hotový se nepovedlo, neboť další výskyt "
                                    "události by vyšel mimo rozsah kalendáře (roky 1 až 9999)."));
    }
    QCOMPARE(changes, 0);
    QVERIFY(f.Values() == values);
    QCOMPARE(f.LastUpdate(), Earlier);
  }

  // At the calendar's end an event whose repetition is over has no further occurrence and is
  // done like any other; only one that would go on past year 9999 is refused.
  void doneAtTheCalendarsEnd_data() {
    QTest::addColumn<QString>("task");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("weekdays");
    QTest::addColumn<int>("endType");
    QTest::addColumn<int>("endCount");
    QTest::addColumn<QString>("endTime");
    // True means that the repetition is over, so NextTaskTime gives -1 and Done true. False means
    // that an occurrence is still due but lies past the calendar, so both raise.
    QTest::addColumn<bool>("deleted");
    const int absolute = qvfretAbsolute, count = qvfretCount, permanent = qvfretPermanent;
    const QList<int> any;
    // The day after 31.12.9999 cannot be computed at all. The end of the repetition has to be
    // recognised without that date, or an event that is simply over could not be marked done.
    QTest::newRow("daily, ending that day") << "31.12.9999 10:00" << 1 << int(qvfptDays) << any
                                            << absolute << 0 << "31.12.9999 23:59" << true;
    QTest::newRow("every 15 minutes, ending at its time")
        << "31.12.9999 23:50" << 15 << int(qvfptMinutes) << any << absolute << 0
        << "31.12.9999 23:50" << true;
    QTest::newRow("hourly, none left")
        << "31.12.9999 23:30" << 1 << int(qvfptHours) << any << count << 0 << "" << true;
    QTest::newRow("weekly, ending") << "28.12.9999 10:00" << 1 << int(qvfptWeeks) << any << absolute
                                    << 0 << "31.12.9999" << true;
    // The search for a Monday passes 31.12.9999 without finding one and runs out of the calendar.
    // Since the repetition ends there as well, this counts as being over and not as an error.
    QTest::newRow("Mondays only, ending")
        << "30.12.9999 10:00" << 1 << int(qvfptDays) << QList<int>{1} << absolute << 0
        << "31.12.9999 23:59" << true;
    QTest::newRow("monthly, none left")
        << "15.12.9999 10:00" << 1 << int(qvfptMonths) << any << count << 0 << "" << true;
    QTest::newRow("yearly, ending") << "01.06.9999 10:00" << 1 << int(qvfptYears) << any << absolute
                                    << 0 << "31.12.9999" << true;
    // With one occurrence left, the event would have to move to 01.01.10000, so it is refused.
    QTest::newRow("daily, one left")
        << "31.12.9999 10:00" << 1 << int(qvfptDays) << any << count << 1 << "" << false;
    QTest::newRow("hourly for good")
        << "31.12.9999 23:30" << 1 << int(qvfptHours) << any << permanent << 0 << "" << false;
  }

  void doneAtTheCalendarsEnd() {
    QFETCH(QString, task);
    QFETCH(int, number);
    QFETCH(int, type);
    QFETCH(QList<int>, weekdays);
    QFETCH(int, endType);
    QFETCH(int, endCount);
    QFETCH(QString, endTime);
    QFETCH(bool, deleted);
    TestClock clock(Earlier);
    TQvCathegories cats;
    TQvField f(&cats);
    f.SetTaskTime(DateTime::StrToDateTime(task));
    f.SetRepetitionActive(true);
    f.SetRepetitionPeriodNumber(number);
    f.SetRepetitionPeriodType(TQvFieldPeriodType(type));
    // The filter is switched on only for rows that name weekdays. An active but empty set would
    // allow no day at all and give a collision.
    f.SetRepetitionPeriodItemsActive(!weekdays.isEmpty());
    TQvFieldPeriodItems set;
    for (const int day : weekdays)
      set.Include(day);
    f.SetRepetitionPeriodItems(set);
    f.SetRepetitionEndType(TQvFieldRepetitionEndType(endType));
    f.SetRepetitionEndCount(endCount);
    if (!endTime.isEmpty())
      f.SetRepetitionEndTime(DateTime::StrToDateTime(endTime));
    const TQvFieldValues values = f.Values();
    clock.Set(Later);
    if (deleted) {
      QCOMPARE(f.NextTaskTime(), -1.0);
      QVERIFY(f.Done(false));
    } else {
      // NextTaskTime lets the range error through as it is, while for Done any Exception is
      // accepted, because it raises one with its own message for the user.
      QVERIFY_THROWS_EXCEPTION(EConvertError, f.NextTaskTime());
      QVERIFY_THROWS_EXCEPTION(Exception, f.Done(false));
    }
    QVERIFY(f.Values() == values);
    QCOMPARE(f.LastUpdate(), Earlier);
    // The editor stores what Done can handle.
    QCOMPARE(TQvField::FindTimeFault(values) == TQvFieldTimeFault::None, deleted);
  }

  void doneCollisionRaisesAndChangesNothing_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("itemsActive");
    QTest::addColumn<QString>("message");
    const QString collision = "Označení úkolu jako Hotový se nepovedlo, neboť nastavený interval "
                              "a povolené dny/měsíce spolu kolidují.";
    // The user is told why: such a period would never move the event, whatever days it allows.
    const QString stuck = "Označení úkolu jako Hotový se nepovedlo, neboť nastavený interval "
                          "opakování událost nikdy neposune dál.";
    QTest::newRow("collision") << 7 << int(qvfptDays) << true << collision;
    QTest::newRow("period number 0") << 0 << int(qvfptMonths) << false << stuck;
    // Both complaints could apply here. The one about a period that does not move has to win,
    // since allowing other days would not help.
    QTest::newRow("period number 0, days allowed") << 0 << int(qvfptDays) << true << stuck;
    QTest::newRow("negative period number") << -2 << int(qvfptDays) << false << stuck;
    QTest::newRow("no period type") << 1 << int(qvfptNone) << false << stuck;
  }

  void doneCollisionRaisesAndChangesNothing() {
    QFETCH(int, number);
    QFETCH(int, type);
    QFETCH(bool, itemsActive);
    QFETCH(QString, message);
    int changes = 0;
    TQvCathegories cats;
    TQvField f(&cats);
    Repeat(f, number, TQvFieldPeriodType(type), qvfretPermanent);
    f.SetRepetitionPeriodItemsActive(itemsActive);
    // Allows Tuesday in each row, though it counts only where the filter is on. From Monday
    // 04.10.2010 steps of 7 days never reach it, which gives the collision.
    f.SetRepetitionPeriodItems({2});
    f.SetOnChange([&changes] { ++changes; });
    changes = 0;
    try {
      f.Done(false);
      QFAIL("Done must raise");
    } catch (const Exception &e) {
      QCOMPARE(e.Message(), message);
    }
    // The error must come before the first change: no handler has fired and the due time is still
    // the one set by Repeat.
    QCOMPARE(changes, 0);
    QCOMPARE(f.TaskTime(), DT("04.10.2010 10:00"));
  }
};

// Runs the tests without a display. The moc output is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(tst_Field)
#include "tst_Field.moc"

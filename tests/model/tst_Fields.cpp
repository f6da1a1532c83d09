#include "FieldTestKit.h"
#include "u_Cathegories.h"
#include "u_Field.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <stdexcept>

namespace {

QList<int> IDs(const TQvFields &fields) {
  QList<int> ids;
  for (int i = 0; i < fields.Count(); ++i)
    ids << fields.Items(i)->ID();
  return ids;
}

// The list order as a plain walk gives it: the moved event is taken out and put back before the
// first event whose task time is strictly later.
void ReferenceMove(QList<TQvField *> &order, TQvField *moved) {
  order.removeOne(moved);
  qsizetype pos = 0;
  while (pos < order.size() && !(order[pos]->TaskTime() > moved->TaskTime()))
    ++pos;
  order.insert(pos, moved);
}

QList<TQvField *> Pointers(const TQvFields &fields) {
  QList<TQvField *> result;
  for (int i = 0; i < fields.Count(); ++i)
    result << fields.Items(i);
  return result;
}

// Everything a list shows of its events, in its order, and of its categories; and whether each
// event reports its changes to the handler it was given.
QStringList Shown(const TQvFields &fields, const int &changes) {
  QStringList out;
  for (int i = 0; i < fields.Count(); ++i) {
    TQvField *f = fields.Items(i);
    const QString stamp = QString::number(f->LastUpdate(), 'g', 17);
    const int before = changes;
    f->SetAutoShowDetails(!f->AutoShowDetails());
    out << QStringLiteral("%1 id %2 file %3 %4 stamped %5 reports %6")
               .arg(f->Description())
               .arg(f->ID())
               .arg(f->FileID())
               .arg(f->Cathegory(), stamp)
               .arg(changes - before);
  }
  for (int i = 0; i < fields.Cathegories()->Count(); ++i)
    out << fields.Cathegories()->Items(i)->Text() + ": " +
               QString::number(fields.Cathegories()->Items(i)->Count());
  return out;
}

// A list holding events of database 1 with the given task times (0: never set).
void Fill(TQvFields &fields, const QList<TDateTime> &times) {
  for (qsizetype i = 0; i < times.size(); ++i) {
    TQvField *f = fields.Add();
    f->SetFileID(1);
    f->SetTaskTime(times[i]);
    f->SetCathegory(QStringLiteral("c%1").arg(i % 2));
    f->SetDescription(QStringLiteral("old %1").arg(i));
  }
}

// Events of another database, filled apart from any list.
std::vector<std::unique_ptr<TQvField>> Unlisted(const QList<TDateTime> &times) {
  std::vector<std::unique_ptr<TQvField>> events;
  for (qsizetype i = 0; i < times.size(); ++i) {
    events.push_back(std::make_unique<TQvField>(nullptr));
    events.back()->SetTaskTime(times[i]);
    events.back()->SetCathegory(QStringLiteral("c%1").arg(i % 3));
    events.back()->SetDescription(QStringLiteral("new %1").arg(i));
  }
  return events;
}

// The event with the ID as a walk from the start finds it.
TQvField *ScanForID(const TQvFields &fields, int id) {
  for (int i = 0; i < fields.Count(); ++i)
    if (fields.Items(i)->ID() == id)
      return fields.Items(i);
  return nullptr;
}

// Keeps the earliest of the times strictly after the moment; 0 stands for none.
void KeepEarliestAfter(TDateTime &earliest, TDateTime value, TDateTime now) {
  if (now < value && (earliest == 0 || value < earliest))
    earliest = value;
}

// The due state as one walk from the start over the events as they stand gives it.
TQvFields::TDueState WalkedDueState(const TQvFields &fields, TDateTime now) {
  TQvFields::TDueState state;
  for (int i = 0; i < fields.Count(); ++i) {
    TQvField *f = fields.Items(i);
    if (f->RemindTime() <= now) {
      ++state.CountDueRemind;
      if (!state.NearestDueField || f->TaskTime() < state.NearestDueField->TaskTime())
        state.NearestDueField = f;
    }
    state.CountDueTask += f->TaskTime() <= now ? 1 : 0;
    KeepEarliestAfter(state.MinFutureRemindTime, f->RemindTime(), now);
    KeepEarliestAfter(state.MinFutureTaskTime, f->TaskTime(), now);
    if (f->AfterActive())
      KeepEarliestAfter(state.MinFutureAfterTime, f->AfterTime(), now);
  }
  return state;
}

QString Described(const TQvFields::TDueState &state) {
  return QStringLiteral("due %1/%2 nearest %3 next %4 %5 %6")
      .arg(state.CountDueRemind)
      .arg(state.CountDueTask)
      .arg(state.NearestDueField ? state.NearestDueField->ID() : -1)
      .arg(Text(state.MinFutureRemindTime), Text(state.MinFutureTaskTime),
           Text(state.MinFutureAfterTime));
}

} // namespace

class tst_Fields : public QObject {
  Q_OBJECT

private slots:
  void idsCountUpAndAreNeverReused() {
    TQvFields fields;
    QCOMPARE(fields.Add()->ID(), 0);
    QCOMPARE(fields.Add()->ID(), 1);
    QCOMPARE(fields.Insert(0)->ID(), 2);
    fields.DeleteID(2);
    fields.DeleteID(1);
    QCOMPARE(fields.Add()->ID(), 3);
    QCOMPARE(IDs(fields), QList<int>({0, 3}));
    QCOMPARE(fields.FindByID(3), fields.Items(1));
    QCOMPARE(fields.FindByID(1), nullptr);
  }

  void insertOutsideTheListRaises() {
    TQvFields fields;
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, fields.Insert(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, fields.Insert(-1));
    QCOMPARE(fields.Count(), 0);
    QCOMPARE(fields.Cathegories()->Count(), 0);
  }

  void equalTaskTimesKeepTheOrderOfArrival() {
    TQvFields fields;
    TQvField *first = fields.Add();
    first->SetTaskTime(DT("01.10.2010 10:00"));
    TQvField *early = fields.Add();
    early->SetTaskTime(DT("01.10.2010 09:00"));
    TQvField *second = fields.Add();
    second->SetTaskTime(DT("01.10.2010 10:00"));
    QCOMPARE(Pointers(fields), QList<TQvField *>({early, first, second}));

    // An event that moves lands behind the events that already have its task time.
    early->SetTaskTime(DT("01.10.2010 10:00"));
    QCOMPARE(Pointers(fields), QList<TQvField *>({first, second, early}));
  }

  void doneMovesBehindEqualTaskTimes() {
    TQvFields fields;
    TQvField *daily = fields.Add();
    daily->SetTaskTime(DT("01.10.2010 10:00"));
    daily->SetRepetitionActive(true);
    daily->SetRepetitionPeriodNumber(1);
    daily->SetRepetitionPeriodType(qvfptDays);
    daily->SetRepetitionEndType(qvfretPermanent);
    TQvField *next = fields.Add();
    next->SetTaskTime(DT("02.10.2010 10:00"));
    TQvField *later = fields.Add();
    later->SetTaskTime(DT("03.10.2010 10:00"));
    QVERIFY(!daily->Done(false));
    QCOMPARE(Pointers(fields), QList<TQvField *>({next, daily, later}));
  }

  // Random lists of one-time, repeating and unmovable events, many of them expired and many
  // sharing task times: the expiry pass leaves each list as marking its expired events done one
  // step at a time, each placed after every step, does, whatever the list's walk passes on the
  // way. A list with an unplaced event (task time never set) takes the one-by-one placement.
  void doneExpiredAsStepByStep_data() {
    QTest::addColumn<bool>("unplaced");
    QTest::newRow("sorted list") << false;
    QTest::newRow("list with an unplaced event") << true;
  }
  void doneExpiredAsStepByStep() {
    QFETCH(bool, unplaced);
    QRandomGenerator random(20101005);
    const TDateTime now = DT("05.10.2010 12:00");
    for (int round = 0; round < 40; ++round) {
      TQvFields passed;
      TQvFields stepped;
      const quint32 seed = random.generate();
      for (TQvFields *fields : {&passed, &stepped}) {
        QRandomGenerator events(seed);
        for (int i = 0; i < 30; ++i) {
          TQvField *f = fields->Add();
          f->SetDescription(QString::number(i));
          f->SetTaskTime(now - events.bounded(12) / 4.0);
          const int kind = events.bounded(4);
          if (kind > 0) {
            f->SetRepetitionPeriodType(kind == 1 ? qvfptDays : qvfptHours);
            f->SetRepetitionPeriodNumber(kind == 3 ? 0 : 1 + events.bounded(5));
            f->SetRepetitionEndType(qvfretPermanent);
            f->SetRepetitionActive(true);
          }
          f->SetAfterType(qvfatRelative);
          f->SetAfterRelativeNumber(events.bounded(3));
          f->SetAfterRelativeType(qvfptHours);
          f->SetAfterActive(events.bounded(4) != 0);
        }
        if (unplaced)
          fields->Add()->SetDescription(QStringLiteral("unplaced"));
      }

      QList<int> deleted;
      QList<int> failed;
      const TQvFields::TExpiryPass pass =
          passed.DoneExpired(now, [&deleted](int ID) { deleted << ID; });
      for (const auto &failure : pass.Failures)
        failed << failure.first;

      QList<int> steppedDeleted;
      QList<int> steppedFailed;
      bool steppedChanged = false;
      const QList<TQvField *> before = Pointers(stepped);
      for (qsizetype i = before.size(); i-- > 0;) {
        TQvField *f = before[i];
        try {
          while (f->AfterActive() && now > f->AfterTime()) {
            const bool last = f->Done(false);
            steppedChanged = true;
            if (last) {
              steppedDeleted << f->ID();
              stepped.DeleteID(f->ID());
              break;
            }
          }
        } catch (const std::exception &) {
          steppedFailed << f->ID();
        }
      }

      QCOMPARE(deleted, steppedDeleted);
      QCOMPARE(failed, steppedFailed);
      QCOMPARE(pass.Changed, steppedChanged);
      QCOMPARE(IDs(passed), IDs(stepped));
      for (int i = 0; i < passed.Count(); ++i)
        QCOMPARE(passed.Items(i)->TaskTime(), stepped.Items(i)->TaskTime());
    }
  }

  void taskTimeZeroStaysWhereAdded() {
    TQvFields fields;
    fields.Add()->SetTaskTime(DT("01.10.2010 10:00"));
    TQvField *zero = fields.Add();
    zero->SetTaskTime(0);
    QCOMPARE(fields.Items(1), zero);
  }

  // Random adds, inserts, time changes and deletions: the list must always stand exactly as the
  // plain walk puts it, also while unplaced events break the order.
  void orderMatchesThePlainWalk() {
    QRandomGenerator random(20101004);
    TQvFields fields;
    QList<TQvField *> order;
    for (int step = 0; step < 4000; ++step) {
      const int action = random.bounded(10);
      if (action < 2 || order.isEmpty()) {
        const int index = random.bounded(fields.Count() + 1);
        TQvField *f = action == 0 ? fields.Insert(index) : fields.Add();
        order.insert(action == 0 ? index : order.size(), f);
        f->SetFileID(random.bounded(4));
      } else if (action < 8) {
        TQvField *f = order[random.bounded(order.size())];
        const TDateTime time = random.bounded(6) - 1;
        const bool moves = f->TaskTime() != time;
        f->SetTaskTime(time);
        if (moves)
          ReferenceMove(order, f);
      } else if (action == 8) {
        TQvField *f = order.takeAt(random.bounded(order.size()));
        fields.DeleteID(f->ID());
      } else if (random.bounded(20) == 0) {
        const int file = random.bounded(4);
        order.removeIf([file](TQvField *f) { return f->FileID() == file; });
        fields.DeleteFileID(file);
      }
      QCOMPARE(Pointers(fields), order);
    }
  }

  // A file read in random order: bursts of added events that get their task times at once, with
  // the list looked at only between bursts, so many moved events wait to be placed together.
  // Times are never 0, so every event leaves its first place and the list stays orderable.
  // Between bursts a placed event moves, two events are added and timed last one first, or one
  // is deleted.
  void randomOrderLoadMatchesThePlainWalk() {
    QRandomGenerator random(20101005);
    TQvFields fields;
    QList<TQvField *> order;
    const auto addTimed = [&](TQvField *f) {
      f->SetTaskTime(random.bounded(6) + 1);
      ReferenceMove(order, f);
    };
    for (int burst = 0; burst < 300; ++burst) {
      const int size = random.bounded(60);
      for (int i = 0; i < size; ++i) {
        order << fields.Add();
        addTimed(order.last());
      }
      const int action = random.bounded(4);
      if (action == 0 && !order.isEmpty()) {
        TQvField *f = order[random.bounded(order.size())];
        f->SetTaskTime(random.bounded(6) + 1.5);
        ReferenceMove(order, f);
      } else if (action == 1) {
        TQvField *first = fields.Add();
        TQvField *second = fields.Add();
        order << first << second;
        addTimed(second);
        addTimed(first);
      } else if (action == 2 && !order.isEmpty()) {
        fields.DeleteID(order.takeAt(random.bounded(order.size()))->ID());
      }
      QCOMPARE(Pointers(fields), order);
    }
  }

  void adoptAllAsOneByOne_data() {
    QTest::addColumn<QList<TDateTime>>("listed");
    QTest::addColumn<QList<TDateTime>>("adopted");
    QTest::newRow("into an empty list") << QList<TDateTime>{} << QList<TDateTime>{5, 4, 3, 3, 2};
    QTest::newRow("ties with the list's own and among themselves")
        << QList<TDateTime>{1, 2, 3} << QList<TDateTime>{2, 1, 3, 2, 1.5, 4};
    QTest::newRow("beyond the list's latest, and before 1899")
        << QList<TDateTime>{-2, 5} << QList<TDateTime>{5, 6, -3, 5};
    QTest::newRow("a task time of 0 stays where it came")
        << QList<TDateTime>{1, 2} << QList<TDateTime>{2, 0, 1, 3};
    QTest::newRow("list out of order") << QList<TDateTime>{3, 0, 1} << QList<TDateTime>{2, 4, 0.5};
    QList<TDateTime> many;
    QRandomGenerator random(20240601);
    for (int i = 0; i < 10000; ++i)
      many << random.bounded(50) + 1;
    QTest::newRow("more than a thread takes at a time") << QList<TDateTime>{7, 20, 20} << many;
  }
  // Taking many events over at once leaves the list as taking each in turn, giving it its file
  // and handler, does: places, IDs, files, stamps, handlers and the category registry.
  void adoptAllAsOneByOne() {
    QFETCH(QList<TDateTime>, listed);
    QFETCH(QList<TDateTime>, adopted);
    int changes = 0;
    const TQvFieldOnChange handler = [&changes] { ++changes; };
    TestClock clock(DateTime::EncodeDate(2024, 6, 1));
    const auto fill = [&](TQvFields &fields) {
      clock.Set(DateTime::EncodeDate(2024, 6, 1));
      Fill(fields, listed);
      std::vector<std::unique_ptr<TQvField>> events = Unlisted(adopted);
      clock.Set(DateTime::EncodeDate(2024, 6, 2));
      return events;
    };
    TQvFields oneByOne;
    for (std::unique_ptr<TQvField> &event : fill(oneByOne)) {
      TQvField *f = oneByOne.Adopt(std::move(event));
      f->SetFileID(2);
      f->SetOnChange({});
      f->SetOnChange(handler);
    }
    const QStringList expected = Shown(oneByOne, changes);

    TQvFields together;
    std::vector<std::unique_ptr<TQvField>> events = fill(together);
    changes = 0;
    together.AdoptAll(std::move(events), 2, handler);
    QCOMPARE(changes, 1);
    QCOMPARE(Shown(together, changes), expected);
  }

  void deleteIDOfMissingEventOnlyLogs() {
    LogCapture log;
    TQvFields fields;
    fields.Add();
    fields.DeleteID(5);
    QCOMPARE(fields.Count(), 1);
    QCOMPARE(log.Entries, QStringList{"QvFields|DeleteID|ID: 5"});
  }

  void deleteFileIDFreesOnlyThatFile() {
    LogCapture log;
    int changes = 0;
    TQvFields fields;
    for (const int file : {1, 2, 1, 3, 1}) {
      TQvField *f = fields.Add();
      f->SetFileID(file);
      f->SetOnChange([&changes] { ++changes; });
    }
    changes = 0;
    log.Entries.clear();
    fields.DeleteFileID(1);
    QCOMPARE(changes, 3);
    QCOMPARE(IDs(fields), QList<int>({1, 3}));
    QCOMPARE(log.Entries, QStringList{"QvFields|DeleteFileID|FileID: 1"});
  }

  void destroyingTheListFreesEveryEvent() {
    int changes = 0;
    {
      TQvFields fields;
      for (int i = 0; i < 3; ++i)
        fields.Add()->SetOnChange([&changes] { ++changes; });
      changes = 0;
    }
    QCOMPARE(changes, 3);
  }

  // At the end of the process the events are left to the system: the list is empty, and no
  // event is freed, so none fires its last OnChange and each still holds its values.
  void eventsLeftToExitAreNotFreed() {
    int changes = 0;
    TQvField *first = nullptr;
    {
      TQvFields fields;
      for (int i = 0; i < 3; ++i) {
        TQvField *f = fields.Add();
        f->SetTaskTime(3 - i);
        f->SetOnChange([&changes] { ++changes; });
      }
      first = fields.Items(0);
      changes = 0;
      fields.LeaveToExit();
      QCOMPARE(fields.Count(), 0);
    }
    QCOMPARE(changes, 0);
    QCOMPARE(first->TaskTime(), 1.0);
  }

  void fileIDHandlerReachesOldAndNewEvents() {
    QList<TQvField *> senders;
    TQvFields fields;
    TQvField *before = fields.Add();
    fields.SetOnFieldFileIDChange([&senders](TQvField *sender) { senders << sender; });
    TQvField *after = fields.Add();
    before->SetFileID(1);
    after->SetFileID(2);
    QCOMPARE(senders, QList<TQvField *>({before, after}));
  }

  void minimumQueries_data() {
    QTest::addColumn<QList<TDateTime>>("times");
    QTest::addColumn<QList<bool>>("afterActive");
    QTest::addColumn<TDateTime>("remind");
    QTest::addColumn<TDateTime>("task");
    QTest::addColumn<TDateTime>("after");
    const TDateTime now = DT("10.10.2030 10:00");
    const TDateTime minute = 1.0 / 1440;
    QTest::newRow("empty") << QList<TDateTime>{} << QList<bool>{} << 0.0 << 0.0 << 0.0;
    QTest::newRow("now and earlier")
        << QList<TDateTime>{now, now - minute} << QList<bool>{true, true} << 0.0 << 0.0 << 0.0;
    QTest::newRow("earliest after now")
        << QList<TDateTime>{now + 2 * minute, now, now + minute, now + 3 * minute}
        << QList<bool>{true, true, false, true} << now + minute << now + minute << now + 2 * minute;
    QTest::newRow("expiry off is ignored") << QList<TDateTime>{now + minute} << QList<bool>{false}
                                           << now + minute << now + minute << 0.0;
  }

  void minimumQueries() {
    QFETCH(QList<TDateTime>, times);
    QFETCH(QList<bool>, afterActive);
    QFETCH(TDateTime, remind);
    QFETCH(TDateTime, task);
    QFETCH(TDateTime, after);
    TestClock clock(DT("10.10.2030 10:00"));
    TQvFields fields;
    for (qsizetype i = 0; i < times.size(); ++i) {
      TQvField *f = fields.Add();
      f->SetTaskTime(times[i]);
      f->SetAfterActive(afterActive[i]);
    }
    QCOMPARE(fields.MinFutureRemindTime(), remind);
    QCOMPARE(fields.MinFutureTaskTime(), task);
    QCOMPARE(fields.MinFutureAfterTime(), after);
  }

  // The counts and the nearest due event for the title and the tray, from the same walk as the
  // three times: due means not later than the moment, the nearest is the earliest task among
  // the due events and the first in list order among equal ones.
  // Before 30.12.1899 the stored value's days count backwards while its fraction still adds the
  // time of day, so within such a day a later time is a smaller value. The list stands in the
  // order of the time itself, as Qt's calendar counts it, whichever order the events come in and
  // whether they are timed one by one or taken over all at once; the nearest due event is the
  // earliest on that line too.
  void listOrdersAlongTheTimeline_data() {
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<bool>("together");
    const QStringList timeline{"01.01.1800 08:00", "01.01.1800 16:00", "24.06.1812 06:00",
                               "24.06.1812 12:00", "28.12.1899 23:59", "29.12.1899 06:00",
                               "29.12.1899 18:00", "30.12.1899 00:01", "30.12.1899 12:00",
                               "31.12.1899 06:00", "01.01.2024 08:00"};
    QStringList reversed = timeline;
    std::reverse(reversed.begin(), reversed.end());
    QStringList shuffled;
    for (const int i : {6, 0, 9, 5, 2, 10, 1, 7, 4, 3, 8})
      shuffled << timeline[i];
    QTest::newRow("in order, one by one") << timeline << false;
    QTest::newRow("reversed, one by one") << reversed << false;
    QTest::newRow("shuffled, one by one") << shuffled << false;
    QTest::newRow("reversed, all at once") << reversed << true;
    QTest::newRow("shuffled, all at once") << shuffled << true;
  }
  void listOrdersAlongTheTimeline() {
    QFETCH(QStringList, times);
    QFETCH(bool, together);
    TQvFields fields;
    std::vector<std::unique_ptr<TQvField>> events;
    for (const QString &time : std::as_const(times)) {
      TQvField *f =
          together ? events.emplace_back(std::make_unique<TQvField>(nullptr)).get() : fields.Add();
      f->SetDescription(time);
      f->SetTaskTime(DateTime::StrToDateTime(time));
    }
    if (together)
      fields.AdoptAll(std::move(events), 1, {});
    QStringList expected = times;
    const auto onTheCalendar = [](const QString &text) {
      return QDateTime::fromString(text, QStringLiteral("dd.MM.yyyy HH:mm"));
    };
    std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
      return onTheCalendar(a) < onTheCalendar(b);
    });
    QStringList shown;
    for (int i = 0; i < fields.Count(); ++i)
      shown << fields.Items(i)->Description();
    QCOMPARE(shown, expected);
    const TQvFields::TDueState due = fields.DueState(DT("01.06.2030 12:00"));
    QVERIFY(due.NearestDueField);
    QCOMPARE(due.NearestDueField->Description(), expected.first());
  }

  void dueState() {
    const TDateTime now = DT("10.10.2030 10:00");
    const TDateTime minute = 1.0 / 1440;
    TQvFields fields;
    const auto add = [&fields](TDateTime task, TDateTime remind, const QString &text) {
      TQvField *f = fields.Add();
      f->SetTaskTime(task);
      f->RemindLater(remind);
      f->SetDescription(text);
    };
    add(now - 2 * minute, now + 5 * minute, QStringLiteral("task past, reminder put off"));
    add(now - minute, now, QStringLiteral("due now"));
    add(now - minute, now - minute, QStringLiteral("due, same task time"));
    add(now + minute, now - 3 * minute, QStringLiteral("due before its task"));
    add(now + 2 * minute, now + 2 * minute, QStringLiteral("ahead"));
    const TQvFields::TDueState state = fields.DueState(now);
    QCOMPARE(state.CountDueRemind, 3);
    QCOMPARE(state.CountDueTask, 3);
    QVERIFY(state.NearestDueField);
    QCOMPARE(state.NearestDueField->Description(), QStringLiteral("due now"));
    QCOMPARE(state.MinFutureRemindTime, now + 2 * minute);
    QCOMPARE(state.MinFutureTaskTime, now + minute);
    QCOMPARE(state.MinFutureAfterTime, 0.0);
    const TQvFields::TDueState empty = TQvFields().DueState(now);
    QCOMPARE(empty.CountDueRemind + empty.CountDueTask, 0);
    QVERIFY(!empty.NearestDueField);
  }

  // A list long enough to be walked in parts side by side (made small here) gives what a walk
  // from the start gives: among due events of equal task time the first in the list is the
  // nearest, though a later part finds its own; the found indices come in list order.
  void longListWalkedInPartsAsFromTheStart() {
    const int part = 1024;
    TQvFields::SetWalkPart(part);
    const auto restore = qScopeGuard([] { TQvFields::SetWalkPart(TQvFields::DefaultWalkPart); });
    const TDateTime now = DT("10.10.2030 10:00");
    const TDateTime minute = 1.0 / 1440;
    const int count = 3 * part + 5;
    const int firstDue = part + 10;
    TQvFields fields;
    for (int i = 0; i < count; ++i) {
      TQvField *f = fields.Add();
      f->SetTaskTime(now - minute);
      // Put off until a minute or more after the moment, up to the first due one.
      f->RemindLater(i < firstDue ? now + (firstDue - i) * minute : now);
      f->SetDescription(QString::number(i));
    }
    TQvField *expiring = fields.Items(2 * part + 100);
    expiring->SetAfterType(qvfatAbsolute);
    expiring->SetAfterAbsoluteTime(now + 30 * minute);
    expiring->SetAfterActive(true);
    QCOMPARE(fields.PartCount(), 3);
    const TQvFields::TDueState state = fields.DueState(now);
    QCOMPARE(state.CountDueRemind, count - firstDue);
    QCOMPARE(state.CountDueTask, count);
    QCOMPARE(state.NearestDueField, fields.Items(firstDue));
    QCOMPARE(state.MinFutureRemindTime, now + minute);
    QCOMPARE(state.MinFutureTaskTime, 0.0);
    QCOMPARE(state.MinFutureAfterTime, now + 30 * minute);

    std::vector<int> expected;
    for (int i = 0; i < count; ++i)
      if (fields.Items(i)->Description().endsWith(u'7'))
        expected.push_back(i);
    QCOMPARE(fields.IndicesWhere([](const TQvField &f) { return f.Description().endsWith(u'7'); }),
             expected);
  }

  // Found by its ID however the event came and went: added, inserted, taken over with many,
  // deleted by index, ID or file, all cleared; a freed event is gone from the lookup before its
  // last change report, as it is from the list.
  void findByIDAsTheScan_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 12; ++seed)
      QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
  }
  void findByIDAsTheScan() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    TQvFields fields(100);
    const auto someID = [&] {
      return fields.Count() == 0 ? -1 : fields.Items(random.bounded(fields.Count()))->ID();
    };
    for (int step = 0; step < 300; ++step) {
      switch (random.bounded(9)) {
      case 0:
        fields.Add()->SetFileID(random.bounded(3));
        break;
      case 1:
        fields.Insert(random.bounded(fields.Count() + 1))->SetTaskTime(random.bounded(20) + 1);
        break;
      case 2: {
        QList<TDateTime> times;
        for (int i = random.bounded(6); i > 0; --i)
          times << random.bounded(20) + 1;
        fields.AdoptAll(Unlisted(times), random.bounded(3), {});
        break;
      }
      case 3:
        if (fields.Count() > 0)
          fields.Delete(random.bounded(fields.Count()));
        break;
      case 4:
        fields.DeleteID(someID());
        break;
      case 5:
        fields.DeleteFileID(random.bounded(3));
        break;
      case 6:
        if (random.bounded(8) == 0)
          fields.Clear();
        break;
      default:
        if (fields.Count() > 0)
          fields.Items(random.bounded(fields.Count()))->SetTaskTime(random.bounded(20) + 1);
      }
      for (int id = 99; id <= fields.NextID(); ++id)
        QCOMPARE(fields.FindByID(id), ScanForID(fields, id));
    }

    TQvField *last = fields.Add();
    const int id = last->ID();
    TQvField *seenAtLastReport = last;
    last->SetOnChange([&] { seenAtLastReport = fields.FindByID(id); });
    fields.DeleteID(id);
    QCOMPARE(seenAtLastReport, nullptr);
  }

  // What the title and the timer are told, and what the expiry pass finds, follow every change
  // of the events and every move of the clock, forwards and back, though the list keeps what
  // its walks found while nothing changed: as a walk over the events as they stand, each time.
  void dueStateAndExpiryFollowEveryChange_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("walkPart");
    for (quint32 seed = 1; seed <= 16; ++seed)
      QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed)))
          << seed << (seed % 2 ? 7 : 1000);
  }
  void dueStateAndExpiryFollowEveryChange() {
    QFETCH(quint32, seed);
    QFETCH(int, walkPart);
    TQvFields::SetWalkPart(walkPart);
    const auto restore = qScopeGuard([] { TQvFields::SetWalkPart(TQvFields::DefaultWalkPart); });
    QRandomGenerator random(seed);
    const TDateTime minute = 1.0 / 1440;
    TDateTime now = DT("10.10.2030 10:00");
    TestClock clock(now);
    const auto around = [&] { return now + (random.bounded(240) - 120) * minute; };
    TQvFields fields;
    const auto some = [&] { return fields.Items(random.bounded(fields.Count())); };
    for (int i = 0; i < 30; ++i)
      fields.Add()->SetTaskTime(around());
    for (int step = 0; step < 400; ++step) {
      switch (random.bounded(9)) {
      case 0:
        fields.Add()->SetTaskTime(around());
        break;
      case 7:
        fields.AdoptAll(Unlisted({around(), around()}), 1, {});
        break;
      case 1:
        fields.Delete(random.bounded(fields.Count()));
        break;
      case 2:
        some()->SetTaskTime(around());
        break;
      case 3:
        some()->RemindLater(around());
        break;
      case 4: {
        TQvField *f = some();
        f->SetAfterType(qvfatAbsolute);
        f->SetAfterAbsoluteTime(f->TaskTime() + random.bounded(60) * minute);
        f->SetAfterActive(random.bounded(3) != 0);
        break;
      }
      case 5:
        now -= random.bounded(30) * minute;
        break;
      default:
        now += random.bounded(45) * minute;
      }
      clock.Set(now);
      while (fields.Count() < 5)
        fields.Add()->SetTaskTime(around());
      // What the list says first, before the walk here settles it.
      const QString due = Described(fields.DueState(now));
      QCOMPARE(due, Described(WalkedDueState(fields, now)));
      QVERIFY(fields.DoneExpired(now, [](int) {}).Failures.empty());
      for (int i = 0; i < fields.Count(); ++i)
        QVERIFY2(!(fields.Items(i)->AfterActive() && now > fields.Items(i)->AfterTime()),
                 qPrintable(QString::number(step)));
      const QString afterExpiry = Described(fields.DueState(now));
      QCOMPARE(afterExpiry, Described(WalkedDueState(fields, now)));
    }
  }

  void minimumRemindTimeFollowsPostponement() {
    TestClock clock(DT("10.10.2030 10:00"));
    TQvFields fields;
    TQvField *f = fields.Add();
    f->SetTaskTime(DT("10.10.2030 11:00"));
    f->RemindLater(DT("10.10.2030 10:00"));
    QCOMPARE(fields.MinFutureRemindTime(), 0.0);
    f->RemindLater(DT("10.10.2030 10:30"));
    QCOMPARE(fields.MinFutureRemindTime(), DT("10.10.2030 10:30"));
  }

  void periodItemsInAscendingOrder() {
    TQvFieldPeriodItems items{255, 64, 0, 63, 7, 300, -1};
    items.Exclude(7);
    QList<int> members;
    items.ForEach([&members](int item) { members << item; });
    QCOMPARE(members, QList<int>({0, 63, 64, 255}));
    QVERIFY(items.Contains(64) && !items.Contains(7) && !items.Contains(300));
    QVERIFY(!items.IsEmpty() && TQvFieldPeriodItems().IsEmpty());
    QVERIFY(items == (TQvFieldPeriodItems{0, 63, 64, 255}));
  }

  void categoryCounts() {
    TQvCathegories cats;
    cats.RegisterCathegory("Doma");
    cats.RegisterCathegory("Práce");
    cats.RegisterCathegory("Doma");
    cats.RegisterCathegory("doma");
    cats.UnregisterCathegory("Doma");
    cats.UnregisterCathegory("Nic");
    QCOMPARE(cats.Count(), 3);
    QCOMPARE(cats.Find("Doma")->Count(), 1);
    cats.UnregisterCathegory("Doma");
    QCOMPARE(cats.Find("Doma"), nullptr);
    // A text that comes back goes to the end.
    cats.RegisterCathegory("Doma");
    QStringList texts;
    for (int i = 0; i < cats.Count(); ++i)
      texts << cats.Items(i)->Text();
    QCOMPARE(texts, QStringList({"Práce", "doma", "Doma"}));
  }

  void categoriesOfTheListsEvents() {
    TQvFields fields;
    TQvField *a = fields.Add();
    TQvField *b = fields.Add();
    QCOMPARE(fields.Cathegories()->Find("")->Count(), 2);
    a->SetCathegory("Doma");
    b->SetCathegory("Doma");
    QCOMPARE(fields.Cathegories()->Count(), 1);
    QCOMPARE(fields.Cathegories()->Find("Doma")->Count(), 2);
    fields.DeleteID(a->ID());
    QCOMPARE(fields.Cathegories()->Find("Doma")->Count(), 1);
  }
};

QTEST_GUILESS_MAIN(tst_Fields)
#include "tst_Fields.moc"

#include "u_Field.h"

#include "Errors.h"
#include "MessageBox.h"
#include "u_Cathegories.h"
#include "u_Log.h"
#include "u_Parallel.h"
#include "u_XmlText.h"

#include <QHash>
#include <QScopeGuard>
#include <QStringBuilder>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

const QString Module = QStringLiteral("QvField");

// Stores the value when it differs; no tolerance for date-times, so any bit of difference counts.
template <typename T> bool Store(T &field, const T &value) {
  if (field == value)
    return false;
  field = value;
  return true;
}

[[noreturn]] void RaiseOutOfRange() {
  throw EConvertError(QStringLiteral("Date-time out of range"));
}

TDateTime CheckedInRange(TDateTime value) {
  if (!DateTime::IsInRange(value))
    RaiseOutOfRange();
  return value;
}

constexpr std::int64_t MSecsPerMinute = 60000;
constexpr std::int64_t MSecsPerHour = 60 * MSecsPerMinute;
constexpr std::int64_t MSecsPerDay = 24 * MSecsPerHour;

// Every step along the time goes by whole milliseconds: a step of 15 minutes lands on the very
// value the quarter hour is read as from a file, so it compares equal to an end time there and a
// thousand steps stay on the minute. A period number from a file times a week still fits.
TDateTime MoveOnTimeline(TDateTime origTime, std::int64_t n, std::int64_t msecsPerUnit) {
  return DateTime::IncMilliSecond(origTime, n * msecsPerUnit);
}

// Calendar months keep the day number. A day the target month lacks is either the month's last
// day (end-of-month rule) or carried over into the next month, so the distance in days is kept.
TDateTime MoveByMonths(TDateTime origTime, std::int64_t months, bool endOfMonth) {
  const TDateTime moved = DateTime::IncMonth(origTime, months);
  const int fromDay = DateTime::Decode(origTime).Day;
  TDateTimeParts to = DateTime::Decode(moved);
  if (endOfMonth) {
    to.Day = DateTime::DaysInMonth(to.Year, to.Month);
    return DateTime::EncodeDateTime(to);
  }
  if (fromDay > to.Day)
    return MoveOnTimeline(moved, fromDay - to.Day, MSecsPerDay);
  return moved;
}

// Done that would take the event out of the calendar is refused in the words of Done's other
// refusals rather than with the arithmetic's own error.
template <typename Step> auto WithinCalendar(Step step) {
  try {
    return step();
  } catch (const EConvertError &) {
    throw Exception(QStringLiteral("Označení úkolu jako Hotový se nepovedlo, neboť další výskyt "
                                   "události by vyšel mimo rozsah kalendáře (roky 1 až 9999)."));
  }
}

[[noreturn]] void RaiseUnknownEndType() {
  throw Exception(QStringLiteral("Unknown RepetitionEndType. Please inform the author."));
}

} // namespace

TQvFieldPeriodItems::TQvFieldPeriodItems(std::initializer_list<int> items) {
  for (const int item : items)
    Include(item);
}

bool TQvFieldPeriodItems::Contains(int item) const {
  return item >= 0 && item <= MaxItem &&
         (FWords[static_cast<size_t>(item) / 64] >> (item % 64)) & 1;
}

void TQvFieldPeriodItems::Include(int item) {
  if (item >= 0 && item <= MaxItem)
    FWords[static_cast<size_t>(item) / 64] |= std::uint64_t(1) << (item % 64);
}

void TQvFieldPeriodItems::Exclude(int item) {
  if (item >= 0 && item <= MaxItem)
    FWords[static_cast<size_t>(item) / 64] &= ~(std::uint64_t(1) << (item % 64));
}

void PrefetchBytes(const void *begin, size_t size) {
  constexpr std::uintptr_t Line = 64;
  const auto from = reinterpret_cast<std::uintptr_t>(begin);
  for (std::uintptr_t line = from & ~(Line - 1); line < from + size; line += Line)
    __builtin_prefetch(reinterpret_cast<const void *>(line));
}

void PrefetchField(const TQvField &field) {
  const auto *begin = reinterpret_cast<const char *>(&field);
  PrefetchBytes(begin,
                static_cast<size_t>(reinterpret_cast<const char *>(&field.FLastUpdate) - begin));
}

void PrefetchFieldTexts(const TQvField &field) {
  PrefetchBytes(field.Description().constData(),
                static_cast<size_t>(field.Description().size()) * sizeof(QChar));
}

void PrefetchUpperDescription(const TQvField &field) {
  const auto *from = reinterpret_cast<const char *>(&field.FChangeCount);
  PrefetchBytes(
      from, static_cast<size_t>(reinterpret_cast<const char *>(&field.FListChangeCount) - from));
}

void PrefetchUpperDescriptionText(const TQvField &field) {
  PrefetchBytes(field.FUpperDescription.constData(),
                static_cast<size_t>(field.FUpperDescription.size()) * sizeof(QChar));
}

TQvField::TQvField(TQvCathegories *ACathegories) : FCathegories(ACathegories) {
  if (FCathegories)
    FCathegories->RegisterCathegory(FValues.Cathegory);
}

TQvField::~TQvField() {
  if (FCathegories)
    FCathegories->UnregisterCathegory(FValues.Cathegory);
  DoChange();
}

// A handler may reassign the handlers of this very event; each call runs on a copy.
void TQvField::DoChange() {
  ++FChangeCount;
  if (FListChangeCount)
    ++*FListChangeCount;
  if (FOnChange) {
    const TQvFieldOnChange handler = FOnChange;
    handler();
  }
}

const QString &TQvField::UpperDescription() const {
  if (FUpperDescriptionMade != FChangeCount + 1) {
    FUpperDescription = FValues.Description.toUpper();
    FUpperDescriptionMade = FChangeCount + 1;
  }
  return FUpperDescription;
}

void TQvField::DoTimeChange() {
  if (FOnTimeChange) {
    const TQvFieldOnTimeChange handler = FOnTimeChange;
    handler(this);
  }
}

void TQvField::DoFileIDChange() {
  if (FOnFileIDChange) {
    const TQvFieldOnFileIDChange handler = FOnFileIDChange;
    handler(this);
  }
}

void TQvField::UpdateRemindTime() {
  if (FAssigning) {
    FRemindPending = true;
    return;
  }
  SetRemindTime(BeforeTime());
}

// Tries the new value on: when a time the event keeps would then leave the calendar, the old
// value goes back before any handler has seen the new one, and the error goes to the caller.
template <typename T> bool TQvField::StoreChecked(T &field, const T &value) {
  if (field == value)
    return false;
  T old = std::exchange(field, value);
  if (FAssigning)
    return true;
  try {
    CheckTimes();
  } catch (...) {
    field = std::move(old);
    throw;
  }
  return true;
}

void TQvField::CheckTimes() const {
  for (const TDateTime value :
       {FValues.TaskTime, FValues.RepetitionEndTime, FValues.BeforeAbsoluteTime,
        FValues.AfterAbsoluteTime, BeforeTime(), AfterTime()})
    CheckedInRange(value);
}

void TQvField::Stamp() {
  FLastUpdate = DateTime::Now();
}

void TQvField::SetTaskTime(TDateTime value) {
  if (!StoreChecked(FValues.TaskTime, value))
    return;
  UpdateRemindTime();
  FUserChangeDetailsVisibility = false;
  Stamp();
  DoTimeChange();
  DoChange();
}

bool TQvField::RepetitionActive() const {
  if (FValues.RepetitionPeriodType == qvfptNone) {
    // A save asks this of every one-time event: the text is built in one allocation.
    LogAdd(Module, QStringLiteral("GetRepetitionActive"),
           QStringLiteral("Warning: Period Type = None; FileID = ") %
               QString::number(FValues.FileID) % QStringLiteral("; ID = ") % QString::number(FID));
    return false;
  }
  return FValues.RepetitionActive;
}

// The repetition and advance-warning setters discard a postponed reminder.
#define QV_SETTER_REMIND(Name, Type)                                                               \
  void TQvField::Set##Name(Type value) {                                                           \
    if (!StoreChecked(FValues.Name, value))                                                        \
      return;                                                                                      \
    UpdateRemindTime();                                                                            \
    Stamp();                                                                                       \
    DoChange();                                                                                    \
  }

// The end-of-repetition and expiry setters leave the remind time alone; those of the end time
// and the expiry still keep their times in the calendar.
#define QV_SETTER_CHECKED(Name, Type)                                                              \
  void TQvField::Set##Name(Type value) {                                                           \
    if (!StoreChecked(FValues.Name, value))                                                        \
      return;                                                                                      \
    Stamp();                                                                                       \
    DoChange();                                                                                    \
  }

#define QV_SETTER_PLAIN(Name, Type)                                                                \
  void TQvField::Set##Name(Type value) {                                                           \
    if (!Store(FValues.Name, value))                                                               \
      return;                                                                                      \
    Stamp();                                                                                       \
    DoChange();                                                                                    \
  }

QV_SETTER_REMIND(RepetitionActive, bool)
QV_SETTER_REMIND(RepetitionPeriodNumber, int)
QV_SETTER_REMIND(RepetitionPeriodType, TQvFieldPeriodType)
QV_SETTER_REMIND(RepetitionPeriodItemsActive, bool)
QV_SETTER_REMIND(RepetitionPeriodItems, const TQvFieldPeriodItems &)
QV_SETTER_REMIND(RepetitionPeriodEndOfMonth, bool)
QV_SETTER_PLAIN(RepetitionEndType, TQvFieldRepetitionEndType)
QV_SETTER_PLAIN(RepetitionEndCount, int)
QV_SETTER_CHECKED(RepetitionEndTime, TDateTime)
QV_SETTER_REMIND(BeforeActive, bool)
QV_SETTER_REMIND(BeforeType, TQvFieldBeforeType)
QV_SETTER_REMIND(BeforeAbsoluteTime, TDateTime)
QV_SETTER_REMIND(BeforeRelativeNumber, int)
QV_SETTER_REMIND(BeforeRelativeType, TQvFieldPeriodType)
QV_SETTER_CHECKED(AfterActive, bool)
QV_SETTER_CHECKED(AfterType, TQvFieldAfterType)
QV_SETTER_CHECKED(AfterAbsoluteTime, TDateTime)
QV_SETTER_CHECKED(AfterRelativeNumber, int)
QV_SETTER_CHECKED(AfterRelativeType, TQvFieldPeriodType)

#undef QV_SETTER_REMIND
#undef QV_SETTER_CHECKED
#undef QV_SETTER_PLAIN

TDateTime TQvField::BeforeTime() const {
  if (!FValues.BeforeActive)
    return FValues.TaskTime;
  if (FValues.BeforeType == qvfbtAbsolute)
    return FValues.BeforeAbsoluteTime;
  return DateTimeRelativeToAbsolute(FValues.TaskTime, FValues.BeforeRelativeNumber,
                                    FValues.BeforeRelativeType, -1, false);
}

TDateTime TQvField::AfterTime() const {
  if (!FValues.AfterActive)
    return FValues.TaskTime;
  if (FValues.AfterType == qvfatAbsolute)
    return FValues.AfterAbsoluteTime;
  return DateTimeRelativeToAbsolute(FValues.TaskTime, FValues.AfterRelativeNumber,
                                    FValues.AfterRelativeType, 1, false);
}

void TQvField::SetRemindTime(TDateTime value) {
  if (FRemindTime == value)
    return;
  FRemindTime = CheckedInRange(value);
  const TDateTime now = DateTime::Now();
  if (now < value)
    FReminded = false;
  FUserChangeDetailsVisibility = false;
  FLastUpdate = now;
  DoChange();
}

void TQvField::SetFileID(int value) {
  if (!Store(FValues.FileID, value))
    return;
  Stamp();
  DoFileIDChange();
  DoChange();
}

// Texts come from the keyboard, the clipboard and old text files. A character our files cannot
// hold (a NUL, say) would make the database unreadable to ourselves, so it never gets in.
QString TQvField::StorableText(const QString &value, const QString &location) const {
  qsizetype removed = 0;
  QString text = XmlText::Storable(value, removed);
  if (removed > 0)
    LogAdd(Module, location,
           QStringLiteral("Removed %1 character(s) that the file cannot hold; FileID = %2; ID = %3")
               .arg(removed)
               .arg(FValues.FileID)
               .arg(FID));
  return text;
}

void TQvField::SetDescription(const QString &value) {
  if (!Store(FValues.Description, StorableText(value, QStringLiteral("SetDescription"))))
    return;
  Stamp();
  DoChange();
}

void TQvField::SetCathegory(const QString &value) {
  const QString text = StorableText(value, QStringLiteral("SetCathegory"));
  if (FValues.Cathegory == text)
    return;
  if (FCathegories)
    FCathegories->UnregisterCathegory(FValues.Cathegory);
  FValues.Cathegory = text;
  if (FCathegories)
    FCathegories->RegisterCathegory(FValues.Cathegory);
  Stamp();
  DoChange();
}

void TQvField::SetAutoShowDetails(bool value) {
  if (!Store(FValues.AutoShowDetails, value))
    return;
  FUserChangeDetailsVisibility = false;
  Stamp();
  DoChange();
}

void TQvField::SetUserChangeDetailsVisibility(bool value) {
  FUserChangeDetailsVisibility = value;
}

void TQvField::SetOnChange(TQvFieldOnChange value) {
  DoChange();
  FOnChange = std::move(value);
  DoChange();
}

void TQvField::RemindLater(TDateTime ARemindTime) {
  SetRemindTime(ARemindTime);
}

void TQvField::RemindLater(int APeriodNumber, TQvFieldPeriodType APeriodType) {
  SetRemindTime(DateTimeRelativeToAbsolute(DateTime::Now(), APeriodNumber, APeriodType, 1, false));
}

// Straight into the fields, without a step or an event: only for an event made to try values on.
void TQvField::StoreValues(const TQvFieldValues &v) {
  FValues = v;
}

// The values go in in the editor's order. An old warning of many years may still be stored
// while the warning is off; switched on before its new length is in, it would leave the
// calendar for a moment. So the checks and the remind step wait for the last value, and the
// whole combination is tried on a scratch event first.
void TQvField::Assign(const TQvFieldValues &v) {
  TQvField trial(nullptr);
  trial.StoreValues(v);
  trial.CheckTimes();
  FAssigning = true;
  FRemindPending = false;
  try {
    SetCathegory(v.Cathegory);
    SetFileID(v.FileID);
    SetDescription(v.Description);
    SetTaskTime(v.TaskTime);
    SetAutoShowDetails(v.AutoShowDetails);
    SetRepetitionActive(v.RepetitionActive);
    SetRepetitionPeriodNumber(v.RepetitionPeriodNumber);
    SetRepetitionPeriodType(v.RepetitionPeriodType);
    SetRepetitionPeriodItemsActive(v.RepetitionPeriodItemsActive);
    SetRepetitionPeriodItems(v.RepetitionPeriodItems);
    SetRepetitionPeriodEndOfMonth(v.RepetitionPeriodEndOfMonth);
    SetRepetitionEndType(v.RepetitionEndType);
    SetRepetitionEndCount(v.RepetitionEndCount);
    SetRepetitionEndTime(v.RepetitionEndTime);
    SetBeforeActive(v.BeforeActive);
    SetBeforeType(v.BeforeType);
    SetBeforeRelativeNumber(v.BeforeRelativeNumber);
    SetBeforeRelativeType(v.BeforeRelativeType);
    SetBeforeAbsoluteTime(v.BeforeAbsoluteTime);
    SetAfterActive(v.AfterActive);
    SetAfterType(v.AfterType);
    SetAfterRelativeNumber(v.AfterRelativeNumber);
    SetAfterRelativeType(v.AfterRelativeType);
    SetAfterAbsoluteTime(v.AfterAbsoluteTime);
  } catch (...) {
    FAssigning = false;
    throw;
  }
  FAssigning = false;
  if (std::exchange(FRemindPending, false))
    UpdateRemindTime();
}

TQvFieldTimeFault TQvField::FindTimeFault(const TQvFieldValues &values) {
  TQvField trial(nullptr);
  trial.StoreValues(values);
  const auto fits = [](auto time) {
    try {
      CheckedInRange(time());
      return true;
    } catch (const EConvertError &) {
      return false;
    }
  };
  if (!fits([&] { return trial.BeforeTime(); }))
    return TQvFieldTimeFault::Before;
  if (!fits([&] { return trial.AfterTime(); }))
    return TQvFieldTimeFault::After;
  // Only the arithmetic counts here: a step that finds no allowed day is the collision Done
  // reports, and a repetition over before the calendar's end has no step that could leave it.
  const auto nextFits = [&trial] {
    try {
      trial.FittingStep();
      return true;
    } catch (const EConvertError &) {
      return trial.RepetitionEndsWithinCalendar();
    }
  };
  if (values.RepetitionActive && !nextFits())
    return TQvFieldTimeFault::NextTaskTime;
  return TQvFieldTimeFault::None;
}

TDateTime TQvField::DateTimeRelativeToAbsolute(TDateTime OrigTime, int PeriodNumber,
                                               TQvFieldPeriodType PeriodType, int Direction,
                                               bool EndOfMonth) {
  // 64 bits: a period number from a file times 7 or 12 (or its negation) must not wrap.
  const std::int64_t n =
      static_cast<std::int64_t>(PeriodNumber) * ((Direction > 0) - (Direction < 0));
  if (n == 0)
    return OrigTime;
  switch (PeriodType) {
  case qvfptMinutes:
    return MoveOnTimeline(OrigTime, n, MSecsPerMinute);
  case qvfptHours:
    return MoveOnTimeline(OrigTime, n, MSecsPerHour);
  case qvfptDays:
    return MoveOnTimeline(OrigTime, n, MSecsPerDay);
  case qvfptWeeks:
    return MoveOnTimeline(OrigTime, n * DateTime::DaysPerWeek, MSecsPerDay);
  case qvfptMonths:
    return MoveByMonths(OrigTime, n, EndOfMonth);
  case qvfptYears:
    return MoveByMonths(OrigTime, n * 12, EndOfMonth);
  default:
    return OrigTime;
  }
}

// A repetition whose period cannot advance the task time would make the scheduler's expiry pass
// call Done forever; such an event is treated like a collision instead.
bool TQvField::RepetitionCanMoveForward() const {
  return FValues.RepetitionPeriodNumber >= 1 && FValues.RepetitionPeriodType >= qvfptMinutes &&
         FValues.RepetitionPeriodType <= qvfptYears;
}

bool TQvField::FitsPeriodItems(TDateTime value) const {
  if (!FValues.RepetitionPeriodItemsActive)
    return true;
  if (FValues.RepetitionPeriodType == qvfptDays)
    return FValues.RepetitionPeriodItems.Contains(DateTime::DayOfTheWeek(value));
  if (FValues.RepetitionPeriodType == qvfptMonths)
    return FValues.RepetitionPeriodItems.Contains(DateTime::Decode(value).Month);
  return true;
}

void TQvField::LogRepetitionFailure(const QString &reason) const {
  LogAdd(Module, QStringLiteral("Done"),
         QStringLiteral("Done failed due to %1; FileId = %2; ID = %3")
             .arg(reason)
             .arg(FValues.FileID)
             .arg(FID));
}

// The first step that lands on an allowed weekday (within a week of tries) or month (within a
// year of tries); none when none does or the period cannot move forward.
std::optional<TDateTime> TQvField::FittingStep() const {
  if (!RepetitionCanMoveForward())
    return std::nullopt;
  const int tries = FValues.RepetitionPeriodType == qvfptDays     ? 7
                    : FValues.RepetitionPeriodType == qvfptMonths ? 12
                                                                  : 1;
  TDateTime t = FValues.TaskTime;
  for (int i = 0; i < tries; ++i) {
    t = DateTimeRelativeToAbsolute(t, FValues.RepetitionPeriodNumber, FValues.RepetitionPeriodType,
                                   1, FValues.RepetitionPeriodEndOfMonth);
    if (FitsPeriodItems(t))
      return t;
  }
  return std::nullopt;
}

// Whether the repetition is over before the calendar's end: an end time lies in the calendar, and
// a count with none left ends at the current occurrence.
bool TQvField::RepetitionEndsWithinCalendar() const {
  switch (FValues.RepetitionEndType) {
  case qvfretAbsolute:
    return true;
  case qvfretCount:
    return FValues.RepetitionEndCount < 1;
  case qvfretPermanent:
    return false;
  }
  RaiseUnknownEndType();
}

// Kept apart from the numbers NextTaskTime answers with: 0 and -1 are also the moments
// 30.12.1899 and 29.12.1899 00:00, which a step may reach like any other.
TQvField::TNext TQvField::Following() const {
  std::optional<TDateTime> t;
  try {
    t = FittingStep();
  } catch (const EConvertError &) {
    // Past the calendar's end only a repetition that goes on has an occurrence.
    if (!RepetitionEndsWithinCalendar())
      throw;
    return {TNext::NoFurther};
  }
  if (!t)
    LogRepetitionFailure(
        RepetitionCanMoveForward()
            ? QStringLiteral("RepetitionPeriodItems and RepetitionPeriod interval colision")
            : QStringLiteral("RepetitionPeriod that never moves forward"));
  switch (FValues.RepetitionEndType) {
  case qvfretAbsolute:
    // Compared along the time: before 1900 a later moment can be a smaller stored value.
    if (t && DateTime::MilliSecondsBetween(FValues.RepetitionEndTime, *t) > 0)
      return {TNext::NoFurther};
    break;
  case qvfretCount:
    if (FValues.RepetitionEndCount < 1)
      return {TNext::NoFurther};
    break;
  case qvfretPermanent:
    break;
  default:
    RaiseUnknownEndType();
  }
  return t ? TNext{TNext::Occurrence, *t} : TNext{TNext::Collision};
}

TDateTime TQvField::NextTaskTime() const {
  if (!FValues.RepetitionActive)
    return -1;
  const TNext next = Following();
  switch (next.Kind) {
  case TNext::Occurrence:
    return next.Time;
  case TNext::NoFurther:
    return -1;
  case TNext::Collision:
    break;
  }
  return 0;
}

QString TQvField::DoneConfirmText() {
  return QStringLiteral(
      "Opravdu chcete událost zpracovat jako hotovou?\n\r\n\rPoznámka: Datum vybrané "
      "události bude posunuto o zvolenou periodu, případně bude událost vymazána, jedná-li "
      "se o její poslední iteraci či o jednorázovou akci.");
}

bool TQvField::Done(bool RequireUserConfirm) {
  const QString location = QStringLiteral("Done");
  LogAdd(Module, location, QStringLiteral("RequireUserConfirm"), RequireUserConfirm);
  if (RequireUserConfirm && !Platform::Confirm(DoneConfirmText())) {
    LogAdd(Module, location, QStringLiteral("Aborted by user."));
    return false;
  }
  if (!FValues.RepetitionActive) {
    LogAdd(Module, location, QStringLiteral("RepetitionActive"), false);
    return true;
  }
  const TNext next = WithinCalendar([this] { return Following(); });
  if (next.Kind == TNext::Collision)
    throw Exception(RepetitionCanMoveForward()
                        ? QStringLiteral("Označení úkolu jako Hotový se nepovedlo, neboť nastavený "
                                         "interval a povolené dny/měsíce spolu kolidují.")
                        : QStringLiteral("Označení úkolu jako Hotový se nepovedlo, neboť nastavený "
                                         "interval opakování událost nikdy neposune dál."));
  if (next.Kind == TNext::NoFurther) {
    LogAdd(Module, location, QStringLiteral("No futher repetition, marking to delete."));
    return true;
  }
  const TDateTime t = next.Time;
  // The moved event is tried whole first: a time that leaves the calendar stops Done before
  // anything has moved. Each step below then goes from one valid state to the next.
  TQvFieldValues moved = Values();
  WithinCalendar([this, t, &moved] {
    const std::int64_t shift = DateTime::MilliSecondsBetween(FValues.TaskTime, t);
    moved.BeforeAbsoluteTime = DateTime::IncMilliSecond(FValues.BeforeAbsoluteTime, shift);
    moved.AfterAbsoluteTime = DateTime::IncMilliSecond(FValues.AfterAbsoluteTime, shift);
  });
  moved.TaskTime = t;
  TQvField trial(nullptr);
  trial.StoreValues(moved);
  WithinCalendar([&trial] { trial.CheckTimes(); });
  SetBeforeAbsoluteTime(moved.BeforeAbsoluteTime);
  SetAfterAbsoluteTime(moved.AfterAbsoluteTime);
  SetTaskTime(t);
  switch (FValues.RepetitionEndType) {
  case qvfretCount:
    SetRepetitionEndCount(FValues.RepetitionEndCount - 1);
    break;
  case qvfretAbsolute:
  case qvfretPermanent:
    break;
  default:
    RaiseUnknownEndType();
  }
  SetRemindTime(BeforeTime());
  Stamp();
  DoChange();
  return false;
}

namespace {

const QString ListModule = QStringLiteral("QvFields");

constexpr TDateTime NoTime = -std::numeric_limits<TDateTime>::infinity();

// Where the list places an event: before 30.12.1899 the stored task time is no straight axis, and
// within such a day a later time would stand first.
double PlacingTime(const TQvField &field) {
  return DateTime::TimelineKey(field.TaskTime());
}

// Each list counts its changes from a start of its own, far from any other list's.
std::uint64_t FirstChangeCount() {
  static std::atomic<std::uint64_t> next{0};
  return next.fetch_add(std::uint64_t(1) << 40);
}

} // namespace

TQvFields::TQvFields() : TQvFields(0) {}

TQvFields::TQvFields(int AFirstID)
    : FNewID(AFirstID), FCathegories(std::make_unique<TQvCathegories>()), FMaxTime(NoTime),
      FChangeCount(FirstChangeCount()) {}

TQvFields::~TQvFields() {
  Clear();
}

std::vector<TQvFields::TEntry> *TQvFields::FLeftToExit = nullptr;

void TQvFields::LeaveToExit() {
  SettlePending();
  if (!FLeftToExit)
    FLeftToExit = std::make_unique<std::vector<TEntry>>().release();
  if (FLeftToExit->empty())
    FLeftToExit->swap(FItems);
  else
    std::move(FItems.begin(), FItems.end(), std::back_inserter(*FLeftToExit));
  FItems.clear();
  FByID.clear();
  RecountOrder();
}

TQvField *TQvFields::GetItem(int Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  SettlePending();
  return FItems[static_cast<size_t>(Index)].Field.get();
}

int TQvFields::IndexOf(const TQvField *AField) const {
  SettlePending();
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Field.get() == AField)
      return static_cast<int>(i);
  return -1;
}

TQvField *TQvFields::Insert(int Index) {
  if (Index < 0 || Index > Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  // Appending leaves waiting events waiting: the new event stands behind all of them.
  if (Index != Count())
    SettlePending();
  auto field = std::make_unique<TQvField>(FCathegories.get());
  Enlist(*field, FNewID++);
  TQvField *result = field.get();
  FByID.insert(result->ID(), result);
  InsertEntry(static_cast<size_t>(Index) - FPending.size(),
              TEntry{std::move(field), PlacingTime(*result)});
  return result;
}

TQvField *TQvFields::Add() {
  return Insert(Count());
}

// The event stands at the end with the task time of a new one, 0, and then moves exactly as a
// new event does when its task time is set (a time equal to 0 is no change and moves nothing).
TQvField *TQvFields::Adopt(std::unique_ptr<TQvField> AField) {
  AField->FCathegories = FCathegories.get();
  FCathegories->RegisterCathegory(AField->FValues.Cathegory);
  Enlist(*AField, FNewID++);
  TQvField *result = AField.get();
  FByID.insert(result->ID(), result);
  InsertEntry(FItems.size(), TEntry{std::move(AField), 0});
  if (result->TaskTime() != 0)
    FieldTimeChanged(result);
  return result;
}

namespace {

// How many events a thread takes over at a time when many come at once.
constexpr size_t AdoptChunk = 4096;

// The category texts of some events in the order in which they first appear, each with the
// number of events that carry it.
class TCathegoryUses {
public:
  void Add(const QString &text) {
    auto at = FIndex.constFind(text);
    if (at == FIndex.cend()) {
      at = FIndex.insert(text, static_cast<int>(FUses.size()));
      FUses.push_back({text, 0});
    }
    ++FUses[static_cast<size_t>(*at)].second;
  }
  void RegisterWith(TQvCathegories &cathegories) const {
    for (const auto &[text, uses] : FUses)
      cathegories.RegisterCathegory(text, uses);
  }

private:
  QHash<QString, int> FIndex;
  std::vector<std::pair<QString, int>> FUses;
};

} // namespace

// What Adopt and then SetFileID and SetOnChange do to each event, without the handlers they
// would fire on the way: the list's file-ID handler would only give the event a handler that
// AOnChange replaces, and the events had none to fire before. A file ID that changes stamps the
// event, as the setter does. The categories are registered in the events' order afterwards, so
// the registry lists them as if the events had come one by one.
void TQvFields::AdoptAll(std::vector<std::unique_ptr<TQvField>> AFields, int AFileID,
                         const TQvFieldOnChange &AOnChange) {
  if (AFields.empty())
    return;
  const size_t count = AFields.size();
  const int firstID = FNewID;
  FNewID += static_cast<int>(count);
  const TDateTime now = DateTime::Now();
  std::vector<TEntry> entries;
  Parallel::ResizeFresh(entries, count);
  std::vector<TCathegoryUses> uses((count + AdoptChunk - 1) / AdoptChunk);
  std::atomic<bool> orderable{true};
  Parallel::ForEach(uses.size(), Parallel::CoreCount(), [&](size_t chunk, size_t) {
    for (size_t i = chunk * AdoptChunk; i < std::min(count, (chunk + 1) * AdoptChunk); ++i) {
      TQvField &field = *AFields[i];
      field.FCathegories = FCathegories.get();
      uses[chunk].Add(field.FValues.Cathegory);
      Enlist(field, firstID + static_cast<int>(i));
      if (field.FValues.FileID != AFileID) {
        field.FValues.FileID = AFileID;
        field.FLastUpdate = now;
      }
      field.FOnChange = AOnChange;
      const TDateTime time = PlacingTime(field);
      if (time == 0 || std::isnan(time))
        orderable = false;
      entries[i] = TEntry{std::move(AFields[i]), time};
    }
  });
  for (const TCathegoryUses &chunk : uses)
    chunk.RegisterWith(*FCathegories);
  FByID.reserve(FByID.size() + static_cast<qsizetype>(count));
  for (const TEntry &entry : entries)
    FByID.insert(entry.Field->ID(), entry.Field.get());
  PlaceAdopted(std::move(entries), orderable);
  if (AOnChange)
    AOnChange();
}

// Adopt puts an event at the end and moves it when its task time is not 0. Into a list in
// task-time order, events that all move and can be ordered (no NaN) are placed as one merge,
// exactly as those of a file read in random order wait to be (see DeferPlacement); any other
// case takes them one by one.
void TQvFields::PlaceAdopted(std::vector<TEntry> entries, bool orderable) {
  SettlePending();
  // Waiting or placed, the events count from now on.
  ++FChangeCount;
  if (orderable && FDescents == 0) {
    FMergedCount = FItems.size();
    FPending = std::move(entries);
    return;
  }
  for (TEntry &entry : entries) {
    TQvField *field = entry.Field.get();
    InsertEntry(FItems.size(), TEntry{std::move(entry.Field), 0});
    if (entry.Time != 0)
      FieldTimeChanged(field);
  }
}

void TQvFields::Enlist(TQvField &field, int id) {
  field.SetOnFileIDChange(FOnFieldFileIDChange);
  field.SetOnTimeChange([this](TQvField *Sender) { FieldTimeChanged(Sender); });
  field.SetfrmProgress(FfrmProgress);
  field.SetID(id);
  field.FListChangeCount = &FChangeCount;
}

void TQvFields::Free(std::unique_ptr<TQvField> AField) {
  FByID.remove(AField->ID());
  AField.reset();
}

void TQvFields::Delete(int Index) {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  SettlePending();
  // Out of the list first, so the event's last OnChange sees the list without it.
  Free(EraseEntry(static_cast<size_t>(Index)));
}

void TQvFields::Clear() {
  SettlePending();
  while (!FItems.empty())
    Free(EraseEntry(FItems.size() - 1));
  RecountOrder();
}

void TQvFields::DeleteID(int ID) {
  LogAdd(ListModule, QStringLiteral("DeleteID"), QStringLiteral("ID"), ID);
  SettlePending();
  // A freed event's OnChange may change the list, so the index is checked on every step.
  for (size_t i = FItems.size(); i-- > 0;)
    if (i < FItems.size() && FItems[i].Field->ID() == ID)
      Free(EraseEntry(i));
}

void TQvFields::DeleteFileID(int FileID) {
  LogAdd(ListModule, QStringLiteral("DeleteFileID"), QStringLiteral("FileID"), FileID);
  DeleteWhere([FileID](const TQvField &field) { return field.FileID() == FileID; });
}

void TQvFields::DeleteWhere(const std::function<bool(const TQvField &)> &doomed) {
  SettlePending();
  // One pass that closes the gaps, so removing a large database is linear.
  std::vector<std::unique_ptr<TQvField>> gone;
  size_t kept = 0;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (doomed(*FItems[i].Field))
      gone.push_back(std::move(FItems[i].Field));
    else
      FItems[kept++] = std::move(FItems[i]);
  }
  FItems.resize(kept);
  RecountOrder();
  while (!gone.empty()) {
    Free(std::move(gone.back()));
    gone.pop_back();
  }
}

TQvField *TQvFields::FindByID(int ID) const {
  return FByID.value(ID, nullptr);
}

namespace {

// Keeps the earliest of the times strictly after the moment; 0 stands for none.
void KeepEarliestFuture(TDateTime &earliest, TDateTime value, TDateTime now) {
  if (now < value && (earliest == 0 || value < earliest))
    earliest = value;
}

int &WalkPart() {
  static int events = TQvFields::DefaultWalkPart;
  return events;
}

} // namespace

void TQvFields::SetWalkPart(int events) {
  WalkPart() = std::max(1, events);
}

int TQvFields::PartCount() const {
  return std::max(1, Count() / WalkPart());
}

void TQvFields::WalkInParts(const std::function<void(int, int, int)> &visit) const {
  SettlePending();
  const int count = Count();
  const int parts = PartCount();
  Parallel::ForEach(static_cast<size_t>(parts), Parallel::CoreCount(), [&](size_t part, size_t) {
    const auto at = [&](size_t p) {
      return static_cast<int>(static_cast<qint64>(count) * static_cast<qint64>(p) / parts);
    };
    visit(static_cast<int>(part), at(part), at(part + 1));
  });
}

std::vector<int> TQvFields::IndicesWhere(const std::function<bool(const TQvField &)> &test) const {
  std::vector<std::vector<int>> found(static_cast<size_t>(PartCount()));
  WalkInParts([&](int part, int from, int to) {
    for (int i = from; i < to; ++i) {
      if (i + static_cast<int>(PrefetchDistance) < to)
        PrefetchField(*FItems[static_cast<size_t>(i) + PrefetchDistance].Field);
      if (test(*FItems[static_cast<size_t>(i)].Field))
        found[static_cast<size_t>(part)].push_back(i);
    }
  });
  std::vector<int> indices;
  for (const std::vector<int> &part : found)
    indices.insert(indices.end(), part.begin(), part.end());
  return indices;
}

// One reading of the clock serves the whole walk, so the counts and times agree with each other;
// an event that falls due while the caller works is after the moment, so the earliest future
// time points at it and the next refresh finds it due. The parts are joined in list order, so the
// nearest due event is the first of equals, as in a walk from the start.
//
// Nothing in the state changes before the earliest of its future times unless the list does, so
// the state of the last walk serves any later moment before them, and the refreshes that a
// filter or a selection asks for walk nothing.
TQvFields::TDueState TQvFields::DueState(TDateTime now) const {
  if (FDueMemo && FDueMemo->Changes == FChangeCount && FDueMemo->At <= now) {
    const TDueState &memo = FDueMemo->State;
    const auto before = [now](TDateTime future) { return future == 0 || now < future; };
    if (before(memo.MinFutureRemindTime) && before(memo.MinFutureTaskTime) &&
        before(memo.MinFutureAfterTime))
      return memo;
  }
  std::vector<TDueState> parts(static_cast<size_t>(PartCount()));
  WalkInParts([&](int part, int from, int to) {
    TDueState &state = parts[static_cast<size_t>(part)];
    for (size_t i = static_cast<size_t>(from); i < static_cast<size_t>(to); ++i) {
      if (i + PrefetchDistance < static_cast<size_t>(to))
        PrefetchField(*FItems[i + PrefetchDistance].Field);
      TQvField *field = FItems[i].Field.get();
      const TDateTime remind = field->RemindTime();
      const TDateTime task = field->TaskTime();
      if (remind <= now) {
        ++state.CountDueRemind;
        if (!state.NearestDueField || PlacingTime(*field) < PlacingTime(*state.NearestDueField))
          state.NearestDueField = field;
      }
      state.CountDueTask += task <= now ? 1 : 0;
      KeepEarliestFuture(state.MinFutureRemindTime, remind, now);
      KeepEarliestFuture(state.MinFutureTaskTime, task, now);
      if (field->AfterActive())
        KeepEarliestFuture(state.MinFutureAfterTime, field->AfterTime(), now);
    }
  });
  TDueState state;
  for (const TDueState &part : parts) {
    state.CountDueRemind += part.CountDueRemind;
    state.CountDueTask += part.CountDueTask;
    if (part.NearestDueField && (!state.NearestDueField || PlacingTime(*part.NearestDueField) <
                                                               PlacingTime(*state.NearestDueField)))
      state.NearestDueField = part.NearestDueField;
    KeepEarliestFuture(state.MinFutureRemindTime, part.MinFutureRemindTime, now);
    KeepEarliestFuture(state.MinFutureTaskTime, part.MinFutureTaskTime, now);
    KeepEarliestFuture(state.MinFutureAfterTime, part.MinFutureAfterTime, now);
  }
  FDueMemo = TDueMemo{FChangeCount, now, state};
  return state;
}

TDateTime TQvFields::MinFutureRemindTime() const {
  return DueState(DateTime::Now()).MinFutureRemindTime;
}

TDateTime TQvFields::MinFutureTaskTime() const {
  return DueState(DateTime::Now()).MinFutureTaskTime;
}

TDateTime TQvFields::MinFutureAfterTime() const {
  return DueState(DateTime::Now()).MinFutureAfterTime;
}

void TQvFields::SetfrmProgress(TQvProgress *value) {
  SettlePending();
  for (const TEntry &entry : FItems)
    entry.Field->SetfrmProgress(value);
  FfrmProgress = value;
}

void TQvFields::SetOnFieldFileIDChange(TQvFieldOnFileIDChange value) {
  SettlePending();
  for (const TEntry &entry : FItems)
    entry.Field->SetOnFileIDChange(value);
  FOnFieldFileIDChange = std::move(value);
}

namespace {

bool Expired(const TQvField &field, TDateTime now) {
  return field.AfterActive() && now > field.AfterTime();
}

} // namespace

// An event far behind moves on by many steps. Walking the list by index while it re-sorts after
// each one loses the events that pass others and so change places; placing them after each
// step would cost a shift of the whole list per step. So the list holds still while every
// expired event is brought up to date, and the moved ones are placed together at the end: each
// lands where the placement after its last step would have put it. The events are taken from
// the end, so of those that reach the same task time the first one taken stands first.
TQvFields::TExpiryPass TQvFields::DoneExpired(TDateTime now,
                                              const std::function<void(int ID)> &BeforeDelete) {
  TExpiryPass pass;
  const std::vector<int> expired = ExpiredIndices(now);
  if (expired.empty())
    return pass;
  std::vector<TQvField *> fields;
  fields.reserve(expired.size());
  for (auto i = expired.rbegin(); i != expired.rend(); ++i)
    fields.push_back(FItems[static_cast<size_t>(*i)].Field.get());
  std::unordered_set<const TQvField *> doomed;
  FPlacementHeld = true;
  const auto placeMoved = qScopeGuard([&] {
    FPlacementHeld = false;
    PlaceHeldMoves(doomed);
  });
  for (TQvField *field : fields) {
    try {
      while (Expired(*field, now)) {
        if (field->Done(false)) {
          BeforeDelete(field->ID());
          doomed.insert(field);
          break;
        }
      }
    } catch (const std::exception &) {
      pass.Failures.emplace_back(field->ID(), std::current_exception());
    }
  }
  pass.Changed = !FHeldMoves.empty() || !doomed.empty();
  return pass;
}

// The walk notes the earliest expiry of all events: until the list changes, no event expires
// before it, and the passes until then walk nothing.
std::vector<int> TQvFields::ExpiredIndices(TDateTime now) const {
  if (FExpiryMemo && FExpiryMemo->Changes == FChangeCount && !(now > FExpiryMemo->Earliest))
    return {};
  const size_t parts = static_cast<size_t>(PartCount());
  std::vector<std::vector<int>> found(parts);
  std::vector<TDateTime> earliest(parts, std::numeric_limits<TDateTime>::infinity());
  WalkInParts([&](int part, int from, int to) {
    for (int i = from; i < to; ++i) {
      if (i + static_cast<int>(PrefetchDistance) < to)
        PrefetchField(*FItems[static_cast<size_t>(i) + PrefetchDistance].Field);
      const TQvField &field = *FItems[static_cast<size_t>(i)].Field;
      if (!field.AfterActive())
        continue;
      const TDateTime after = field.AfterTime();
      if (now > after)
        found[static_cast<size_t>(part)].push_back(i);
      earliest[static_cast<size_t>(part)] = std::min(earliest[static_cast<size_t>(part)], after);
    }
  });
  FExpiryMemo = TExpiryMemo{FChangeCount, *std::min_element(earliest.begin(), earliest.end())};
  std::vector<int> expired;
  for (const std::vector<int> &part : found)
    expired.insert(expired.end(), part.begin(), part.end());
  return expired;
}

// One pass takes the moved events and the doomed ones out; the moved ones go back behind the
// events of equal task time, in the order they first moved, and the doomed ones are freed last,
// so their last OnChange sees the list whole and without them.
void TQvFields::PlaceHeldMoves(const std::unordered_set<const TQvField *> &Doomed) {
  std::unordered_map<const TQvField *, size_t> order;
  for (size_t i = 0; i < FHeldMoves.size(); ++i)
    order.emplace(FHeldMoves[i], i);
  FHeldMoves.clear();
  std::vector<TEntry> kept;
  kept.reserve(FItems.size());
  std::vector<TEntry> moved(order.size());
  std::vector<std::unique_ptr<TQvField>> gone;
  for (TEntry &entry : FItems) {
    TQvField *field = entry.Field.get();
    if (Doomed.contains(field))
      gone.push_back(std::move(entry.Field));
    else if (const auto at = order.find(field); at != order.end())
      moved[at->second] = TEntry{std::move(entry.Field), PlacingTime(*field)};
    else
      kept.push_back(std::move(entry));
  }
  std::erase_if(moved, [](const TEntry &entry) { return !entry.Field; });
  std::stable_sort(moved.begin(), moved.end(),
                   [](const TEntry &a, const TEntry &b) { return a.Time < b.Time; });
  FItems = std::move(kept);
  RecountOrder();
  if (FDescents == 0) {
    FMergedCount = FItems.size();
    FPending = std::move(moved);
    SettlePending();
  } else {
    for (TEntry &entry : moved)
      InsertSorted(std::move(entry.Field));
  }
  for (std::unique_ptr<TQvField> &field : gone) {
    LogAdd(ListModule, QStringLiteral("DeleteID"), QStringLiteral("ID"), field->ID());
    Free(std::move(field));
  }
}

// A new event is usually the last one (loading appends), so the search starts at the end.
void TQvFields::FieldTimeChanged(TQvField *Sender) {
  if (FPlacementHeld) {
    if (FHeldMoves.empty() || FHeldMoves.back() != Sender)
      FHeldMoves.push_back(Sender);
    return;
  }
  if (DeferPlacement(Sender))
    return;
  SettlePending();
  for (size_t i = FItems.size(); i-- > 0;)
    if (FItems[i].Field.get() == Sender) {
      InsertSorted(EraseEntry(i));
      return;
    }
}

// Only the last entry is deferred, and only while the entries before it are in task-time order:
// then taking it out and putting it before the first strictly later event is what the merge in
// SettlePending does. A time that is simply appended, or one that cannot be ordered (NaN), takes
// the plain way.
bool TQvFields::DeferPlacement(TQvField *Sender) {
  if (FItems.empty() || FItems.back().Field.get() != Sender)
    return false;
  const TDateTime time = PlacingTime(*Sender);
  if (std::isnan(time))
    return false;
  const size_t last = FItems.size() - 1;
  if (FPending.empty()) {
    if (!(time < FMaxTime) || FDescents != static_cast<size_t>(Descent(last)))
      return false;
    FMergedCount = last;
  } else if (last != FMergedCount) {
    return false;
  }
  FPending.push_back(TEntry{EraseEntry(last), time});
  return true;
}

void TQvFields::SettlePending() const {
  if (FPending.empty())
    return;
  const auto byTime = [](const TEntry &a, const TEntry &b) { return a.Time < b.Time; };
  Parallel::StableSort(FPending.begin(), FPending.end(), byTime, Parallel::CoreCount());
  // A list loaded from nothing is all waiting events.
  if (FItems.empty()) {
    FItems.swap(FPending);
    RecountOrder();
    return;
  }
  std::vector<TEntry> items;
  items.reserve(FItems.size() + FPending.size());
  const auto merged = FItems.begin() + static_cast<std::ptrdiff_t>(FMergedCount);
  // On equal task times std::merge takes the placed entries first.
  std::merge(std::make_move_iterator(FItems.begin()), std::make_move_iterator(merged),
             std::make_move_iterator(FPending.begin()), std::make_move_iterator(FPending.end()),
             std::back_inserter(items), byTime);
  std::move(merged, FItems.end(), std::back_inserter(items));
  FItems = std::move(items);
  FPending.clear();
  RecountOrder();
}

void TQvFields::InsertSorted(std::unique_ptr<TQvField> AField) {
  const TDateTime time = PlacingTime(*AField);
  InsertEntry(SortedPosition(time), TEntry{std::move(AField), time});
}

// Before the first event whose task time is strictly later; the end when there is none.
size_t TQvFields::SortedPosition(TDateTime time) const {
  if (!(time < FMaxTime))
    return FItems.size();
  if (FDescents == 0) {
    const auto later = std::upper_bound(FItems.begin(), FItems.end(), time,
                                        [](TDateTime t, const TEntry &e) { return t < e.Time; });
    return static_cast<size_t>(later - FItems.begin());
  }
  size_t pos = 0;
  while (pos < FItems.size() && !(FItems[pos].Time > time))
    ++pos;
  return pos;
}

bool TQvFields::Descent(size_t pos) const {
  return pos > 0 && pos < FItems.size() && FItems[pos - 1].Time > FItems[pos].Time;
}

void TQvFields::InsertEntry(size_t pos, TEntry entry) {
  ++FChangeCount;
  FDescents -= Descent(pos);
  if (entry.Time > FMaxTime)
    FMaxTime = entry.Time;
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
  FDescents += Descent(pos) + Descent(pos + 1);
}

std::unique_ptr<TQvField> TQvFields::EraseEntry(size_t pos) {
  ++FChangeCount;
  FDescents -= Descent(pos) + Descent(pos + 1);
  std::unique_ptr<TQvField> field = std::move(FItems[pos].Field);
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(pos));
  FDescents += Descent(pos);
  return field;
}

void TQvFields::RecountOrder() const {
  ++FChangeCount;
  FDescents = 0;
  FMaxTime = NoTime;
  for (size_t i = 0; i < FItems.size(); ++i) {
    FDescents += Descent(i);
    if (FItems[i].Time > FMaxTime)
      FMaxTime = FItems[i].Time;
  }
}

#pragma once
// One event ("událost"): a task time with optional repetition, advance warning and expiry, the
// database file it belongs to, a category and a description. The setters keep the derived state
// (the remind time follows the advance warning) and report every effective change through
// OnChange, so the owning database file knows it must be saved.
#include "u_DateTime.h"

#include <QHash>
#include <QString>
#include <array>
#include <bit>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

class TQvCathegories;
class TQvProgress;

enum TQvFieldPeriodType : std::uint8_t {
  qvfptNone = 0,
  qvfptMinutes = 1,
  qvfptHours = 2,
  qvfptDays = 3,
  qvfptWeeks = 4,
  qvfptMonths = 5,
  qvfptYears = 6
};

enum TQvFieldRepetitionEndType : std::uint8_t {
  qvfretAbsolute = 0, // ends at RepetitionEndTime
  qvfretCount = 1,    // RepetitionEndCount more occurrences follow
  qvfretPermanent = 2
};

enum TQvFieldBeforeType : std::uint8_t { qvfbtAbsolute = 0, qvfbtRelative = 1 };

enum TQvFieldAfterType : std::uint8_t { qvfatAbsolute = 0, qvfatRelative = 1 };

// A set of the small integers 0 to 255: the allowed weekdays (1 = Monday ... 7 = Sunday) of a
// repetition by days, or the allowed months (1 = January ... 12 = December) of one by months.
class TQvFieldPeriodItems {
public:
  static constexpr int MaxItem = 255;

  TQvFieldPeriodItems() = default;
  TQvFieldPeriodItems(std::initializer_list<int> items);

  // Items outside 0 to 255 are never members; including one is ignored.
  bool Contains(int item) const;
  void Include(int item);
  void Exclude(int item);
  bool IsEmpty() const { return FWords == Words{}; }
  bool operator==(const TQvFieldPeriodItems &other) const = default;
  // Calls visit with every member in ascending order, stepping from member to member.
  template <typename Visit> void ForEach(Visit visit) const {
    for (size_t w = 0; w < FWords.size(); ++w)
      for (std::uint64_t bits = FWords[w]; bits != 0; bits &= bits - 1)
        visit(static_cast<int>(w * 64) + std::countr_zero(bits));
  }

private:
  using Words = std::array<std::uint64_t, (MaxItem + 1) / 64>;
  Words FWords{};
};

// Every stored property of an event but its remind time, as the editor stores them; an event
// keeps its own in one of these, and a new event starts with these values.
struct TQvFieldValues {
  QString Cathegory;
  int FileID = -1;
  QString Description;
  TDateTime TaskTime = 0;
  bool AutoShowDetails = false;
  bool RepetitionActive = false;
  int RepetitionPeriodNumber = 0;
  TQvFieldPeriodType RepetitionPeriodType = qvfptNone;
  bool RepetitionPeriodItemsActive = false;
  TQvFieldPeriodItems RepetitionPeriodItems;
  bool RepetitionPeriodEndOfMonth = false;
  TQvFieldRepetitionEndType RepetitionEndType = qvfretAbsolute;
  int RepetitionEndCount = 0;
  TDateTime RepetitionEndTime = 0;
  bool BeforeActive = false;
  TQvFieldBeforeType BeforeType = qvfbtRelative;
  int BeforeRelativeNumber = 0;
  TQvFieldPeriodType BeforeRelativeType = qvfptNone;
  TDateTime BeforeAbsoluteTime = 0;
  bool AfterActive = false;
  TQvFieldAfterType AfterType = qvfatRelative;
  int AfterRelativeNumber = 0;
  TQvFieldPeriodType AfterRelativeType = qvfptNone;
  TDateTime AfterAbsoluteTime = 0;

  bool operator==(const TQvFieldValues &other) const = default;
};

// Which time worked out from an event's values would leave the calendar (years 1 to 9999).
enum class TQvFieldTimeFault { None, Before, After, NextTaskTime };

class TQvField;

using TQvFieldOnChange = std::function<void()>;
using TQvFieldOnTimeChange = std::function<void(TQvField *Sender)>;
using TQvFieldOnFileIDChange = std::function<void(TQvField *Sender)>;

class TQvField {
public:
  // Events are made by TQvFields::Insert, which gives them their ID and handlers. The new event
  // counts as one use of the empty category text until its category is set.
  explicit TQvField(TQvCathegories *ACathegories);
  // Gives the category up and fires OnChange once more, so the file that held it gets saved.
  ~TQvField();
  TQvField(const TQvField &) = delete;
  TQvField &operator=(const TQvField &) = delete;

  TQvProgress *frmProgress() const { return FfrmProgress; }
  void SetfrmProgress(TQvProgress *value) { FfrmProgress = value; }
  int ID() const { return FID; }
  void SetID(int value) { FID = value; }

  // Every date-time the event keeps, and the warning and expiry times worked out from them, lie
  // in years 1 to 9999: a setter whose value would break that raises EConvertError and changes
  // nothing, so no value can make an event that the lists, the editor or the files cannot show.
  TDateTime TaskTime() const { return FValues.TaskTime; }
  void SetTaskTime(TDateTime value);
  // The task time after this one; -1 when no further occurrence exists, 0 when the period and the
  // allowed weekdays or months never meet (or the period cannot move forward at all).
  TDateTime NextTaskTime() const;

  // False, with a log entry, whenever the period type is qvfptNone.
  bool RepetitionActive() const;
  void SetRepetitionActive(bool value);
  int RepetitionPeriodNumber() const { return FValues.RepetitionPeriodNumber; }
  void SetRepetitionPeriodNumber(int value);
  TQvFieldPeriodType RepetitionPeriodType() const { return FValues.RepetitionPeriodType; }
  void SetRepetitionPeriodType(TQvFieldPeriodType value);
  bool RepetitionPeriodItemsActive() const { return FValues.RepetitionPeriodItemsActive; }
  void SetRepetitionPeriodItemsActive(bool value);
  const TQvFieldPeriodItems &RepetitionPeriodItems() const { return FValues.RepetitionPeriodItems; }
  void SetRepetitionPeriodItems(const TQvFieldPeriodItems &value);
  bool RepetitionPeriodEndOfMonth() const { return FValues.RepetitionPeriodEndOfMonth; }
  void SetRepetitionPeriodEndOfMonth(bool value);
  TQvFieldRepetitionEndType RepetitionEndType() const { return FValues.RepetitionEndType; }
  void SetRepetitionEndType(TQvFieldRepetitionEndType value);
  int RepetitionEndCount() const { return FValues.RepetitionEndCount; }
  void SetRepetitionEndCount(int value);
  TDateTime RepetitionEndTime() const { return FValues.RepetitionEndTime; }
  void SetRepetitionEndTime(TDateTime value);

  // The advance-warning time: the task time when the warning is off.
  TDateTime BeforeTime() const;
  bool BeforeActive() const { return FValues.BeforeActive; }
  void SetBeforeActive(bool value);
  TQvFieldBeforeType BeforeType() const { return FValues.BeforeType; }
  void SetBeforeType(TQvFieldBeforeType value);
  TDateTime BeforeAbsoluteTime() const { return FValues.BeforeAbsoluteTime; }
  void SetBeforeAbsoluteTime(TDateTime value);
  int BeforeRelativeNumber() const { return FValues.BeforeRelativeNumber; }
  void SetBeforeRelativeNumber(int value);
  TQvFieldPeriodType BeforeRelativeType() const { return FValues.BeforeRelativeType; }
  void SetBeforeRelativeType(TQvFieldPeriodType value);

  // The expiry time: the task time when the expiry is off.
  TDateTime AfterTime() const;
  bool AfterActive() const { return FValues.AfterActive; }
  void SetAfterActive(bool value);
  TQvFieldAfterType AfterType() const { return FValues.AfterType; }
  void SetAfterType(TQvFieldAfterType value);
  TDateTime AfterAbsoluteTime() const { return FValues.AfterAbsoluteTime; }
  void SetAfterAbsoluteTime(TDateTime value);
  int AfterRelativeNumber() const { return FValues.AfterRelativeNumber; }
  void SetAfterRelativeNumber(int value);
  TQvFieldPeriodType AfterRelativeType() const { return FValues.AfterRelativeType; }
  void SetAfterRelativeType(TQvFieldPeriodType value);

  TDateTime RemindTime() const { return FRemindTime; }
  void SetRemindTime(TDateTime value);
  int FileID() const { return FValues.FileID; }
  void SetFileID(int value);
  // The text setters drop the characters our files cannot hold (NUL and most other control
  // characters), with a log entry; any other text is kept exactly.
  const QString &Cathegory() const { return FValues.Cathegory; }
  void SetCathegory(const QString &value);
  const QString &Description() const { return FValues.Description; }
  void SetDescription(const QString &value);
  bool AutoShowDetails() const { return FValues.AutoShowDetails; }
  void SetAutoShowDetails(bool value);
  bool UserChangeDetailsVisibility() const { return FUserChangeDetailsVisibility; }
  void SetUserChangeDetailsVisibility(bool value);
  TDateTime LastUpdate() const { return FLastUpdate; }
  bool Reminded() const { return FReminded; }
  void SetReminded(bool value) { FReminded = value; }

  // Goes up at every change that OnChange reports, so whoever noted it at a load or a save can
  // tell whether the event changed since.
  std::uint64_t ChangeCount() const { return FChangeCount; }
  // The description in capitals, as the list's text filter compares it: made once after each
  // change, not at every look, as a filter looks at every event at every refresh. Only the
  // thread that owns the event, or one walk part at a time, may ask.
  const QString &UpperDescription() const;
  const TQvFieldOnChange &OnChange() const { return FOnChange; }
  // Calls the handler assigned so far, then the new one: moving an event to another database
  // file marks both files changed.
  void SetOnChange(TQvFieldOnChange value);
  const TQvFieldOnTimeChange &OnTimeChange() const { return FOnTimeChange; }
  void SetOnTimeChange(TQvFieldOnTimeChange value) { FOnTimeChange = std::move(value); }
  const TQvFieldOnFileIDChange &OnFileIDChange() const { return FOnFileIDChange; }
  void SetOnFileIDChange(TQvFieldOnFileIDChange value) { FOnFileIDChange = std::move(value); }

  // Postpones the reminder to the given time, or to now plus the given periods.
  void RemindLater(TDateTime ARemindTime);
  void RemindLater(int APeriodNumber, TQvFieldPeriodType APeriodType);

  // Marks the event done. True: it has no further occurrence and the caller deletes it. False:
  // the user declined, or the event moved to its next occurrence.
  bool Done(bool RequireUserConfirm);
  // The question Done asks first. A window that must look the event up again after the answer
  // asks it itself and then calls Done(false).
  static QString DoneConfirmText();

  // The stored properties but the remind time; RepetitionActive is the stored flag.
  const TQvFieldValues &Values() const { return FValues; }
  // Stores all the values as one change, through the setters: the remind time follows the
  // advance warning once they are all in, so a combination that is valid as a whole never fails
  // on a state in between. Raises EConvertError, and changes nothing, when a time the event
  // would keep leaves the calendar.
  void Assign(const TQvFieldValues &values);
  // The first of the advance warning, the expiry and (with the repetition on) the next
  // occurrence that the values would put outside the calendar; the dates given must lie in it.
  static TQvFieldTimeFault FindTimeFault(const TQvFieldValues &values);

  // OrigTime moved by PeriodNumber periods forwards (Direction > 0) or backwards (< 0). Raises
  // EConvertError when the result would leave the years 1 to 9999.
  static TDateTime DateTimeRelativeToAbsolute(TDateTime OrigTime, int PeriodNumber,
                                              TQvFieldPeriodType PeriodType, int Direction,
                                              bool EndOfMonth);

private:
  // The list gives an event that was filled apart from it (see TQvFields::Adopt) its registry.
  friend class TQvFields;
  friend void PrefetchField(const TQvField &field);
  friend void PrefetchUpperDescription(const TQvField &field);
  friend void PrefetchUpperDescriptionText(const TQvField &field);

  void DoChange();
  void DoTimeChange();
  void DoFileIDChange();
  void UpdateRemindTime();
  void Stamp();
  QString StorableText(const QString &value, const QString &location) const;
  template <typename T> bool StoreChecked(T &field, const T &value);
  void CheckTimes() const;
  void StoreValues(const TQvFieldValues &values);
  // The stored flag, not the guarded getter: the arithmetic must see what the file says.
  bool RepetitionCanMoveForward() const;
  std::optional<TDateTime> FittingStep() const;
  bool RepetitionEndsWithinCalendar() const;
  struct TNext {
    enum TKind { Occurrence, NoFurther, Collision } Kind;
    TDateTime Time = 0;
  };
  // The next occurrence after the task time, with the stored repetition flag on.
  TNext Following() const;
  bool FitsPeriodItems(TDateTime value) const;
  void LogRepetitionFailure(const QString &reason) const;

  // What walks over many events read comes first, up to FLastUpdate (see PrefetchField).
  TQvCathegories *FCathegories;
  int FID = -1;
  TQvFieldValues FValues;
  TDateTime FRemindTime = 0;
  bool FReminded = false;
  bool FUserChangeDetailsVisibility = false;
  TDateTime FLastUpdate = 0;
  TQvFieldOnChange FOnChange;
  TQvFieldOnTimeChange FOnTimeChange;
  TQvFieldOnFileIDChange FOnFileIDChange;
  TQvProgress *FfrmProgress = nullptr;
  // Assign is storing: the setters leave the checks and the remind step to its end.
  bool FAssigning = false;
  bool FRemindPending = false;
  std::uint64_t FChangeCount = 0;
  // What UpperDescription made, and one more than the change count it was made at (0: never).
  mutable QString FUpperDescription;
  mutable std::uint64_t FUpperDescriptionMade = 0;
  // The change count of the list the event belongs to, which its own changes raise too.
  std::uint64_t *FListChangeCount = nullptr;
};

// Asks the processor for an event's memory ahead of a walk over many events (writing them out, a
// refresh): they lie scattered over the heap, and waiting for memory costs more than the work on
// each. Only what such walks read is asked for: the stored values and the remind state, not the
// handlers behind them. The texts' memory is known only once the event itself has come, so they
// are asked for later: events PrefetchDistance ahead, texts half as far.
void PrefetchField(const TQvField &field);
void PrefetchFieldTexts(const TQvField &field);
// The same for a walk of the text filter, which reads the upper-case description alone: where
// the event keeps it first, and its text half as far ahead.
void PrefetchUpperDescription(const TQvField &field);
void PrefetchUpperDescriptionText(const TQvField &field);
// The same for any object: every cache line of the `size` bytes from `begin`.
void PrefetchBytes(const void *begin, size_t size);
inline constexpr size_t PrefetchDistance = 8;

// The one list of all events of a project, from all its database files. It owns the events, gives
// them IDs that are never reused, and keeps every event whose task time changed in task-time
// order: a moved event lands behind the events with the same task time. Add and Insert do not
// sort; an event finds its place when its task time is first set.
class TQvFields {
public:
  TQvFields();
  // A list that takes the place of another continues its count of IDs, so no ID is reused.
  explicit TQvFields(int AFirstID);
  // Frees every event (each gives up its category and fires OnChange), then the registry.
  ~TQvFields();
  // Only for the very end of the process, once everything is saved: the events leave the list
  // unfreed and unheard, and the system takes their memory back with the rest of the process,
  // instead of the exit waiting for them to be freed one by one.
  void LeaveToExit();
  TQvFields(const TQvFields &) = delete;
  TQvFields &operator=(const TQvFields &) = delete;

  int Count() const { return static_cast<int>(FItems.size() + FPending.size()); }
  TQvField *GetItem(int Index) const;
  TQvField *Items(int Index) const { return GetItem(Index); }
  // The index of the event in the list; -1 when it is not there.
  int IndexOf(const TQvField *AField) const;

  // A new event at Index (0 to Count; anything else raises std::out_of_range) with the next ID
  // and the list's handlers. OnChange is left to the reader or the project.
  TQvField *Insert(int Index);
  TQvField *Add();
  // Takes over an event made without a category registry (nullptr) and filled apart from any
  // list, such as one read on another thread: it joins the registry and gets the next ID and the
  // list's handlers, and ends up where Add followed by setting its task time would have put it.
  TQvField *Adopt(std::unique_ptr<TQvField> AField);
  // Takes over many such events at once, in the order given, with their file ID set to AFileID
  // and AOnChange as their OnChange handler: they get the IDs and handlers and end up in the
  // places that Adopt of each in turn would give them. They are new to the list, so the list's
  // OnFieldFileIDChange is not asked for a handler; AOnChange hears once that they came. The
  // work on the events themselves is shared out among the cores.
  void AdoptAll(std::vector<std::unique_ptr<TQvField>> AFields, int AFileID,
                const TQvFieldOnChange &AOnChange);
  // Deletes and so frees the event at Index.
  void Delete(int Index);
  void Clear();
  void DeleteID(int ID);
  void DeleteFileID(int FileID);
  // Deletes every event that passes the test, in one pass however many they are.
  void DeleteWhere(const std::function<bool(const TQvField &)> &doomed);
  // The event with that ID; nullptr when there is none. Looked up, not searched: the window asks
  // at every move of the selection.
  TQvField *FindByID(int ID) const;
  // Goes up at every change of any of its events and whenever events come, go or change places,
  // so what was worked out from the list can be kept for as long as the count stays. No two
  // lists of a run ever show the same count, so a list that takes another's place is told apart.
  std::uint64_t ChangeCount() const { return FChangeCount; }
  // Walks the list in PartCount() consecutive parts, calling visit(part, from, to) for each: side
  // by side on every core when the list is long, on the calling thread otherwise. The list is
  // settled first, so Items() only reads on the way; a visit may change only its own part's
  // events, and of them only what no handler hears of (such as SetReminded).
  //
  // A part is DefaultWalkPart events or more. Walking on several cores takes less time but more
  // processor time than on one (each core waits for memory in its turn), and threads cost to
  // start, so only lists of several hundred thousand events are shared out, whose refresh would
  // otherwise keep the user waiting; tests make the parts small.
  static constexpr int DefaultWalkPart = 1 << 17;
  static void SetWalkPart(int events);
  int PartCount() const;
  void WalkInParts(const std::function<void(int part, int from, int to)> &visit) const;
  // The indices of the events that pass the test, in list order, found in such a walk: the test
  // must only read the event.
  std::vector<int> IndicesWhere(const std::function<bool(const TQvField &)> &test) const;

  // What the title, the tray and the refresh timer need of the whole list at one moment,
  // gathered in one walk (on every core, for a long list).
  struct TDueState {
    // Events whose remind time, and events whose task time, is not later than the moment.
    int CountDueRemind = 0;
    int CountDueTask = 0;
    // Among the due events, the one with the earliest task time, the first of equals; nullptr.
    TQvField *NearestDueField = nullptr;
    // The earliest remind, task or expiry time strictly after the moment; 0 when no event has
    // one. Only events whose expiry is switched on count for the expiry.
    TDateTime MinFutureRemindTime = 0;
    TDateTime MinFutureTaskTime = 0;
    TDateTime MinFutureAfterTime = 0;
  };
  TDueState DueState(TDateTime now) const;
  // Marks done, without asking, every event whose expiry has passed at the moment, as often as it
  // takes: a repeating event moves on to its first occurrence whose expiry is not past the
  // moment, and the others leave the list, BeforeDelete hearing of each first. An event that
  // cannot move on stays where Done left it, with what Done raised. Changed tells whether any
  // event moved or left.
  struct TExpiryPass {
    bool Changed = false;
    std::vector<std::pair<int, std::exception_ptr>> Failures;
  };
  TExpiryPass DoneExpired(TDateTime now, const std::function<void(int ID)> &BeforeDelete);

  // The three times of DueState at the clock's current reading.
  TDateTime MinFutureRemindTime() const;
  TDateTime MinFutureTaskTime() const;
  TDateTime MinFutureAfterTime() const;

  int NextID() const { return FNewID; }
  TQvCathegories *Cathegories() const { return FCathegories.get(); }
  TQvProgress *frmProgress() const { return FfrmProgress; }
  void SetfrmProgress(TQvProgress *value);
  const TQvFieldOnFileIDChange &OnFieldFileIDChange() const { return FOnFieldFileIDChange; }
  void SetOnFieldFileIDChange(TQvFieldOnFileIDChange value);

private:
  // Next to each event the task time by which the list placed it, as a point on the timeline
  // (DateTime::TimelineKey). Every event reports its new task time at once, so this stands for
  // the event's own task time except for the event being moved, whose old place must still be
  // judged by its old time.
  struct TEntry {
    std::unique_ptr<TQvField> Field;
    TDateTime Time = 0;
  };

  // Gives a new event the list's handlers and its ID.
  void Enlist(TQvField &field, int id);
  // Frees an event that has left the list; its last OnChange no longer finds it by its ID.
  void Free(std::unique_ptr<TQvField> AField);
  std::vector<int> ExpiredIndices(TDateTime now) const;
  void PlaceAdopted(std::vector<TEntry> entries, bool orderable);
  void FieldTimeChanged(TQvField *Sender);
  bool DeferPlacement(TQvField *Sender);
  void PlaceHeldMoves(const std::unordered_set<const TQvField *> &Doomed);
  void SettlePending() const;
  void InsertSorted(std::unique_ptr<TQvField> AField);
  size_t SortedPosition(TDateTime time) const;
  void InsertEntry(size_t pos, TEntry entry);
  std::unique_ptr<TQvField> EraseEntry(size_t pos);
  bool Descent(size_t pos) const;
  void RecountOrder() const;

  int FNewID = 0;
  std::unique_ptr<TQvCathegories> FCathegories;
  TQvFieldOnFileIDChange FOnFieldFileIDChange;
  TQvProgress *FfrmProgress = nullptr;
  // The storage is mutable because reading an item settles the deferred placements below.
  mutable std::vector<TEntry> FItems;
  // How many neighbours stand out of task-time order (events added and not yet placed); with
  // none, the place of a moved event is found by bisection.
  mutable size_t FDescents = 0;
  // Not below any task time in the list, so a time at or above it is simply appended: loading a
  // file, which lists its events in task-time order, stays linear.
  mutable TDateTime FMaxTime;
  // Events just added and then moved (a file read in random order) wait here in the order they
  // moved, instead of each being inserted into the middle of the list. Putting them one by one
  // before the first strictly later event of a sorted list is a stable merge with the waiting
  // ones behind equal task times, so they belong among the first FMergedCount entries; entries
  // added after them stand behind them all. Anything that looks at positions settles them first.
  mutable std::vector<TEntry> FPending;
  mutable size_t FMergedCount = 0;
  // While the expiry pass moves events on, they keep their places, and the list notes here, in
  // the order they first moved, which ones it must place afterwards.
  bool FPlacementHeld = false;
  std::vector<TQvField *> FHeldMoves;
  // What LeaveToExit left: a global keeps it reachable, so a leak checker sees memory in use.
  static std::vector<TEntry> *FLeftToExit;
  mutable std::uint64_t FChangeCount;
  QHash<int, TQvField *> FByID;
  // What the last walks found, kept while the list stays as it was: the due state at a moment,
  // valid up to the earliest time after it at which any count or time in it changes; and the
  // earliest expiry of all events, before which no event can have expired.
  struct TDueMemo {
    std::uint64_t Changes = 0;
    TDateTime At = 0;
    TDueState State;
  };
  mutable std::optional<TDueMemo> FDueMemo;
  struct TExpiryMemo {
    std::uint64_t Changes = 0;
    TDateTime Earliest = 0;
  };
  mutable std::optional<TExpiryMemo> FExpiryMemo;
};

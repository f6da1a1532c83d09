/*
 * Keeps a list of running operations, oldest first, and answers what a progress display needs to
 * know about them. The Total getters read the oldest entry, the Actual getters the newest one that
 * has run for at least ShowDelay, and both fall back to fixed values when there is no such entry.
 * Each entry takes its start time when constructed, and its range and position are corrected on
 * reading, not on setting. The scope class pairs the opening and closing calls on a progress
 * object that may be null.
 */
#include "u_Progress.h"

#include "Clock.h"
#include "u_Log.h"

#include <algorithm>

TDateTime ShowDelay = DateTime::EncodeTime(0, 0, 0, 200);

TQvProgressField::TQvProgressField(int AID) : FID(AID), FStartMSecs(Platform::MonotonicMSecs()) {}

int TQvProgressField::Percent() const {
  const std::int64_t start = PositionStart(), end = PositionEnd();
  // Also keeps the division below from a zero divisor; a start of 50 with the end left at 0 lands
  // here, since PositionEnd() then gives 50.
  if (start == end)
    return 100;
  // 100 * (position - start) / (end - start), the half going to the even neighbour; in whole
  // numbers so that 12.5 and 37.5 are exact halves.
  std::int64_t num = 100 * (static_cast<std::int64_t>(Position()) - start);
  std::int64_t den = end - start;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  std::int64_t q = num / den, r = num % den;
  // Division truncates toward zero, so a negative remainder is moved to the floor: -100 / 8 gives
  // -12 rest -4, which becomes -13 rest 4.
  if (r < 0) {
    r += den;
    --q;
  }
  // 1 of 8 gives 12 rest 4, a tie that stays at 12; 3 of 8 gives 37 rest 4 and goes up to 38.
  if (2 * r > den || (2 * r == den && (q % 2 != 0)))
    ++q;
  return static_cast<int>(q);
}

int TQvProgressField::PositionEnd() const {
  return std::max(FPositionStart, FPositionEnd);
}

// Limits only the sides flagged as known, and leaves FPosition as set: 120 reads as 100 under an
// end of 100, and as 120 again once the end is raised to 150.
int TQvProgressField::Position() const {
  if (FHasPositionStart && FPosition < PositionStart())
    return PositionStart();
  if (FHasPositionEnd && FPosition > PositionEnd())
    return PositionEnd();
  return FPosition;
}

TDateTime TQvProgressField::ElapsedTime() const {
  return static_cast<double>(ElapsedMSecs()) / DateTime::MSecsPerDay;
}

std::int64_t TQvProgressField::ElapsedMSecs() const {
  return Platform::MonotonicMSecs() - FStartMSecs;
}

bool TQvProgressField::ShowIt() const {
  return ElapsedMSecs() >= DateTime::MilliSecondsBetween(0, ShowDelay);
}

// The list keeps ownership; the returned pointer survives later additions, but not the entry's
// Delete().
TQvProgressField *TQvProgressFields::Add() {
  FItems.push_back(std::make_unique<TQvProgressField>(FNewID));
  ++FNewID;
  return FItems.back().get();
}

// The index is not checked here, unlike in Items(), so it must lie within 0 to Count() - 1.
void TQvProgressFields::Delete(int index) {
  FItems.erase(FItems.begin() + index);
  if (FItems.empty())
    FNewID = 1;
}

bool TQvProgressFields::ShowIt() const {
  return !FItems.empty() && FItems.front()->ShowIt();
}

QString TQvProgressFields::NoOperationTitle() {
  return QStringLiteral("-- žádná operace --");
}

TQvProgressField *TQvProgressFields::GetTotalField() const {
  return FItems.empty() ? nullptr : FItems.front().get();
}

// With an outer operation at 500 ms and an inner one at 50 ms, this gives the outer one.
TQvProgressField *TQvProgressFields::GetActualField() const {
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if ((*it)->ShowIt())
      return it->get();
  return nullptr;
}

QString TQvProgressFields::TotalTitle() const {
  const auto *f = GetTotalField();
  return f ? f->Title() : NoOperationTitle();
}
int TQvProgressFields::TotalPositionStart() const {
  const auto *f = GetTotalField();
  return f ? f->PositionStart() : 0;
}
int TQvProgressFields::TotalPositionEnd() const {
  const auto *f = GetTotalField();
  return f ? f->PositionEnd() : 0;
}
int TQvProgressFields::TotalPosition() const {
  const auto *f = GetTotalField();
  return f ? f->Position() : 0;
}
bool TQvProgressFields::TotalHasPositionStart() const {
  const auto *f = GetTotalField();
  return f && f->HasPositionStart();
}
bool TQvProgressFields::TotalHasPositionEnd() const {
  const auto *f = GetTotalField();
  return f && f->HasPositionEnd();
}
int TQvProgressFields::TotalPercent() const {
  const auto *f = GetTotalField();
  return f ? f->Percent() : 100;
}
TDateTime TQvProgressFields::TotalElapsedTime() const {
  const auto *f = GetTotalField();
  return f ? f->ElapsedTime() : 0;
}

// Each Actual getter searches anew, so two successive calls can answer for different entries when
// a delay runs out between them.
QString TQvProgressFields::ActualTitle() const {
  const auto *f = GetActualField();
  return f ? f->Title() : NoOperationTitle();
}
int TQvProgressFields::ActualPositionStart() const {
  const auto *f = GetActualField();
  return f ? f->PositionStart() : 0;
}
int TQvProgressFields::ActualPositionEnd() const {
  const auto *f = GetActualField();
  return f ? f->PositionEnd() : 0;
}
int TQvProgressFields::ActualPosition() const {
  const auto *f = GetActualField();
  return f ? f->Position() : 0;
}
bool TQvProgressFields::ActualHasPositionStart() const {
  const auto *f = GetActualField();
  return f && f->HasPositionStart();
}
bool TQvProgressFields::ActualHasPositionEnd() const {
  const auto *f = GetActualField();
  return f && f->HasPositionEnd();
}
int TQvProgressFields::ActualPercent() const {
  const auto *f = GetActualField();
  return f ? f->Percent() : 100;
}
TDateTime TQvProgressFields::ActualElapsedTime() const {
  const auto *f = GetActualField();
  return f ? f->ElapsedTime() : 0;
}

void ProgressSet(TQvProgress *AProgress, int APosition) {
  if (!AProgress) {
    LogAdd(QStringLiteral("frmProgress"), QStringLiteral("ProgressSet"),
           QStringLiteral("Self is NIL!"));
    return;
  }
  AProgress->ProgressSet(APosition);
}

// The pointer is borrowed, so the object must outlive the scope.
TQvProgressScope::TQvProgressScope(TQvProgress *progress, const QString &title)
    : FProgress(progress) {
  if (FProgress)
    FProgress->ProgressInit(title);
}

TQvProgressScope::TQvProgressScope(TQvProgress *progress, const QString &title, int start)
    : FProgress(progress) {
  if (FProgress)
    FProgress->ProgressInit(title, start);
}

TQvProgressScope::TQvProgressScope(TQvProgress *progress, const QString &title, int start, int end)
    : FProgress(progress) {
  if (FProgress)
    FProgress->ProgressInit(title, start, end);
}

TQvProgressScope::~TQvProgressScope() {
  if (FProgress)
    FProgress->ProgressDone();
}

#pragma once
// The stack of nested long operations (loading, saving, import, export) and the interface
// through which the model reports them to a progress window. The model knows no widgets.
#include "u_DateTime.h"

#include <QString>
#include <memory>
#include <vector>

// How long an operation runs before it is shown.
extern TDateTime ShowDelay;

class TQvProgressField {
public:
  explicit TQvProgressField(int AID);

  int ID() const { return FID; }
  const QString &Title() const { return FTitle; }
  void SetTitle(const QString &value) { FTitle = value; }
  int Percent() const;
  int PositionStart() const { return FPositionStart; }
  void SetPositionStart(int value) { FPositionStart = value; }
  int PositionEnd() const;
  void SetPositionEnd(int value) { FPositionEnd = value; }
  int Position() const;
  void SetPosition(int value) { FPosition = value; }
  bool HasPositionStart() const { return FHasPositionStart; }
  void SetHasPositionStart(bool value) { FHasPositionStart = value; }
  bool HasPositionEnd() const { return FHasPositionEnd; }
  void SetHasPositionEnd(bool value) { FHasPositionEnd = value; }
  TDateTime ElapsedTime() const;
  // Elapsed whole milliseconds; used for the show rule so rounding can't hide 200 ms. Measured on
  // the monotonic clock, not by Now(): a database load holds Now() at one reading for its whole
  // run, so that its events are judged at one moment, and the window must still see the load's
  // time pass.
  std::int64_t ElapsedMSecs() const;
  bool ShowIt() const;

private:
  int FID;
  QString FTitle;
  int FPositionStart = 0;
  int FPositionEnd = 0;
  int FPosition = 0;
  bool FHasPositionStart = false;
  bool FHasPositionEnd = false;
  std::int64_t FStartMSecs;
};

class TQvProgressFields {
public:
  TQvProgressFields() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  TQvProgressField *Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  TQvProgressField *Add();
  void Delete(int index);
  bool ShowIt() const;

  QString TotalTitle() const;
  int TotalPositionStart() const;
  int TotalPositionEnd() const;
  int TotalPosition() const;
  bool TotalHasPositionStart() const;
  bool TotalHasPositionEnd() const;
  int TotalPercent() const;
  TDateTime TotalElapsedTime() const;

  QString ActualTitle() const;
  int ActualPositionStart() const;
  int ActualPositionEnd() const;
  int ActualPosition() const;
  bool ActualHasPositionStart() const;
  bool ActualHasPositionEnd() const;
  int ActualPercent() const;
  TDateTime ActualElapsedTime() const;

  static QString NoOperationTitle();

private:
  TQvProgressField *GetTotalField() const;
  TQvProgressField *GetActualField() const;

  std::vector<std::unique_ptr<TQvProgressField>> FItems;
  int FNewID = 1;
};

// What a progress window offers the model's readers and writers.
class TQvProgress {
public:
  virtual ~TQvProgress() = default;
  virtual void ProgressInit(const QString &ATitle) = 0;
  virtual void ProgressInit(const QString &ATitle, int APositionStart) = 0;
  virtual void ProgressInit(const QString &ATitle, int APositionStart, int APositionEnd) = 0;
  virtual void ProgressSetEnd(int APositionEnd) = 0;
  virtual void ProgressSet(int APosition) = 0;
  virtual void ProgressDone() = 0;
};

// Reports a position through a window that may be missing: without one it writes the log
// entry "Self is NIL!" and returns.
void ProgressSet(TQvProgress *AProgress, int APosition);

// Opens an operation on construction and closes it on destruction, also when the operation
// fails, so nesting stays balanced. Does nothing without a window.
class TQvProgressScope {
public:
  TQvProgressScope(TQvProgress *progress, const QString &title);
  TQvProgressScope(TQvProgress *progress, const QString &title, int start);
  TQvProgressScope(TQvProgress *progress, const QString &title, int start, int end);
  ~TQvProgressScope();
  TQvProgressScope(const TQvProgressScope &) = delete;
  TQvProgressScope &operator=(const TQvProgressScope &) = delete;

private:
  TQvProgress *FProgress;
};

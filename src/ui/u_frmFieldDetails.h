#pragma once
// Reminder pop-ups: a small non-modal window per due event, and the list that opens them once
// per refresh pass and lets each of them update or close itself.
//
// The pop-ups never save, lock or refresh anything themselves; they raise three events that the
// list forwards to the main window. They never keep a pointer to their event either: the event
// is looked up by its ID whenever it is needed, because a reload, an expiry pass or the main
// window may delete it at any time.
#include "u_DateTime.h"

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class TQvField;
class TQvFields;
class TQvFiles;
struct TMainOptions;
namespace Ui {
class frmFieldDetails;
}

using TfrmFieldDetailsOnRefreshRequired = std::function<void()>;
using TfrmFieldDetailsOnPost = std::function<void()>;
// LockIt true raises the main window's lock count, false lowers it.
using TfrmFieldDetailsOnLockTimers = std::function<void(bool LockIt)>;

class TfrmFieldDetails : public QWidget {
  Q_OBJECT
public:
  // The options are read now for the window's kind, its top-most box and the postpone row, and
  // again at every press of the done button. AOwner is the main window; with the on-taskbar
  // option the pop-up is a top-level window of its own without a parent, so it keeps its own
  // taskbar button and does not hide with the main window. Null options count as the defaults.
  TfrmFieldDetails(QWidget *AOwner, const TMainOptions *AOptions);
  ~TfrmFieldDetails() override;

  // Whether an event wants a pop-up: due with the automatic-show flag, toggled by the user's
  // visibility switch. Now is read afresh for every call, or given for a walk over many events.
  static bool WantsDetails(const TQvField *AField);
  static bool WantsDetails(const TQvField *AField, TDateTime Now);

  // The event editor, installed by whoever provides it; while none is installed the edit
  // button stays disabled.
  using TEditFieldHook = std::function<void(TQvFiles *Files, int FieldID)>;
  static TEditFieldHook EditFieldHook;
  // Receives the long part of a control's hint when the mouse enters it (the empty text when it
  // leaves): the pop-up shows no tool tips, the main window shows the hint on its status line.
  static std::function<void(const QString &)> StatusHintHook;

  const TfrmFieldDetailsOnRefreshRequired &OnRefreshRequired() const { return FOnRefreshRequired; }
  void SetOnRefreshRequired(TfrmFieldDetailsOnRefreshRequired Value);
  const TfrmFieldDetailsOnPost &OnPost() const { return FOnPost; }
  void SetOnPost(TfrmFieldDetailsOnPost Value);
  const TfrmFieldDetailsOnLockTimers &OnLockTimers() const { return FOnLockTimers; }
  void SetOnLockTimers(TfrmFieldDetailsOnLockTimers Value);
  TQvFiles *Files() const { return FFiles; }
  void SetFiles(TQvFiles *Value) { FFiles = Value; }
  // The project's events; none without a project.
  TQvFields *Fields() const;
  // The shown event; none without a project or once the event is gone.
  TQvField *Field() const;
  int FieldID() const { return FFieldID; }
  void SetFieldID(int Value) { FFieldID = Value; }

  // Updates the texts from the event and shows the window, or closes it when the event is gone
  // or no longer wants a pop-up.
  void Refresh();
  // Frees the window once the events already queued are handled; until then it stays in its
  // list, so no second pop-up opens for the same event meanwhile.
  void Release();

  // The pop-up opened before this one; while it is shown this one opens stepped from it.
  void SetCascadeAnchor(QWidget *Value) { FCascadeAnchor = Value; }
  // Where a pop-up of ASize, framed by AFrame, opens after the one whose frame starts at
  // APrevious: stepped down and right by at least the title bar, so the earlier title stays in
  // sight. Where its frame would run past the right or the bottom edge of the work area AArea, it
  // starts again at the area's left or top edge.
  static QPoint CascadePosition(const QPoint &APrevious, const QSize &ASize, const QMargins &AFrame,
                                const QRect &AArea);

  Ui::frmFieldDetails *ui() const { return FUi.get(); }
  QTimer *tmrTopMost() { return &FtmrTopMost; }

  void cmdDoneClick();
  void cmdFieldRemindLaterAbsoluteClick();
  void cmdFieldRemindLaterRelativeClick();
  void cmdEditClick();
  void cmdHideClick();
  void cbShowOnTheTopClick();
  void tmrTopMostTimer();

protected:
  bool event(QEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

private:
  void PresetFromOptions();
  void ConnectControls();
  void FormShow();
  void FormActivate();
  void FormHide();
  void SetTopMost(bool Value);
  void PlaceOnScreen();
  QMargins ExpectedFrame() const;
  void ShowTexts(const TQvField *AField);
  static QString RepetitionText(const TQvField *AField);
  bool ConfirmDone() const;
  void DoRefreshRequired() const;
  void DoPost() const;

  std::unique_ptr<Ui::frmFieldDetails> FUi;
  QTimer FtmrTopMost;
  QWidget *FOwner;
  const TMainOptions *FOptions;
  bool FShownOnce = false;
  // The description as the memo shows it, before its line breaks were made the memo's own.
  QString FDescription;
  QPointer<QWidget> FCascadeAnchor;

  int FFieldID = -1;
  TfrmFieldDetailsOnRefreshRequired FOnRefreshRequired;
  TfrmFieldDetailsOnPost FOnPost;
  TfrmFieldDetailsOnLockTimers FOnLockTimers;
  TQvFiles *FFiles = nullptr;
};

// Owns the pop-ups of the run. A pop-up that is freed elsewhere drops out of the list by itself.
class TfrmFieldDetailsList : public QObject {
  Q_OBJECT
public:
  // AOwner (the main window) becomes the owner of the pop-ups that are not windows of their own.
  explicit TfrmFieldDetailsList(QWidget *AOwner);
  // Frees every pop-up at once.
  ~TfrmFieldDetailsList() override;

  // The main window's options; read when a pop-up is created (and by the pop-up when its done
  // button is pressed), so they must outlive the list.
  void SetOptions(const TMainOptions *Value) { FOptions = Value; }
  const TMainOptions *Options() const { return FOptions; }

  const TfrmFieldDetailsOnRefreshRequired &OnRefreshRequired() const { return FOnRefreshRequired; }
  void SetOnRefreshRequired(TfrmFieldDetailsOnRefreshRequired Value) {
    FOnRefreshRequired = std::move(Value);
  }
  const TfrmFieldDetailsOnPost &OnPost() const { return FOnPost; }
  void SetOnPost(TfrmFieldDetailsOnPost Value) { FOnPost = std::move(Value); }
  const TfrmFieldDetailsOnLockTimers &OnLockTimers() const { return FOnLockTimers; }
  void SetOnLockTimers(TfrmFieldDetailsOnLockTimers Value) { FOnLockTimers = std::move(Value); }
  TQvFiles *Files() const { return FFiles; }
  void SetFiles(TQvFiles *Value);
  TQvFields *Fields() const;

  int Count() const { return static_cast<int>(FItems.size()); }
  TfrmFieldDetails *Items(int Index) const { return FItems.at(Index); }

  // A new hidden pop-up named "frmFieldDetails" and a running number; the caller sets its
  // FieldID.
  TfrmFieldDetails *Add();
  // Releases the pop-up at Index; it leaves the list when it is actually freed.
  void Delete(int Index);
  void DeleteByFieldID(int FieldID);
  // The first pop-up of the event, a released one not yet freed included; nullptr when none.
  TfrmFieldDetails *FindByFieldID(int FieldID) const;
  // Opens the missing pop-ups in task-time order, then lets every pop-up update or close itself.
  void Refresh();
  // Frees every pop-up at once.
  void Clear();

  void HandleOnRefreshRequired() const;
  void HandleOnPost() const;
  void HandleOnLockTimers(bool LockIt) const;

private:
  QWidget *FOwner;
  int FNewID = 0;
  TQvFiles *FFiles = nullptr;
  const TMainOptions *FOptions = nullptr;
  TfrmFieldDetailsOnRefreshRequired FOnRefreshRequired;
  TfrmFieldDetailsOnPost FOnPost;
  TfrmFieldDetailsOnLockTimers FOnLockTimers;
  QList<TfrmFieldDetails *> FItems;
};

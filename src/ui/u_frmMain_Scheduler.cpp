// The main window's scheduler: the refresh that brings the lists, the pop-ups, the title and the
// tray in step with the clock, the timers that ask for it, the lock that holds them while a
// dialog is open, the check for files other programs changed, and the tray icon.
#include "u_frmMain.h"
#include "u_frmMain_p.h"

#include "ClockStepWatcher.h"
#include "Errors.h"
#include "MessageBox.h"
#include "TrayIcon.h"
#include "u_DMShared.h"
#include "u_ExceptionDialog.h"
#include "u_Files.h"
#include "u_Log.h"
#include "u_frmFieldDetails.h"
#include "u_frmProgress.h"
#include "ui_frmMain.h"

#include <QTimer>

using FrmMainParts::TLockGuard;

// The tray pictures live in the shared module's resources, which the window needs first.
static void InitTrayResources() {
  Q_INIT_RESOURCE(u_DMShared);
}

void TfrmMain::SetUpTray() {
  InitTrayResources();
  trayMain = new TTrayIcon(this);
  trayMain->SetPopupMenu(FUi->pmSysTray);
  QList<QIcon> icons{QIcon(QStringLiteral(":/dmshared/icons/tray-normal.svg")),
                     QIcon(QStringLiteral(":/dmshared/icons/tray-due.svg"))};
  trayMain->SetIcons(icons);
  setWindowIcon(icons.first());
  trayMain->OnContextPopup = [this] {
    bool handled = false;
    trayMainContextPopup(handled);
    return handled;
  };
}

void TfrmMain::ConnectScheduler() {
  connect(this, &TfrmMain::FieldsFellDue, this, [this] {
    if (DMShared)
      DMShared->PlaySound(FOptions.optSoundFileName, FOptions.optPlaySound);
  });
  connect(FIdleTimer, &QTimer::timeout, this, &TfrmMain::ApplicationIdle);
  connect(tmrRefresh, &QTimer::timeout, this, &TfrmMain::tmrRefreshTimer);
  // A jump of the wall clock counts as a tick that is due: what it made due, or no longer due,
  // is shown now, not when the timer, which counts monotonic time, runs out.
  connect(FClockWatcher, &TClockStepWatcher::ClockStepped, this, &TfrmMain::RefreshUnlessLocked);
  connect(tmrCheckFileChange, &QTimer::timeout, this, &TfrmMain::tmrCheckFileChangeTimer);
}

void TfrmMain::RequestRefresh() {
  if (FRefreshing)
    return;
  FRefreshRequired = true;
  if (FIdleTimer && !FIdleTimer->isActive())
    FIdleTimer->start();
}

void TfrmMain::ApplicationIdle() {
  if (!FRefreshRequired)
    return;
  FRefreshRequired = false;
  Refresh();
}

void TfrmMain::LockTimers(bool LockIt) {
  FLockCount = std::max(0, FLockCount + (LockIt ? 1 : -1));
  trayMain->Tag = FLockCount;
  // A refresh tick that fell while locked was dropped: make it up now.
  if (!LockIt && FLockCount == 0 && FRefreshTickDropped) {
    FRefreshTickDropped = false;
    RequestRefresh();
  }
}

void TfrmMain::tmrRefreshTimer() {
  if (!SleepOnUntilDue())
    RefreshUnlessLocked();
}

void TfrmMain::RefreshUnlessLocked() {
  if (FLockCount <= 0)
    RequestRefresh();
  else
    FRefreshTickDropped = true;
}

// The timer sleeps a minute at most (MaxRefreshInterval). Woken by the wall clock before the
// moment it was armed for, it finds nothing fallen due since the last refresh, which judged every
// event by its times (every change to the events asks for a refresh of its own), and it sleeps
// on, without walking the events.
bool TfrmMain::SleepOnUntilDue() {
  const TDateTime now = DateTime::Now();
  if (FRefreshDue == 0 || now >= FRefreshDue)
    return false;
  const std::int64_t ms = DateTime::MilliSecondsBetween(now, FRefreshDue);
  tmrRefresh->setInterval(static_cast<int>(std::clamp<std::int64_t>(ms, 1, MaxRefreshInterval)));
  tmrRefresh->start();
  return true;
}

void TfrmMain::Refresh() {
  if (FRefreshing)
    return;
  // The start-up's update check and file error dialog let the timers run before the project is
  // loaded. A refresh then would judge an empty project and stop the refresh timer, and a window
  // that starts hidden in the tray asks for no other: the refresh waits for the start-up's end.
  if (FStartingUp) {
    FRefreshRequired = true;
    return;
  }
  FRefreshing = true;
  struct Done {
    bool &flag;
    ~Done() { flag = false; }
  } done{FRefreshing};
  // One reading of the clock serves every step: the list, the pop-ups, the title and the tray
  // judge the events at the same moment and agree, and an event that falls due while the
  // refresh runs lies after that moment, so the timer is armed for it.
  const TDateTime t0 = DateTime::Now();
  RefreshStep(QStringLiteral("ProcessExpiredFields"), [this, t0] { ProcessExpiredFields(t0); });
  RefreshStep(QStringLiteral("RefreshFieldDetails"), [this] { FfrmFieldDetailsList->Refresh(); });
  RefreshStep(QStringLiteral("RefreshFiles"), [this] { RefreshFiles(); });
  RefreshStep(QStringLiteral("RefreshCathegories"), [this] { RefreshCathegories(); });
  RefreshStep(QStringLiteral("RefreshFields"), [this, t0] { RefreshFields(t0); });
  RefreshStep(QStringLiteral("UpdateControls"), [this] { UpdateControls(); });
  // One walk over the events gathers what the title, the tray and the timer need.
  TQvFields::TDueState state;
  RefreshStep(QStringLiteral("UpdateTitleAndTray"), [this, t0, &state] {
    if (const TQvFields *fields = GetFields())
      state = fields->DueState(t0);
    UpdateTitleAndTray(state);
  });
  RefreshStep(QStringLiteral("ArmRefreshTimer"),
              [this, t0, &state] { ArmRefreshTimer(t0, state); });
}

// A step that fails must not keep the later ones from updating the lists, the title, the tray
// and the timers. Its error is reported while the refresh still runs, so the lock that the
// report lowers on closing cannot ask for another refresh that would fail the same way.
void TfrmMain::RefreshStep(const QString &Location, const std::function<void()> &Step) {
  try {
    Step();
  } catch (const std::exception &e) {
    ReportRefreshFailure(Location, -1, e);
  }
}

// Logged every time, told once: for each event, or for each step when no event is to blame. A
// fault that stays must not greet the user at every refresh.
void TfrmMain::ReportRefreshFailure(const QString &Location, int FieldID, const std::exception &E) {
  const auto *error = dynamic_cast<const Exception *>(&E);
  LogAdd(QStringLiteral("frmMain"), Location,
         error ? error->Message() : QString::fromLocal8Bit(E.what()));
  const QString key = FieldID >= 0 ? QString::number(FieldID) : Location;
  if (FRefreshFailuresReported.contains(key))
    return;
  FRefreshFailuresReported.insert(key);
  ShowUncaughtException(E);
}

// Every expired event is brought up to date in this one pass, however far behind it is: the refresh
// timer is armed only for times ahead, so an event left behind would stay listed as due. The pass
// writes no file; its moves follow from the clock and are saved with the next change. An event
// that cannot move on stays as it is and is reported.
void TfrmMain::ProcessExpiredFields(TDateTime Now) {
  TQvFields *fields = GetFields();
  if (!fields)
    return;
  const TQvFields::TExpiryPass pass =
      fields->DoneExpired(Now, [this](int ID) { FfrmFieldDetailsList->DeleteByFieldID(ID); });
  for (const auto &[id, error] : pass.Failures) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception &e) {
      ReportRefreshFailure(QStringLiteral("ProcessExpiredFields"), id, e);
    }
  }
}

void TfrmMain::UpdateTitleAndTray(const TQvFields::TDueState &State) {
  const QString prefix =
      FOptions.optShowCountInAppTitle
          ? QStringLiteral("%1/%2 - ").arg(State.CountDueRemind).arg(State.CountDueTask)
          : QString();
  // The counts belong to the window's caption and the tray hint; messages that name the
  // program keep its plain title.
  const QString title = prefix + FTitle;
  setWindowTitle(title);
  const TQvField *nearest = State.NearestDueField;
  trayMain->SetHint(nearest ? prefix +
                                  DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"),
                                                           nearest->TaskTime()) +
                                  QStringLiteral("\r\n") + nearest->Description()
                            : title);
  trayMain->SetIconIndex(State.CountDueRemind > 0 ? 1 : 0);
  // The desktop theme's pictures are looked up once the user sees the counts, not before.
  if (DMShared && !DMShared->UsesThemeImages())
    QTimer::singleShot(0, DMShared, &TDMShared::UseThemeImages);
}

void TfrmMain::ArmRefreshTimer(TDateTime T0, const TQvFields::TDueState &State) {
  TDateTime t = State.MinFutureRemindTime;
  for (const TDateTime next : {State.MinFutureTaskTime, State.MinFutureAfterTime})
    if (t == 0 || (next != 0 && next < t))
      t = next;
  if (t != 0 && t > T0) {
    FRefreshDue = t;
    const std::int64_t ms = DateTime::MilliSecondsBetween(DateTime::Now(), t);
    tmrRefresh->setInterval(static_cast<int>(std::clamp<std::int64_t>(ms, 0, MaxRefreshInterval)));
    tmrRefresh->start();
  } else {
    FRefreshDue = 0;
    tmrRefresh->setInterval(0);
    tmrRefresh->stop();
  }
}

// Only a reload changes what the window shows, so a check that found nothing to load leaves the
// display alone (the clock is the refresh timer's business). A reload that stopped half-way may
// have emptied a database: the display follows once the error has been reported.
void TfrmMain::tmrCheckFileChangeTimer() {
  if (FLockCount > 0 || !FFiles)
    return;
  const std::uint64_t loads = FFiles->LoadCount();
  bool reloadAccepted = true;
  try {
    TLockGuard lock(this);
    bool autoReload = !FOptions.optCheckFileChangeConfirmReload;
    bool errorOccured = false;
    reloadAccepted = FFiles->CheckFileChange(errorOccured, autoReload);
    if (!reloadAccepted)
      Post(false);
    if (errorOccured && FOptions.optCheckFileChangeShowErrors)
      Platform::ShowError(QStringLiteral("Při zjišťování změn v souborech nastala chyba."));
  } catch (...) {
    RequestRefresh();
    throw;
  }
  if (reloadAccepted && FFiles->LoadCount() != loads)
    Refresh();
}

void TfrmMain::ExceptionDialogLock() {
  LockTimers(true);
}

void TfrmMain::ExceptionDialogUnlock() {
  LockTimers(false);
  TfrmProgress::HideAll();
}

// While a dialog of the main window is open or a save runs, the tray menu stays shut.
void TfrmMain::trayMainContextPopup(bool &Handled) {
  Handled = trayMain->Tag != 0;
}

#include "u_frmMain.h"

#include "Errors.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "TrayIcon.h"
#include "ostrix_config.h"
#include "u_AppStorage.h"
#include "u_Cathegories.h"
#include "u_DMShared.h"
#include "u_ExceptionDialog.h"
#include "u_Field.h"
#include "u_Files.h"
#include "u_PeriodLists.h"
#include "u_StringRoutines.h"
#include "u_WebRoutines.h"
#include "u_frmFieldDetails.h"
#include "u_frmFileError.h"
#include "u_frmLog.h"
#include "u_frmProgress.h"
#include "ui_frmMain.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <cmath>

TfrmMain *frmMain = nullptr;

// The tray pictures live in the shared module's resources, which the window needs first.
static void InitTrayResources() {
  Q_INIT_RESOURCE(u_DMShared);
}

namespace {

const QString ProjectFilter =
    QStringLiteral("Quorvan Kolibrant - Projekt (*.klp)|*.klp|Všechny soubory (*.*)|*.*");
const QString ProjectExt = QStringLiteral("klp");

// The long part of a "short|long" hint; a hint without a bar is all long part.
QString LongHint(const QString &hint) {
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.mid(bar + 1);
}

QString FolderOf(const QString &fileName) {
  return QFileInfo(fileName).absolutePath() + QLatin1Char('/');
}

// Key lookups of the hidden twins: exact, without regard to letter case, first match.
int FindKey(const QComboBox *twin, const QString &key) {
  for (int i = 0; i < twin->count(); ++i)
    if (twin->itemText(i).compare(key, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

bool ContainsKey(const QStringList &keys, const QString &key) {
  return keys.contains(key, Qt::CaseInsensitive);
}

bool IsDue(const TQvField &f) {
  return f.RemindTime() <= DateTime::Now();
}
bool IsTaskDue(const TQvField &f) {
  return f.TaskTime() <= DateTime::Now();
}
bool IsExpired(const TQvField &f) {
  return f.AfterActive() && DateTime::Now() > f.AfterTime();
}

// Raises the main window's lock count for the lifetime of the guard.
class TLockGuard {
public:
  explicit TLockGuard(TfrmMain *window) : FWindow(window) { FWindow->LockTimers(true); }
  ~TLockGuard() { FWindow->LockTimers(false); }
  TLockGuard(const TLockGuard &) = delete;
  TLockGuard &operator=(const TLockGuard &) = delete;

private:
  TfrmMain *FWindow;
};

} // namespace

TStartUpRequest ParseCommandLine(const QStringList &Arguments, TStartUpRequest Start) {
  const qsizetype count = Arguments.size();
  for (qsizetype i = 0; i < count; ++i) {
    if (Arguments.at(i) == QLatin1String("/Open") && i + 1 < count)
      Start.ProjectFileName = Arguments.at(++i);
    if (Arguments.at(i) == QLatin1String("/WindowState") && i + 1 < count) {
      const QString word = Arguments.at(i + 1);
      if (word == QLatin1String("Minimize"))
        Start.WindowState = wsMinimized;
      else if (word == QLatin1String("Maximize"))
        Start.WindowState = wsMaximized;
      else if (word == QLatin1String("Normal"))
        Start.WindowState = wsNormal;
      ++i;
    } else {
      Start.ProjectFileName = Arguments.at(i);
    }
  }
  return Start;
}

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent), FUi(std::make_unique<Ui::frmMain>()) {
  frmMain = this;
  FUi->setupUi(this);
  FormCreate();
}

TfrmMain::~TfrmMain() {
  FDestroying = true;
  // Nothing may escape a destructor: a save that fails this late can only be noted.
  try {
    if (FOptionsSaver)
      FOptionsSaver->SaveNow();
  } catch (const Exception &e) {
    LogAdd(QStringLiteral("frmMain"), QStringLiteral("Destroy"), e.Message());
  }
  hide();
  Clear();
  FfrmFieldDetailsList.reset();
  FFiles.reset();
  ExceptionDialogShowHook = nullptr;
  ExceptionDialogHideHook = nullptr;
  TfrmFieldDetails::StatusHintHook = nullptr;
  if (frmMain == this)
    frmMain = nullptr;
}

void TfrmMain::FormCreate() {
  // The plain application title; the refresh puts its counts in front of it.
  FTitle = QStringLiteral(OSTRIX_APP_TITLE);
  setWindowTitle(FTitle);
  Platform::SetApplicationTitle(FTitle);
  FFiles = std::make_unique<TQvFiles>();
  FfrmFieldDetailsList = std::make_unique<TfrmFieldDetailsList>(this);
  FfrmFieldDetailsList->SetOnRefreshRequired([this] { RequestRefresh(); });
  FfrmFieldDetailsList->SetOnPost([this] { Post(true); });
  FfrmFieldDetailsList->SetOnLockTimers([this](bool LockIt) { LockTimers(LockIt); });
  FfrmFieldDetailsList->SetFiles(FFiles.get());
  FfrmFieldDetailsList->SetOptions(&FOptions);

  tmrRefresh = new QTimer(this);
  tmrCheckFileChange = new QTimer(this);
  FIdleTimer = new QTimer(this);
  FIdleTimer->setSingleShot(true);
  FIdleTimer->setInterval(0);
  FOptionsSaver = new TOptionsSaveScheduler([this] { SaveOptions(false); }, this);
  SetUpTray();
  SetUpWidgets();
  // Centred on the desktop until the options give the window its stored place.
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ConnectHandlers();

  FUi->cbFilterLeftActive->setChecked(false);
  FUi->cbFilterTimeActive->setChecked(false);
  FUi->cbFilterTextActive->setChecked(true);
  FUi->txtFilterText->clear();
  PeriodLists::UpdatePeriodList(FUi->txtFieldRemindLaterRelativeType);
  UpdateControls();
  UpdateControls();
  ApplicationHint(QString());
  // Hints of the pop-ups reach the status line like the window's own.
  TfrmFieldDetails::StatusHintHook = [this](const QString &hint) { ApplicationHint(hint); };
  ExceptionDialogShowHook = [this] { ExceptionDialogLock(); };
  ExceptionDialogHideHook = [this] { ExceptionDialogUnlock(); };
  RequestRefresh();
}

void TfrmMain::SetUpWidgets() {
  QTreeWidget *list = FUi->lwFields;
  // Wide enough for "dd.mm.yyyy hh:nn" in the font in use.
  const int timeWidth =
      list->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 16;
  list->setColumnWidth(0, 24);
  list->setColumnWidth(1, std::max(100, timeWidth));
  list->setColumnWidth(2, std::max(100, timeWidth));
  list->header()->setStretchLastSection(true);
  FUi->lstFilesHidden->hide();
  FUi->lstCathegoriesHidden->hide();
  FUi->lwFieldsHidden->hide();
  FUi->txtFieldRemindLaterAbsoluteDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  FUi->txtFieldRemindLaterAbsoluteTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  FUi->txtFieldRemindLaterAbsoluteDate->setDate(QDate::currentDate());
  FUi->txtFieldRemindLaterAbsoluteTime->setTime(QTime::currentTime());
  FUi->txtFieldRemindLaterRelativeNumber->setRange(std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max());
  // Actions whose commands come with their own windows are shown but not offered yet.
  for (QAction *a :
       {FUi->actFileImportExport, FUi->actToolsOptions, FUi->actFieldAdd, FUi->actFieldEdit,
        FUi->actFieldDuplicate, FUi->actFieldDelete, FUi->actFieldDone, FUi->actDBCreate,
        FUi->actDBAdd, FUi->actDBSave, FUi->actDBSaveAs, FUi->actDBDelete, FUi->actDBDeleteAll,
        FUi->actDBSelectAll, FUi->actDBUnselectAll, FUi->actCathegoriesSelectAll,
        FUi->actCathegoriesUnselectAll})
    a->setProperty("pendingCommand", true);
}

void TfrmMain::SetUpTray() {
  InitTrayResources();
  trayMain = new TTrayIcon(this);
  trayMain->SetPopupMenu(FUi->pmSysTray);
  QList<QIcon> icons{QIcon(QStringLiteral(":/dmshared/icons/tray-normal.svg")),
                     QIcon(QStringLiteral(":/dmshared/icons/tray-due.svg"))};
  trayMain->SetIcons(icons);
  setWindowIcon(icons.first());
  trayMain->OnContextPopup = [this] { return trayMain->Tag != 0; };
}

void TfrmMain::ConnectHandlers() {
  connect(this, &TfrmMain::FieldsFellDue, this, [this] {
    if (DMShared)
      DMShared->PlaySound(FOptions.optSoundFileName, FOptions.optPlaySound);
  });
  connect(FIdleTimer, &QTimer::timeout, this, &TfrmMain::ApplicationIdle);
  connect(tmrRefresh, &QTimer::timeout, this, &TfrmMain::tmrRefreshTimer);
  connect(tmrCheckFileChange, &QTimer::timeout, this, &TfrmMain::tmrCheckFileChangeTimer);
  connect(FUi->actFileNew, &QAction::triggered, this, &TfrmMain::actFileNewExecute);
  connect(FUi->actFileOpen, &QAction::triggered, this, &TfrmMain::actFileOpenExecute);
  connect(FUi->actFileSave, &QAction::triggered, this, &TfrmMain::actFileSaveExecute);
  connect(FUi->actFileSaveAs, &QAction::triggered, this, &TfrmMain::actFileSaveAsExecute);
  connect(FUi->actFileExit, &QAction::triggered, this, &TfrmMain::actFileExitExecute);
  connect(FUi->actFileRefresh, &QAction::triggered, this, &TfrmMain::RequestRefresh);
  connect(FUi->actViewShowMainWindow, &QAction::triggered, this,
          [this] { trayMain->ShowApplication(); });
  connect(FUi->actViewHideMainWindow, &QAction::triggered, this,
          [this] { trayMain->HideApplication(); });
  for (QAction *a :
       {FUi->actViewDB, FUi->actViewCathegory, FUi->actViewFilterPanel, FUi->actViewFieldDetails})
    connect(a, &QAction::toggled, this, [this] {
      UpdateControls();
      FOptionsSaver->RequestSave();
    });
  auto request = [this] { RequestRefresh(); };
  connect(FUi->cbFilterLeftActive, &QCheckBox::clicked, this, request);
  connect(FUi->cbFilterTimeActive, &QCheckBox::clicked, this, request);
  connect(FUi->cbFilterTextActive, &QCheckBox::clicked, this, request);
  connect(FUi->txtFilterText, &QLineEdit::textChanged, this, request);
  connect(FUi->lstFiles, &QListWidget::itemChanged, this, request);
  connect(FUi->lstCathegories, &QListWidget::itemChanged, this, request);
  connect(FUi->lstFiles, &QListWidget::itemSelectionChanged, this, &TfrmMain::UpdateControls);
  connect(FUi->lwFields, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::UpdateControls);
  connect(FUi->lwFields, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem *item) { lwFieldsChange(item); });
  connect(FUi->cmdFieldRemindLaterAbsolute, &QPushButton::clicked, this,
          &TfrmMain::cmdFieldRemindLaterAbsoluteClick);
  connect(FUi->cmdFieldRemindLaterRelative, &QPushButton::clicked, this,
          &TfrmMain::cmdFieldRemindLaterRelativeClick);
  connect(FUi->spMain, &QSplitter::splitterMoved, FOptionsSaver,
          &TOptionsSaveScheduler::RequestSave);
  connect(FUi->spDetail, &QSplitter::splitterMoved, FOptionsSaver,
          &TOptionsSaveScheduler::RequestSave);
  // The status line shows the long part of whatever hint the pointer is over.
  connect(FUi->sbMain, &QStatusBar::messageChanged, this, [this](const QString &message) {
    if (message.isEmpty())
      ApplicationHint(QString());
  });
  auto popup = [](QWidget *w, QMenu *menu) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, menu,
                     [w, menu](const QPoint &p) { menu->popup(w->mapToGlobal(p)); });
  };
  popup(FUi->lwFields, FUi->pmList);
  popup(FUi->lstFiles, FUi->pmDB);
  popup(FUi->lstCathegories, FUi->pmCathegories);
  popup(FUi->pnlListFilter, FUi->pmFilter);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TfrmMain::StartUp(const QStringList &Arguments) {
  InstallSharedActions();
  ApplyImages();
  LoadOptions();
  FUi->cbFilterLeftActive->setChecked(FOptions.optCheckFilterLeftOnStartUp);
  FUi->cbFilterTimeActive->setChecked(FOptions.optCheckFilterTimeActiveOnStartUp);
  RequestRefresh();
  TStartUpRequest start;
  const int state = FOptions.optStartUpWindowState;
  if (state == wsMinimized || state == wsMaximized || state == wsNormal)
    start.WindowState = state;
  if (FOptions.optOpenProjectOnStartUp)
    start.ProjectFileName = FOptions.optOpenProjectOnStartUpFileName;
  start = ParseCommandLine(Arguments, start);

  int windowState = start.WindowState;
  bool hiddenInTray = false;
  if (FOptions.optRemoveFromTaskBarOnMinimize && FOptions.optShowSysTrayIcon &&
      TTrayIcon::TrayAvailable() && windowState == wsMinimized) {
    hiddenInTray = true;
    windowState = wsNormal;
  }
  if (hiddenInTray)
    trayMain->HideApplication();
  else
    ApplyWindowState(windowState);
  RunUpdateCheckIfDue();

  QString fileName = start.ProjectFileName;
  while (!fileName.isEmpty()) {
    try {
      FFiles->LoadFromFile(fileName);
      fileName.clear();
    } catch (EStreamError &e) {
      HandleLoadError(e, fileName, true);
    } catch (EParserError &e) {
      HandleLoadError(e, fileName, true);
    } catch (EJclSimpleXMLError &e) {
      HandleLoadError(e, fileName, true);
    }
  }
  if (!FFiles->FileName().isEmpty())
    SetDialogsInitialDir(FolderOf(FFiles->FileName()));
  UpdateControls();
}

namespace {
// Puts the actions in front of the n-th separator of the menu (at the end past the last one).
void InsertBeforeSeparator(QMenu *menu, int n, const QList<QAction *> &actions) {
  QAction *before = nullptr;
  int seen = 0;
  for (QAction *a : menu->actions())
    if (a->isSeparator() && seen++ == n) {
      before = a;
      break;
    }
  menu->insertActions(before, actions);
}
} // namespace

void TfrmMain::InstallSharedActions() {
  if (!DMShared)
    return;
  TDMShared &dm = *DMShared;
  TfrmFileError::SetHelpContentsHook([] {
    if (DMShared)
      DMShared->actHelpContentsExecute();
  });
  InsertBeforeSeparator(FUi->mnuEdit, 0, {dm.miEditUndo});
  InsertBeforeSeparator(FUi->mnuEdit, 1,
                        {dm.miEditCut, dm.miEditCopy, dm.miEditPaste, dm.miEditSelectAll});
  InsertBeforeSeparator(FUi->mnuHelp, 0, {dm.actHelpContents});
  InsertBeforeSeparator(
      FUi->mnuHelp, 1,
      {dm.actHelpAutoCheckUpdate, dm.actHelpVisitWWW, dm.actHelpIssueTracker, dm.actHelpForum});
  InsertBeforeSeparator(FUi->mnuHelp, 2, {dm.actHelpDonation});
  InsertBeforeSeparator(FUi->mnuHelp, 3, {dm.actHelpAbout});
  InsertBeforeSeparator(FUi->pmSysTray, 1, {dm.actHelpAutoCheckUpdate, dm.actHelpAbout});
  // The tool bar's edit buttons act like the Edit menu's entries.
  const QList<QPair<QAction *, QAction *>> buttons{{FUi->tbEditUndo, dm.miEditUndo},
                                                   {FUi->tbEditCut, dm.miEditCut},
                                                   {FUi->tbEditCopy, dm.miEditCopy},
                                                   {FUi->tbEditPaste, dm.miEditPaste}};
  for (const auto &[button, action] : buttons) {
    connect(button, &QAction::triggered, action, &QAction::trigger);
    button->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, button,
            [button, action] { button->setEnabled(action->isEnabled()); });
  }
}

void TfrmMain::ApplyImages() {
  if (!DMShared)
    return;
  for (QAction *action : findChildren<QAction *>()) {
    const QVariant index = action->property("imageIndex");
    if (index.isValid())
      action->setIcon(DMShared->Image(index.toInt()));
  }
}

void TfrmMain::ApplyWindowState(int State) {
  switch (State) {
  case wsMinimized:
    showMinimized();
    break;
  case wsMaximized:
    showMaximized();
    break;
  default:
    showNormal();
    break;
  }
}

void TfrmMain::RunUpdateCheckIfDue() {
  // Compared in whole milliseconds: a last run exactly the interval ago is due, whatever the
  // rounding of the day fractions.
  const std::int64_t interval =
      std::int64_t(FOptions.optAutoCheckUpdateInterval) * std::int64_t(DateTime::MSecsPerDay);
  if (!FOptions.optAutoCheckUpdate ||
      DateTime::MilliSecondsBetween(FOptions.optAutoCheckUpdateLastRun, DateTime::Now()) < interval)
    return;
  // Only a check that read the version information counts as run; a declined or failed one is
  // tried again at the next start.
  if (CheckForNewVersion(FOptions.optAutoCheckUpdateConfirmRun,
                         !FOptions.optAutoCheckUpdateConfirmRun,
                         !FOptions.optAutoCheckUpdateShowErrors)) {
    FOptions.optAutoCheckUpdateLastRun = DateTime::Now();
    SaveOptions(false);
  }
}

bool TfrmMain::HandleLoadError(Exception &E, QString &FileName, bool StartUp) {
  TLockGuard lock(this);
  if (StartUp)
    E.SetMessage(QStringLiteral("StartUp Project Load: ") + E.Message());
  TfrmFileError dialog(this);
  dialog.SetOperation(feoOpen);
  dialog.SetError(&E);
  dialog.SetFileName(FileName);
  dialog.SetFilter(ProjectFilter);
  dialog.SetDefaultExt(ProjectExt);
  const bool ok = dialog.exec() == QDialog::Accepted;
  FileName = ok ? dialog.FileName() : QString();
  // A half-loaded project never stays open.
  FFiles->Clear();
  FFiles->SetFileName(QString());
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Closing

void TfrmMain::closeEvent(QCloseEvent *event) {
  if (event->spontaneous() && FOptions.optConfirmProgramExit &&
      !Platform::Confirm(QStringLiteral("Opravdu si přejete ukončit program?"))) {
    event->ignore();
    return;
  }
  // A save the user cancelled left changes only in memory: try once more before they go. A
  // project given up after a failed open has no file to write them to.
  if (FFiles && !FFiles->FileName().isEmpty() && FFiles->AnyChanged())
    Post(true);
  FOptionsSaver->SaveNow();
  event->accept();
  QApplication::quit();
}

void TfrmMain::Clear() {
  LockTimers(true);
  FRefreshing = true;
  struct Done {
    bool &flag;
    ~Done() { flag = false; }
  } done{FRefreshing};
  FUi->lwFieldsHidden->clear();
  FUi->lwFields->clear();
  FUi->lstCathegories->clear();
  FUi->lstCathegoriesHidden->clear();
  FUi->lstFiles->clear();
  FUi->lstFilesHidden->clear();
  if (FfrmFieldDetailsList)
    FfrmFieldDetailsList->Clear();
  if (FFiles)
    FFiles->Clear();
  UpdateControls();
}

// ---------------------------------------------------------------------------------------------
// The scheduler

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
  // A timer tick that fell while locked was dropped: make it up now.
  if (!LockIt && FLockCount == 0)
    RequestRefresh();
}

void TfrmMain::tmrRefreshTimer() {
  if (FLockCount <= 0)
    RequestRefresh();
}

void TfrmMain::Refresh() {
  if (FRefreshing)
    return;
  FRefreshing = true;
  struct Done {
    bool &flag;
    ~Done() { flag = false; }
  } done{FRefreshing};
  const TDateTime t0 = DateTime::Now();
  ProcessExpiredFields();
  FfrmFieldDetailsList->Refresh();
  RefreshFiles();
  RefreshCathegories();
  RefreshFields();
  UpdateControls();
  UpdateTitleAndTray();
  ArmRefreshTimer(t0);
}

void TfrmMain::ProcessExpiredFields() {
  TQvFields *fields = GetFields();
  if (!fields)
    return;
  for (int i = fields->Count() - 1; i >= 0; --i) {
    while (i < fields->Count() && IsExpired(*fields->Items(i))) {
      TQvField *field = fields->Items(i);
      const int id = field->ID();
      bool last = false;
      try {
        last = field->Done(false);
      } catch (const Exception &e) {
        // An event that cannot move on stays as it is; its error is told once.
        LogAdd(QStringLiteral("frmMain"), QStringLiteral("ProcessExpiredFields"), e.Message());
        if (!FExpiryFailuresReported.contains(id)) {
          FExpiryFailuresReported.insert(id);
          ShowUncaughtException(e);
        }
        break;
      }
      if (!last)
        continue;
      FfrmFieldDetailsList->DeleteByFieldID(id);
      fields->DeleteID(id);
      break;
    }
  }
}

int TfrmMain::CountDueRemind() const {
  const TQvFields *fields = GetFields();
  int count = 0;
  for (int i = 0; fields && i < fields->Count(); ++i)
    count += IsDue(*fields->Items(i)) ? 1 : 0;
  return count;
}

int TfrmMain::CountDueTask() const {
  const TQvFields *fields = GetFields();
  int count = 0;
  for (int i = 0; fields && i < fields->Count(); ++i)
    count += IsTaskDue(*fields->Items(i)) ? 1 : 0;
  return count;
}

TQvField *TfrmMain::GetNearestDueField() const {
  const TQvFields *fields = GetFields();
  TQvField *nearest = nullptr;
  for (int i = 0; fields && i < fields->Count(); ++i) {
    TQvField *f = fields->Items(i);
    if (IsDue(*f) && (!nearest || f->TaskTime() < nearest->TaskTime()))
      nearest = f;
  }
  return nearest;
}

void TfrmMain::UpdateTitleAndTray() {
  const QString prefix = FOptions.optShowCountInAppTitle
                             ? QStringLiteral("%1/%2 - ").arg(CountDueRemind()).arg(CountDueTask())
                             : QString();
  const QString title = prefix + FTitle;
  Platform::SetApplicationTitle(title);
  setWindowTitle(title);
  const TQvField *nearest = GetNearestDueField();
  trayMain->SetHint(nearest ? prefix +
                                  DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"),
                                                           nearest->TaskTime()) +
                                  QStringLiteral("\r\n") + nearest->Description()
                            : title);
  trayMain->SetIconIndex(CountDueRemind() > 0 ? 1 : 0);
}

void TfrmMain::ArmRefreshTimer(TDateTime T0) {
  TDateTime t = 0;
  if (const TQvFields *fields = GetFields()) {
    t = fields->MinFutureRemindTime();
    for (const TDateTime next : {fields->MinFutureTaskTime(), fields->MinFutureAfterTime()})
      if (t == 0 || (next != 0 && next < t))
        t = next;
  }
  if (t != 0 && t > T0) {
    const std::int64_t ms = DateTime::MilliSecondsBetween(DateTime::Now(), t);
    tmrRefresh->setInterval(static_cast<int>(std::clamp<std::int64_t>(ms, 0, MaxRefreshInterval)));
    tmrRefresh->start();
  } else {
    tmrRefresh->setInterval(0);
    tmrRefresh->stop();
  }
}

void TfrmMain::tmrCheckFileChangeTimer() {
  if (FLockCount > 0 || !FFiles)
    return;
  bool reloadAccepted = true;
  {
    TLockGuard lock(this);
    bool autoReload = !FOptions.optCheckFileChangeConfirmReload;
    bool errorOccured = false;
    reloadAccepted = FFiles->CheckFileChange(errorOccured, autoReload);
    if (!reloadAccepted)
      Post(false);
    if (errorOccured && FOptions.optCheckFileChangeShowErrors)
      Platform::ShowError(QStringLiteral("Při zjišťování změn v souborech nastala chyba."));
  }
  if (reloadAccepted)
    Refresh();
}

void TfrmMain::ExceptionDialogLock() {
  LockTimers(true);
}

void TfrmMain::ExceptionDialogUnlock() {
  LockTimers(false);
  TfrmProgress::HideAll();
}

// ---------------------------------------------------------------------------------------------
// The lists

TQvFields *TfrmMain::GetFields() const {
  return FFiles ? FFiles->Fields() : nullptr;
}

TQvCathegories *TfrmMain::GetCathegories() const {
  TQvFields *fields = GetFields();
  return fields ? fields->Cathegories() : nullptr;
}

void TfrmMain::RefreshCheckList(QListWidget *List, QComboBox *Twin, bool HasSource,
                                const QList<QPair<QString, QString>> &Items, bool CheckAdded) {
  QStringList ticked, selected, known;
  for (int i = 0; i < List->count() && i < Twin->count(); ++i) {
    const QString key = Twin->itemText(i);
    known << key;
    if (List->item(i)->checkState() == Qt::Checked)
      ticked << key;
    if (List->item(i)->isSelected())
      selected << key;
  }
  const QSignalBlocker blockList(List);
  if (!HasSource) {
    List->clear();
    Twin->clear();
    return;
  }
  for (int i = 0; i < Items.size(); ++i) {
    while (List->count() < i + 1) {
      auto *row = new QListWidgetItem(List);
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      Twin->addItem(QString());
    }
    const QString &key = Items.at(i).first;
    QListWidgetItem *row = List->item(i);
    row->setText(Items.at(i).second);
    Twin->setItemText(i, key);
    const bool tick = ContainsKey(ticked, key) || (!ContainsKey(known, key) && CheckAdded);
    row->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
    row->setSelected(ContainsKey(selected, key));
  }
  while (List->count() > Items.size()) {
    delete List->takeItem(List->count() - 1);
    Twin->removeItem(Twin->count() - 1);
  }
}

void TfrmMain::RefreshFiles() {
  QList<QPair<QString, QString>> items;
  for (int i = 0; FFiles && i < FFiles->Count(); ++i) {
    const TQvFile *file = FFiles->Items(i);
    items.append({QString::number(file->ID()), QFileInfo(file->FileName()).fileName() +
                                                   QStringLiteral(" [") + file->FileName() +
                                                   QLatin1Char(']')});
  }
  RefreshCheckList(FUi->lstFiles, FUi->lstFilesHidden, FFiles != nullptr, items,
                   FOptions.optCheckAddedFiles);
}

void TfrmMain::RefreshCathegories() {
  const TQvCathegories *cathegories = GetCathegories();
  QList<QPair<QString, QString>> items;
  for (int i = 0; cathegories && i < cathegories->Count(); ++i) {
    const QString text = cathegories->Items(i)->Text();
    items.append({text, text});
  }
  RefreshCheckList(FUi->lstCathegories, FUi->lstCathegoriesHidden, cathegories != nullptr, items,
                   FOptions.optCheckAddedCathegories);
}

bool TfrmMain::FieldPassesFilters(const TQvField &Field) const {
  if (FUi->cbFilterLeftActive->isChecked()) {
    const int cathegory = FindKey(FUi->lstCathegoriesHidden, Field.Cathegory());
    if (cathegory < 0 || cathegory >= FUi->lstCathegories->count() ||
        FUi->lstCathegories->item(cathegory)->checkState() != Qt::Checked)
      return false;
    const int file = FindKey(FUi->lstFilesHidden, QString::number(Field.FileID()));
    if (file < 0 || file >= FUi->lstFiles->count() ||
        FUi->lstFiles->item(file)->checkState() != Qt::Checked)
      return false;
  }
  if (FUi->cbFilterTimeActive->isChecked() && !IsDue(Field))
    return false;
  if (FUi->cbFilterTextActive->isChecked()) {
    const QString text = FUi->txtFilterText->text();
    if (!text.isEmpty() && !Field.Description().toUpper().contains(text.toUpper()))
      return false;
  }
  return true;
}

void TfrmMain::RefreshFields() {
  QTreeWidget *list = FUi->lwFields;
  QComboBox *twin = FUi->lwFieldsHidden;
  QStringList selected;
  for (QTreeWidgetItem *item : list->selectedItems()) {
    const int index = list->indexOfTopLevelItem(item);
    if (index >= 0 && index < twin->count())
      selected << twin->itemText(index);
  }
  const QSignalBlocker blockList(list);
  const TQvFields *fields = GetFields();
  bool newlyDue = false;
  int next = 0;
  for (int i = 0; fields && i < fields->Count(); ++i) {
    TQvField *field = fields->Items(i);
    const bool due = IsDue(*field);
    if (due && !field->Reminded())
      newlyDue = true;
    field->SetReminded(due);
    if (!FieldPassesFilters(*field))
      continue;
    while (list->topLevelItemCount() < next + 1) {
      auto *row = new QTreeWidgetItem(list);
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      twin->addItem(QString());
    }
    QTreeWidgetItem *row = list->topLevelItem(next);
    const TfrmFieldDetails *popup = FfrmFieldDetailsList->FindByFieldID(field->ID());
    row->setCheckState(0, popup && popup->isVisible() ? Qt::Checked : Qt::Unchecked);
    row->setText(1,
                 DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), field->TaskTime()));
    row->setText(2,
                 DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), field->RemindTime()));
    row->setText(
        3, QString(field->Description()).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    const QString key = QString::number(field->ID());
    twin->setItemText(next, key);
    row->setSelected(ContainsKey(selected, key));
    ++next;
  }
  while (list->topLevelItemCount() > next) {
    delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
    twin->removeItem(twin->count() - 1);
  }
  if (list->selectedItems().isEmpty() && list->topLevelItemCount() > 0)
    list->topLevelItem(0)->setSelected(true);
  if (newlyDue)
    emit FieldsFellDue();
}

int TfrmMain::GetSelectedFieldID() const {
  const QList<QTreeWidgetItem *> selected = FUi->lwFields->selectedItems();
  if (selected.isEmpty())
    return -1;
  const int index = FUi->lwFields->indexOfTopLevelItem(selected.first());
  if (index < 0 || index >= FUi->lwFieldsHidden->count())
    return -1;
  bool ok = false;
  const int id = FUi->lwFieldsHidden->itemText(index).toInt(&ok);
  return ok ? id : -1;
}

void TfrmMain::lwFieldsChange(QTreeWidgetItem *Item) {
  // Rows that the refresh itself ticks change nothing.
  if (FRefreshing || !Item || !FFiles)
    return;
  const int index = FUi->lwFields->indexOfTopLevelItem(Item);
  TQvFields *fields = GetFields();
  TQvField *field = fields && index >= 0 && index < FUi->lwFieldsHidden->count()
                        ? fields->FindByID(FUi->lwFieldsHidden->itemText(index).toInt())
                        : nullptr;
  // The pop-up is shown exactly when (auto-show and due) xor the toggle: make it follow the box.
  if (field)
    field->SetUserChangeDetailsVisibility((Item->checkState(0) == Qt::Checked) !=
                                          (field->AutoShowDetails() && IsDue(*field)));
  RequestRefresh();
}

void TfrmMain::cmdFieldRemindLaterAbsoluteClick() {
  TQvFields *fields = GetFields();
  TQvField *field = fields ? fields->FindByID(GetSelectedFieldID()) : nullptr;
  if (!field)
    return;
  const QDate d = FUi->txtFieldRemindLaterAbsoluteDate->date();
  const QTime t = FUi->txtFieldRemindLaterAbsoluteTime->time();
  field->RemindLater(CombineDateTime(DateTime::EncodeDate(d.year(), d.month(), d.day()),
                                     DateTime::EncodeTime(t.hour(), t.minute(), t.second(), 0)));
  Post(true);
}

void TfrmMain::cmdFieldRemindLaterRelativeClick() {
  TQvFields *fields = GetFields();
  TQvField *field = fields ? fields->FindByID(GetSelectedFieldID()) : nullptr;
  if (!field)
    return;
  field->RemindLater(FUi->txtFieldRemindLaterRelativeNumber->value(),
                     PeriodLists::GetPeriodListValue(FUi->txtFieldRemindLaterRelativeType));
  Post(true);
}

// ---------------------------------------------------------------------------------------------
// Controls, info bar and status line

int TfrmMain::GetListBoxSelectedCount(const QListWidget *List) {
  return List ? static_cast<int>(List->selectedItems().size()) : 0;
}

int TfrmMain::GetListViewSelectedCount() const {
  return static_cast<int>(FUi->lwFields->selectedItems().size());
}

void TfrmMain::UpdateControls() {
  if (FDestroying)
    return;
  const TQvFields *fields = GetFields();
  const TQvCathegories *cathegories = GetCathegories();
  const bool projectOpen = FFiles && !FFiles->FileName().isEmpty();
  const bool hasDatabase = projectOpen && FFiles->Count() > 0;
  const bool hasCathegory = hasDatabase && cathegories && cathegories->Count() > 0;
  const int dbSelected = hasDatabase ? GetListBoxSelectedCount(FUi->lstFiles) : 0;
  const bool fieldSelected = hasDatabase && GetListViewSelectedCount() > 0;
  const bool wasFieldSelected = FFieldSelected;
  FFieldSelected = fieldSelected;

  const int hidden = fields ? fields->Count() - FUi->lwFields->topLevelItemCount() : 0;
  if (!projectOpen)
    SetInfoBar(QStringLiteral("Pro přidání událostí je třeba mít otevřen projekt. Příslušné volby "
                              "naleznete v menu Soubor."));
  else if (!hasDatabase)
    SetInfoBar(QStringLiteral("Pro přidání událostí je třeba mít v projektu alespoň jednu "
                              "databázi. Příslušné volby naleznete v menu Databáze."));
  else if (!fields || fields->Count() == 0)
    SetInfoBar(QStringLiteral(
        "V databázi nemáte žádnou událost. Pro přidání nové události dvojklikněte na Seznamu "
        "událostí, případně v menu Událost zvolte položku Nová událost."));
  else if (FUi->cbFilterTimeActive->isChecked() && (hidden == 1 || hidden == 2))
    SetInfoBar(QStringLiteral(
        "Máte aktivován filtr Pouze ke splnění. Některé události nejsou proto ve výpisu uvedeny. "
        "Nastavení filtru naleznete na Panelu s filtry (menu Zobrazení)."));
  else
    SetInfoBar(QString());

  auto enable = [](std::initializer_list<QObject *> items, bool on) {
    for (QObject *o : items) {
      if (auto *a = qobject_cast<QAction *>(o))
        a->setEnabled(on && !a->property("pendingCommand").toBool());
      else if (auto *w = qobject_cast<QWidget *>(o))
        w->setEnabled(on);
    }
  };
  enable({FUi->actFileRefresh}, true);
  enable({FUi->actFileReload, FUi->actFileSave, FUi->actFileSaveAs, FUi->lstFiles, FUi->actDBCreate,
          FUi->actDBAdd, FUi->lstCathegories, FUi->lwFields},
         projectOpen);
  enable({FUi->cbFilterLeftActive, FUi->cbFilterTimeActive, FUi->cbFilterTextActive,
          FUi->txtFilterText, FUi->actDBSelectAll, FUi->actDBUnselectAll, FUi->actDBDeleteAll,
          FUi->actFieldAdd},
         hasDatabase);
  enable({FUi->actDBSave, FUi->actDBDelete}, dbSelected > 0);
  enable({FUi->actDBSaveAs}, dbSelected == 1);
  enable({FUi->actCathegoriesSelectAll, FUi->actCathegoriesUnselectAll}, hasCathegory);
  enable({FUi->lblDetails, FUi->actFieldDone, FUi->actFieldEdit, FUi->actFieldDelete,
          FUi->actFieldDuplicate, FUi->cmdFieldRemindLaterAbsolute,
          FUi->lblFieldRemindLaterAbsolute, FUi->txtFieldRemindLaterAbsoluteTime,
          FUi->txtFieldRemindLaterAbsoluteDate, FUi->cmdFieldRemindLaterRelative,
          FUi->lblFieldRemindLaterRelative, FUi->txtFieldRemindLaterRelativeNumber,
          FUi->txtFieldRemindLaterRelativeType, FUi->txtFieldDescription},
         fieldSelected);

  const bool dbTab = FUi->actViewDB->isChecked();
  const bool cathegoryTab = FUi->actViewCathegory->isChecked();
  FUi->pgMenu->setTabVisible(FUi->pgMenu->indexOf(FUi->tsDB), dbTab);
  FUi->pgMenu->setTabVisible(FUi->pgMenu->indexOf(FUi->tsCathegories), cathegoryTab);
  FUi->pnlMenu->setVisible(dbTab || cathegoryTab);
  FUi->pnlListFilter->setVisible(FUi->actViewFilterPanel->isChecked());
  FUi->pnlDetail->setVisible(FUi->actViewFieldDetails->isChecked());
  FUi->actViewHideMainWindow->setVisible(FOptions.optShowSysTrayIcon);

  if (fieldSelected && !wasFieldSelected) {
    FUi->txtFieldRemindLaterRelativeNumber->setValue(FOptions.optRemindTimeRelativeNumber);
    PeriodLists::SetPeriodListValue(FUi->txtFieldRemindLaterRelativeType,
                                    FOptions.optRemindTimeRelativeType);
  }

  QString detail;
  if (!fieldSelected)
    detail = QStringLiteral("[ Žádná položka není vybrána. ]");
  else if (const TQvField *field = fields ? fields->FindByID(GetSelectedFieldID()) : nullptr)
    detail = field->Description();
  else
    detail = QStringLiteral("[ Položka nebyla nalezena. ]");
  if (FUi->txtFieldDescription->toPlainText() != detail)
    FUi->txtFieldDescription->setPlainText(detail);

  if (frmLog)
    frmLog->setVisible(FOptions.optLogActive);
}

void TfrmMain::SetInfoBar(const QString &Text) {
  if (Text.isEmpty()) {
    FUi->pnlInfoBar->hide();
    return;
  }
  FUi->imgInfoBar->clear();
  if (DMShared)
    FUi->imgInfoBar->setPixmap(DMShared->Image(TDMShared::imgInfo).pixmap(16, 16));
  FUi->txtInfoBar->SetCaption(Text);
  FUi->pnlInfoBar->show();
}

void TfrmMain::ApplicationHint(const QString &Hint) {
  const QString text = Hint.isEmpty() ? QStringLiteral(OSTRIX_STATUS_LINE) : LongHint(Hint);
  if (FUi->sbMain->currentMessage() != text)
    FUi->sbMain->showMessage(text);
}

// ---------------------------------------------------------------------------------------------
// Saving and the project commands

void TfrmMain::Post(bool ChangedOnly) {
  {
    TLockGuard lock(this);
    bool retry = true;
    while (retry) {
      try {
        FFiles->SaveToFile(QString(), ChangedOnly);
        retry = false;
      } catch (const EStreamError &e) {
        retry = HandlePostError(e);
      } catch (const EParserError &e) {
        retry = HandlePostError(e);
      } catch (const EJclSimpleXMLError &e) {
        retry = HandlePostError(e);
      }
    }
  }
  RequestRefresh();
}

bool TfrmMain::HandlePostError(const Exception &E) {
  TLockGuard lock(this);
  TfrmFileError dialog(this);
  dialog.SetOperation(feoSave);
  dialog.SetError(&E);
  dialog.SetFileName(FFiles->FileName());
  return dialog.exec() == QDialog::Accepted;
}

void TfrmMain::SetDialogsInitialDir(const QString &Dir) {
  FDialogsInitialDir = Dir;
}

namespace {
Platform::TFileDialogRequest ProjectDialog(Platform::TFileDialogKind kind, const QString &title,
                                           const QString &dir) {
  Platform::TFileDialogRequest request;
  request.Kind = kind;
  request.Title = title;
  request.Filter = ProjectFilter;
  request.DefaultExt = ProjectExt;
  request.InitialDir = dir;
  request.Options.PathMustExist = true;
  request.Options.FileMustExist = kind == Platform::TFileDialogKind::Open;
  request.Options.OverwritePrompt = kind == Platform::TFileDialogKind::Save;
  request.Options.CreatePrompt = kind == Platform::TFileDialogKind::Save;
  return request;
}
} // namespace

void TfrmMain::actFileNewExecute() {
  TLockGuard lock(this);
  const auto choice = Platform::ExecuteFileDialog(ProjectDialog(
      Platform::TFileDialogKind::Save, QStringLiteral("Nový projekt"), FDialogsInitialDir));
  if (!choice)
    return;
  FFiles->Clear();
  FFiles->SetFileName(choice->FileName);
  SetDialogsInitialDir(FolderOf(choice->FileName));
  if (Platform::MessageBox(
          QStringLiteral("Soubor s projektem byl úspěšně vytvořen. Projekt obsahuje několik "
                         "databázových souborů, v nichž jsou uloženy jednotlivé události. "
                         "Přejete si do projektu přidat nový prázdný databázový soubor?\n\r\n\r"
                         "Tip: Více možností naleznete v menu Databáze."),
          Platform::TMsgIcon::Information,
          Platform::TMsgButtons::YesNo) == Platform::TMsgResult::Yes &&
      FUi->actDBCreate->isEnabled())
    FUi->actDBCreate->trigger();
  Post(true);
}

void TfrmMain::actFileOpenExecute() {
  {
    TLockGuard lock(this);
    const bool wasVisible = trayMain->ApplicationVisible();
    const auto choice = Platform::ExecuteFileDialog(ProjectDialog(
        Platform::TFileDialogKind::Open, QStringLiteral("Otevřít projekt"), FDialogsInitialDir));
    if (choice) {
      QString fileName = choice->FileName;
      while (!fileName.isEmpty()) {
        SetDialogsInitialDir(FolderOf(fileName));
        try {
          FFiles->LoadFromFile(fileName);
          fileName.clear();
        } catch (EStreamError &e) {
          HandleLoadError(e, fileName, false);
        } catch (EParserError &e) {
          HandleLoadError(e, fileName, false);
        } catch (EJclSimpleXMLError &e) {
          HandleLoadError(e, fileName, false);
        }
      }
      Refresh();
    }
    if (trayMain->ApplicationVisible() != wasVisible)
      trayMain->SetApplicationVisible(wasVisible);
  }
}

void TfrmMain::actFileSaveExecute() {
  FFiles->SaveToFile(QString(), false);
}

void TfrmMain::actFileSaveAsExecute() {
  {
    TLockGuard lock(this);
    const auto choice = Platform::ExecuteFileDialog(
        ProjectDialog(Platform::TFileDialogKind::Save, QStringLiteral("Uložit projekt jako"),
                      FDialogsInitialDir));
    if (!choice)
      return;
    SetDialogsInitialDir(FolderOf(choice->FileName));
    FFiles->SaveToFile(choice->FileName, true);
    Post(true);
  }
}

void TfrmMain::actFileExitExecute() {
  close();
}

void TfrmMain::actToolsOptionsExecute() {
  // The options dialog comes with its own window; the command stays disabled until then.
}

// ---------------------------------------------------------------------------------------------
// Options and layout

void TfrmMain::StorePlacement() {
  TMainPlacement &p = FOptions.Placement;
  p.MenuPanelWidth = FUi->pnlMenu->width();
  p.DBVisible = FUi->actViewDB->isChecked();
  p.CathegoryVisible = FUi->actViewCathegory->isChecked();
  p.FilterPanelVisible = FUi->actViewFilterPanel->isChecked();
  p.FieldDetailsVisible = FUi->actViewFieldDetails->isChecked();
  p.FieldDetailsHeight = FUi->pnlDetail->height();
  const QRect bounds = normalGeometry().isValid() ? normalGeometry() : geometry();
  p.Left = bounds.left();
  p.Top = bounds.top();
  p.Height = bounds.height();
  p.Width = bounds.width();
  p.Maximized = isMaximized();
}

void TfrmMain::ApplyPlacement() {
  const TMainPlacement &p = FOptions.Placement;
  const QSignalBlocker b1(FUi->actViewDB), b2(FUi->actViewCathegory), b3(FUi->actViewFilterPanel),
      b4(FUi->actViewFieldDetails);
  FUi->actViewDB->setChecked(p.DBVisible);
  FUi->actViewCathegory->setChecked(p.CathegoryVisible);
  FUi->actViewFilterPanel->setChecked(p.FilterPanelVisible);
  FUi->actViewFieldDetails->setChecked(p.FieldDetailsVisible);
  QList<int> sizes = FUi->spMain->sizes();
  if (sizes.size() == 2 && p.MenuPanelWidth > 0) {
    const int total = sizes[0] + sizes[1];
    FUi->spMain->setSizes({p.MenuPanelWidth, std::max(1, total - p.MenuPanelWidth)});
  }
  sizes = FUi->spDetail->sizes();
  if (sizes.size() == 2 && p.FieldDetailsHeight > 0) {
    const int total = sizes[0] + sizes[1];
    FUi->spDetail->setSizes({std::max(1, total - p.FieldDetailsHeight), p.FieldDetailsHeight});
  }
  if (p.Width > 0 && p.Height > 0)
    setGeometry(p.Left, p.Top, p.Width, p.Height);
}

bool TfrmMain::LoadOptions() {
  StorePlacement();
  TAppXMLFileStorage *storage = DMShared ? DMShared->AppOptions() : nullptr;
  if (!::LoadOptions(storage, FOptions))
    return false;
  ApplyPlacement();
  ApplyOptions();
  return true;
}

void TfrmMain::ApplyOptions() {
  trayMain->SetActive(FOptions.optShowSysTrayIcon);
  trayMain->SetAutoHide(FOptions.optRemoveFromTaskBarOnMinimize);
  if (FOptions.optRemoveFromTaskBarOnMinimize && FOptions.optShowSysTrayIcon && isMinimized() &&
      TTrayIcon::TrayAvailable()) {
    trayMain->HideApplication();
    setWindowState(Qt::WindowNoState);
  } else if (!trayMain->ApplicationVisible()) {
    // A program hidden in the tray comes back, so switching the tray icon off never loses it.
    trayMain->ShowApplication();
  }
  MinVersionType = FOptions.optAutoCheckUpdateMinType;
  const int interval = CheckFileChangeTimerInterval(FOptions);
  if (interval > 0)
    tmrCheckFileChange->start(interval);
  else
    tmrCheckFileChange->stop();
  UpdateControls();
}

void TfrmMain::SaveOptions(bool FromDialog) {
  Q_UNUSED(FromDialog);
  StorePlacement();
  ::SaveOptions(DMShared ? DMShared->AppOptions() : nullptr, FOptions);
}

void TfrmMain::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  RequestRefresh();
}

void TfrmMain::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange)
    return;
  // Minimising hides the program into the tray when the options ask for it.
  if (isMinimized() && trayMain->AutoHide() && trayMain->Active() && TTrayIcon::TrayAvailable())
    QTimer::singleShot(0, this, [this] {
      setWindowState(windowState() & ~Qt::WindowMinimized);
      trayMain->HideApplication();
    });
  else if (FOptionsSaver)
    FOptionsSaver->RequestSave();
}

void TfrmMain::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  if (FOptionsSaver && isVisible())
    FOptionsSaver->RequestSave();
}

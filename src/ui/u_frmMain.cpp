#include "u_frmMain.h"

#include "ClockStepWatcher.h"
#include "Errors.h"
#include "FileDialogs.h"
#include "Help.h"
#include "MessageBox.h"
#include "TrayIcon.h"
#include "ostrix_config.h"
#include "u_AppStorage.h"
#include "u_Cathegories.h"
#include "u_DMShared.h"
#include "u_ExceptionDialog.h"
#include "u_Field.h"
#include "u_FileRoutines.h"
#include "u_Files.h"
#include "u_PeriodLists.h"
#include "u_StringRoutines.h"
#include "u_WebRoutines.h"
#include "u_frmEdit.h"
#include "u_frmFieldDetails.h"
#include "u_frmFileError.h"
#include "u_frmImportExport.h"
#include "u_frmLog.h"
#include "u_frmOptions.h"
#include "u_frmProgress.h"
#include "ui_frmMain.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionTabWidgetFrame>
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

bool ContainsKey(const QStringList &keys, const QString &key) {
  return keys.contains(key, Qt::CaseInsensitive);
}

bool IsDue(const TQvField &f, TDateTime now) {
  return f.RemindTime() <= now;
}
bool IsExpired(const TQvField &f, TDateTime now) {
  return f.AfterActive() && now > f.AfterTime();
}

bool SameTime(TDateTime a, TDateTime b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// A row of the event list. It keeps its event's ID (the row's key) and the values its texts come
// from, and makes the texts only when they are asked for, which the view does for the rows on
// screen: a list of many events costs little memory, and a refresh compares values instead of
// writing texts. The view hears of a row only when something it shows changed.
class TFieldRow : public QTreeWidgetItem {
public:
  static constexpr int RowType = QTreeWidgetItem::UserType + 1;

  TFieldRow() : QTreeWidgetItem(RowType) {}

  int ID() const { return FID; }
  void Show(const TQvField &field, bool ticked) {
    if (FID == field.ID() && SameTime(FTaskTime, field.TaskTime()) &&
        SameTime(FRemindTime, field.RemindTime()) && FDescription == field.Description() &&
        FTicked == ticked)
      return;
    FID = field.ID();
    FTaskTime = field.TaskTime();
    FRemindTime = field.RemindTime();
    FDescription = field.Description();
    FTicked = ticked;
    emitDataChanged();
  }

  QVariant data(int column, int role) const override {
    if (column == 0 && role == Qt::CheckStateRole)
      return static_cast<int>(FTicked ? Qt::Checked : Qt::Unchecked);
    if (role == Qt::DisplayRole && column > 0)
      return Text(column);
    return QTreeWidgetItem::data(column, role);
  }
  // The user's tick arrives here and is reported as a change of the row.
  void setData(int column, int role, const QVariant &value) override {
    if (column != 0 || role != Qt::CheckStateRole) {
      QTreeWidgetItem::setData(column, role, value);
      return;
    }
    const bool ticked = value.toInt() == Qt::Checked;
    if (ticked == FTicked)
      return;
    FTicked = ticked;
    emitDataChanged();
  }

private:
  QString Text(int column) const {
    switch (column) {
    case 1:
      return DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), FTaskTime);
    case 2:
      return DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), FRemindTime);
    case 3:
      return QString(FDescription).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    default:
      return QString();
    }
  }

  int FID = -1;
  TDateTime FTaskTime = 0;
  TDateTime FRemindTime = 0;
  QString FDescription;
  bool FTicked = false;
};

TFieldRow *FieldRow(QTreeWidgetItem *item) {
  return item && item->type() == TFieldRow::RowType ? static_cast<TFieldRow *>(item) : nullptr;
}

// Key lookups of the check lists' hidden twins: exact, without regard to letter case, first
// match; each key with whether its row is ticked, read once per refresh.
using TTickedKeys = QList<QPair<QString, bool>>;

TTickedKeys TickedKeys(const QComboBox *twin, const QListWidget *list) {
  TTickedKeys keys;
  for (int i = 0; i < twin->count(); ++i)
    keys.append(
        {twin->itemText(i), i < list->count() && list->item(i)->checkState() == Qt::Checked});
  return keys;
}

bool KeyTicked(const TTickedKeys &keys, const QString &key) {
  for (const auto &[text, ticked] : keys) {
    if (text.compare(key, Qt::CaseInsensitive) == 0)
      return ticked;
  }
  return false;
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
  // Before any pop-up exists: a pop-up offers its edit button only when an editor is installed.
  TfrmFieldDetails::EditFieldHook = [this](TQvFiles *AFiles, int FieldID) {
    ShowFieldEditor(AFiles, FieldID, false);
  };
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
  TfrmFieldDetails::EditFieldHook = nullptr;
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
  FClockWatcher = new TClockStepWatcher(this);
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
  FUi->txtFieldRemindLaterAbsoluteDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  FUi->txtFieldRemindLaterAbsoluteTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  PresetRemindLaterAbsolute();
  FUi->txtFieldRemindLaterRelativeNumber->setRange(std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max());
}

// Wide enough for the longer of the two tool bars with none of its buttons folded away, and
// for a database entry of some thirty-two characters beside its check box.
int TfrmMain::DefaultMenuPanelWidth() const {
  FUi->pnlMenu->ensurePolished();
  const int toolBars =
      std::max(FUi->ToolBar3->sizeHint().width(), FUi->ToolBar4->sizeHint().width());
  const QListWidget *list = FUi->lstFiles;
  const int names = 32 * list->fontMetrics().averageCharWidth() +
                    list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 2 * list->frameWidth();
  const QMargins page = FUi->tsDB->layout()->contentsMargins();
  // The page's inset within the tab control, as the control itself lays its pages out.
  const QStyle *style = FUi->pgMenu->style();
  QStyleOptionTabWidgetFrame tabs;
  tabs.initFrom(FUi->pgMenu);
  tabs.rect = QRect(0, 0, 1000, 1000);
  tabs.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, FUi->pgMenu);
  const int frame =
      tabs.rect.width() -
      style->subElementRect(QStyle::SE_TabWidgetTabContents, &tabs, FUi->pgMenu).width();
  return std::max(FUi->pnlMenu->minimumWidth(),
                  std::max(toolBars, names) + page.left() + page.right() + frame);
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

void TfrmMain::ConnectHandlers() {
  connect(this, &TfrmMain::FieldsFellDue, this, [this] {
    if (DMShared)
      DMShared->PlaySound(FOptions.optSoundFileName, FOptions.optPlaySound);
  });
  connect(FIdleTimer, &QTimer::timeout, this, &TfrmMain::ApplicationIdle);
  connect(tmrRefresh, &QTimer::timeout, this, &TfrmMain::tmrRefreshTimer);
  // A jump of the wall clock counts as a tick: what it made due is shown now, not when the
  // timer, which counts monotonic time, runs out.
  connect(FClockWatcher, &TClockStepWatcher::ClockStepped, this, &TfrmMain::tmrRefreshTimer);
  connect(tmrCheckFileChange, &QTimer::timeout, this, &TfrmMain::tmrCheckFileChangeTimer);
  Platform::InstallHelpKey(this);
  connect(FUi->actFileNew, &QAction::triggered, this, &TfrmMain::actFileNewExecute);
  connect(FUi->actFileOpen, &QAction::triggered, this, &TfrmMain::actFileOpenExecute);
  connect(FUi->actFileSave, &QAction::triggered, this, &TfrmMain::actFileSaveExecute);
  connect(FUi->actFileSaveAs, &QAction::triggered, this, &TfrmMain::actFileSaveAsExecute);
  connect(FUi->actFileExit, &QAction::triggered, this, &TfrmMain::actFileExitExecute);
  connect(FUi->actFileImportExport, &QAction::triggered, this,
          &TfrmMain::actFileImportExportExecute);
  ConnectDBAndViewHandlers();
  connect(FUi->actToolsOptions, &QAction::triggered, this, &TfrmMain::actToolsOptionsExecute);
  ConnectFieldCommands();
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

// The update check and the project load run local event loops. Until both are done neither the
// window nor the tray icon is offered, so nothing the user starts meanwhile can run against a
// project that the start-up load is about to replace.
void TfrmMain::StartUp(const QStringList &Arguments) {
  FStartingUp = true;
  InstallSharedActions();
  ApplyImages();
  // Until the options hold a width of the user's, the left panel takes the one its tool bars,
  // now with their images, and the names need.
  FOptions.Placement.MenuPanelWidth = DefaultMenuPanelWidth();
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

  RunUpdateCheckIfDue();
  LoadStartUpProject(start.ProjectFileName);
  if (FOptions.optCheckFileRegistrationOnStartUp && FOptions.optRegisterProjectFile)
    RenewFileRegistration();
  FStartingUp = false;
  ShowAfterStartUp(start.WindowState);
  UpdateControls();
}

void TfrmMain::LoadStartUpProject(QString FileName) {
  while (!FileName.isEmpty()) {
    try {
      FFiles->LoadFromFile(FileName);
      FileName.clear();
    } catch (EStreamError &e) {
      HandleLoadError(e, FileName, true);
    } catch (EParserError &e) {
      HandleLoadError(e, FileName, true);
    } catch (EJclSimpleXMLError &e) {
      HandleLoadError(e, FileName, true);
    }
  }
  if (!FFiles->FileName().isEmpty())
    SetDialogsInitialDir(FolderOf(FFiles->FileName()));
}

// A minimised start with both tray options on leaves only the tray icon; restored from there,
// the window comes back in the normal state.
void TfrmMain::ShowAfterStartUp(int WindowState) {
  trayMain->SetActive(FOptions.optShowSysTrayIcon);
  if (FOptions.optRemoveFromTaskBarOnMinimize && WindowState == wsMinimized && trayMain->CanHide())
    trayMain->HideApplication();
  else
    ApplyWindowState(WindowState);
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
  // A long file operation processes events while it runs, and whatever asks to end the program
  // then (the desktop's session, a command) is refused: the operation finishes first, and the
  // program never goes on without its window.
  if (TfrmProgress::AnyOperationRunning()) {
    event->ignore();
    return;
  }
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
  // A refresh tick that fell while locked was dropped: make it up now.
  if (!LockIt && FLockCount == 0 && FRefreshTickDropped) {
    FRefreshTickDropped = false;
    RequestRefresh();
  }
}

void TfrmMain::tmrRefreshTimer() {
  if (FLockCount <= 0)
    RequestRefresh();
  else
    FRefreshTickDropped = true;
}

void TfrmMain::Refresh() {
  if (FRefreshing)
    return;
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

void TfrmMain::ProcessExpiredFields(TDateTime Now) {
  TQvFields *fields = GetFields();
  if (!fields)
    return;
  for (int i = fields->Count() - 1; i >= 0; --i) {
    while (i < fields->Count()) {
      TQvField *field = fields->Items(i);
      const int id = field->ID();
      bool last = false;
      try {
        if (!IsExpired(*field, Now))
          break;
        last = field->Done(false);
      } catch (const std::exception &e) {
        // An event that cannot move on stays as it is.
        ReportRefreshFailure(QStringLiteral("ProcessExpiredFields"), id, e);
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

void TfrmMain::UpdateTitleAndTray(const TQvFields::TDueState &State) {
  const QString prefix =
      FOptions.optShowCountInAppTitle
          ? QStringLiteral("%1/%2 - ").arg(State.CountDueRemind).arg(State.CountDueTask)
          : QString();
  const QString title = prefix + FTitle;
  Platform::SetApplicationTitle(title);
  setWindowTitle(title);
  const TQvField *nearest = State.NearestDueField;
  trayMain->SetHint(nearest ? prefix +
                                  DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"),
                                                           nearest->TaskTime()) +
                                  QStringLiteral("\r\n") + nearest->Description()
                            : title);
  trayMain->SetIconIndex(State.CountDueRemind > 0 ? 1 : 0);
}

void TfrmMain::ArmRefreshTimer(TDateTime T0, const TQvFields::TDueState &State) {
  TDateTime t = State.MinFutureRemindTime;
  for (const TDateTime next : {State.MinFutureTaskTime, State.MinFutureAfterTime})
    if (t == 0 || (next != 0 && next < t))
      t = next;
  if (t != 0 && t > T0) {
    const std::int64_t ms = DateTime::MilliSecondsBetween(DateTime::Now(), t);
    tmrRefresh->setInterval(static_cast<int>(std::clamp<std::int64_t>(ms, 0, MaxRefreshInterval)));
    tmrRefresh->start();
  } else {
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

TfrmMain::TFieldFilter TfrmMain::CurrentFieldFilter() const {
  TFieldFilter filter;
  filter.Left = FUi->cbFilterLeftActive->isChecked();
  if (filter.Left) {
    filter.Cathegories = TickedKeys(FUi->lstCathegoriesHidden, FUi->lstCathegories);
    filter.Files = TickedKeys(FUi->lstFilesHidden, FUi->lstFiles);
  }
  filter.DueOnly = FUi->cbFilterTimeActive->isChecked();
  if (FUi->cbFilterTextActive->isChecked())
    filter.Text = FUi->txtFilterText->text().toUpper();
  return filter;
}

bool TfrmMain::FieldPassesFilters(const TQvField &Field, const TFieldFilter &Filter, bool Due) {
  if (Filter.Left && (!KeyTicked(Filter.Cathegories, Field.Cathegory()) ||
                      !KeyTicked(Filter.Files, QString::number(Field.FileID()))))
    return false;
  if (Filter.DueOnly && !Due)
    return false;
  return Filter.Text.isEmpty() || Field.Description().toUpper().contains(Filter.Text);
}

QList<int> TfrmMain::SelectedFieldIDs() const {
  QList<int> ids;
  for (QTreeWidgetItem *item : FUi->lwFields->selectedItems())
    if (const TFieldRow *row = FieldRow(item))
      ids.append(row->ID());
  return ids;
}

// Rows are reused in place: a row whose event and shown values stay is not touched, so a refresh
// in which nothing changed costs a comparison per event. New rows go into the list in one step.
void TfrmMain::RefreshFields(TDateTime Now) {
  QTreeWidget *list = FUi->lwFields;
  const QList<int> selected = SelectedFieldIDs();
  const QSignalBlocker blockList(list);
  const TQvFields *fields = GetFields();
  const TFieldFilter filter = CurrentFieldFilter();
  bool newlyDue = false;
  int next = 0;
  QList<QTreeWidgetItem *> added;
  QList<QTreeWidgetItem *> wanted;
  for (int i = 0; fields && i < fields->Count(); ++i) {
    TQvField *field = fields->Items(i);
    const bool due = IsDue(*field, Now);
    if (due && !field->Reminded())
      newlyDue = true;
    field->SetReminded(due);
    if (!FieldPassesFilters(*field, filter, due))
      continue;
    TFieldRow *row =
        next < list->topLevelItemCount() ? FieldRow(list->topLevelItem(next)) : nullptr;
    if (!row)
      added.append(row = new TFieldRow);
    const TfrmFieldDetails *popup = FfrmFieldDetailsList->FindByFieldID(field->ID());
    row->Show(*field, popup && popup->isVisible());
    if (selected.contains(field->ID()))
      wanted.append(row);
    ++next;
  }
  list->addTopLevelItems(added);
  while (list->topLevelItemCount() > next)
    delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
  SelectRows(wanted);
  if (newlyDue)
    emit FieldsFellDue();
}

// The rows of the events selected before are selected, no other; none left selects the first.
void TfrmMain::SelectRows(const QList<QTreeWidgetItem *> &Rows) {
  QTreeWidget *list = FUi->lwFields;
  for (QTreeWidgetItem *item : list->selectedItems())
    if (!Rows.contains(item))
      item->setSelected(false);
  for (QTreeWidgetItem *item : Rows)
    if (!item->isSelected())
      item->setSelected(true);
  if (list->selectedItems().isEmpty() && list->topLevelItemCount() > 0)
    list->topLevelItem(0)->setSelected(true);
}

int TfrmMain::GetSelectedFieldID() const {
  const QList<int> selected = SelectedFieldIDs();
  return selected.isEmpty() ? -1 : selected.first();
}

void TfrmMain::lwFieldsChange(QTreeWidgetItem *Item) {
  // Rows that the refresh itself ticks change nothing.
  if (FRefreshing || !Item || !FFiles)
    return;
  const TFieldRow *row = FieldRow(Item);
  TQvFields *fields = GetFields();
  TQvField *field = fields && row ? fields->FindByID(row->ID()) : nullptr;
  // The pop-up is shown exactly when (auto-show and due) xor the toggle: make it follow the box.
  if (field)
    field->SetUserChangeDetailsVisibility(
        (Item->checkState(0) == Qt::Checked) !=
        (field->AutoShowDetails() && IsDue(*field, DateTime::Now())));
  RequestRefresh();
}

// The program's one clock, so the boxes start from the same "now" as every due check. Set
// whenever another event becomes selected: a value from the window's creation would be hours
// old after a long run.
void TfrmMain::PresetRemindLaterAbsolute() {
  const QDateTime now = DateTime::ToQDateTime(DateTime::Now());
  FUi->txtFieldRemindLaterAbsoluteDate->setDate(now.date());
  FUi->txtFieldRemindLaterAbsoluteTime->setTime(now.time());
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
  const int selectedFieldID = fieldSelected ? GetSelectedFieldID() : -1;
  const bool selectionMoved = selectedFieldID != FSelectedFieldID;
  FSelectedFieldID = selectedFieldID;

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
        a->setEnabled(on);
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
  if (fieldSelected && selectionMoved)
    PresetRemindLaterAbsolute();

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
  if (Text.isEmpty())
    FUi->pnlInfoBar->hide();
  FUi->imgInfoBar->clear();
  if (DMShared)
    FUi->imgInfoBar->setPixmap(DMShared->Image(TDMShared::imgInfo).pixmap(16, 16));
  // Also when hidden: a hidden bar keeps no stale advice in its label.
  FUi->txtInfoBar->SetCaption(Text);
  if (!Text.isEmpty())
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
  // Every change is written to the project file at once, so it must be one we may write.
  request.Options.NoReadOnlyReturn = true;
  return request;
}

const QString DropChangesText = QStringLiteral(
    "Změny v projektu se nepodařilo uložit. Budete-li pokračovat, neuložené změny budou "
    "ztraceny.\n\r\n\rPřejete si přesto pokračovat?");
} // namespace

bool TfrmMain::SaveOrDropChanges() {
  if (!FFiles || FFiles->FileName().isEmpty() || !FFiles->AnyChanged())
    return true;
  Post(true);
  return !FFiles->AnyChanged() || Platform::Confirm(DropChangesText);
}

void TfrmMain::actFileNewExecute() {
  TLockGuard lock(this);
  const auto choice = Platform::ExecuteFileDialog(ProjectDialog(
      Platform::TFileDialogKind::Save, QStringLiteral("Nový projekt"), FDialogsInitialDir));
  if (!choice || !SaveOrDropChanges())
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
          Platform::TMsgButtons::YesNo) == Platform::TMsgResult::Yes)
    actDBCreateExecute();
  Post(true);
}

void TfrmMain::actFileOpenExecute() {
  {
    TLockGuard lock(this);
    const bool wasVisible = trayMain->ApplicationVisible();
    const auto choice = Platform::ExecuteFileDialog(ProjectDialog(
        Platform::TFileDialogKind::Open, QStringLiteral("Otevřít projekt"), FDialogsInitialDir));
    if (choice && SaveOrDropChanges()) {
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
  // The save may ask about a file another program changed; the timers must not reload the
  // project under it while the question is open.
  TLockGuard lock(this);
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

// The check at start-up is a courtesy: a desktop whose folders cannot be written must not keep
// the program from starting, so a failure is only logged.
void TfrmMain::RenewFileRegistration() {
  try {
    RegisterFileType(ProjectExt, true);
  } catch (const Exception &e) {
    LogAdd(QStringLiteral("frmMain"), QStringLiteral("StartUp"),
           QStringLiteral("File type registration failed: ") + e.Message());
  }
}

void TfrmMain::actToolsOptionsExecute() {
  {
    TLockGuard lock(this);
    {
      TfrmOptions dialog(FOptions, FTitle, this);
      if (dialog.exec() == QDialog::Accepted)
        SaveOptions(true);
    }
    // Also after Cancel: values the dialog stored before a failure must not outlive it.
    LoadOptions();
  }
  Refresh();
}

// ---------------------------------------------------------------------------------------------
// Options and layout

void TfrmMain::StorePlacement() {
  TMainPlacement &p = FOptions.Placement;
  // A hidden panel has no size of its own: it keeps the one it had when last shown.
  if (FUi->pnlMenu->isVisible())
    p.MenuPanelWidth = FUi->pnlMenu->width();
  p.DBVisible = FUi->actViewDB->isChecked();
  p.CathegoryVisible = FUi->actViewCathegory->isChecked();
  p.FilterPanelVisible = FUi->actViewFilterPanel->isChecked();
  p.FieldDetailsVisible = FUi->actViewFieldDetails->isChecked();
  if (FUi->pnlDetail->isVisible())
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
  trayMain->SetActive(FOptions.optShowSysTrayIcon && !FStartingUp);
  trayMain->SetAutoHide(FOptions.optRemoveFromTaskBarOnMinimize);
  if (FOptions.optRemoveFromTaskBarOnMinimize && isMinimized() && trayMain->CanHide()) {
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
  if (isMinimized() && trayMain->AutoHide() && trayMain->CanHide())
    QTimer::singleShot(0, this, [this] {
      setWindowState(windowState() & ~Qt::WindowMinimized);
      trayMain->HideApplication();
    });
  else if (FOptionsSaver)
    FOptionsSaver->RequestSave();
}

void TfrmMain::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

// ---------------------------------------------------------------------------------------------
// Database and category commands

namespace {

const QString DatabaseFilter =
    QStringLiteral("Quorvan Kolibrant - Databáze (*.kld)|*.kld|Všechny soubory (*.*)|*.*");
const QString DatabaseExt = QStringLiteral("kld");
const QString DatabaseInProjectText =
    QStringLiteral("Databázový soubor (%1) je již součástí projektu.");
const QString ReadOnlyNotCreatedText = QStringLiteral(
    "Databázový soubor (%1) se nepodařilo vytvořit, proto nebyl do projektu přidán. Databáze "
    "určená jen pro čtení musí mít svůj soubor na disku.\n\r\n\r%2");

Platform::TFileDialogRequest DatabaseDialog(Platform::TFileDialogKind kind, const QString &title,
                                            const QString &dir, bool showReadOnly) {
  Platform::TFileDialogRequest request;
  request.Kind = kind;
  request.Title = title;
  request.Filter = DatabaseFilter;
  request.DefaultExt = DatabaseExt;
  request.InitialDir = dir;
  request.Options.PathMustExist = true;
  request.Options.FileMustExist = kind == Platform::TFileDialogKind::Open;
  request.Options.OverwritePrompt = kind == Platform::TFileDialogKind::Save;
  request.Options.CreatePrompt = kind == Platform::TFileDialogKind::Save;
  request.Options.ShowReadOnlyBox = showReadOnly;
  request.Options.NoReadOnlyReturn = kind == Platform::TFileDialogKind::Save;
  return request;
}

bool SameFile(const QString &a, const QString &b) {
  const QFileInfo fa(a), fb(b);
  if (fa.exists() && fb.exists())
    return fa.canonicalFilePath() == fb.canonicalFilePath();
  return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// Two entries for one file would each write their own copy of its events over the other's, so
// a file joins the project once.
bool RefuseFileInProject(const TQvFiles &files, const QString &fileName, const TQvFile *except) {
  for (int i = 0; i < files.Count(); ++i)
    if (files.GetItem(i) != except && SameFile(files.GetItem(i)->FileName(), fileName)) {
      Platform::ShowError(DatabaseInProjectText.arg(fileName));
      return true;
    }
  return false;
}

// Passes one kind of event of one object to a handler and leaves the event to the object.
class TEventHook : public QObject {
public:
  TEventHook(QObject *target, QEvent::Type type, std::function<void(QEvent *)> handler)
      : QObject(target), FType(type), FHandler(std::move(handler)) {
    target->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    Q_UNUSED(watched);
    if (event->type() == FType)
      FHandler(event);
    return false;
  }

private:
  QEvent::Type FType;
  std::function<void(QEvent *)> FHandler;
};

void InstallEventHook(QObject *target, QEvent::Type type, std::function<void(QEvent *)> handler) {
  new TEventHook(target, type, std::move(handler));
}

} // namespace

void TfrmMain::ConnectDBAndViewHandlers() {
  const QList<QPair<QAction *, void (TfrmMain::*)()>> commands{
      {FUi->actDBCreate, &TfrmMain::actDBCreateExecute},
      {FUi->actDBAdd, &TfrmMain::actDBAddExecute},
      {FUi->actDBSave, &TfrmMain::actDBSaveExecute},
      {FUi->actDBSaveAs, &TfrmMain::actDBSaveAsExecute},
      {FUi->actDBDelete, &TfrmMain::actDBDeleteExecute},
      {FUi->actDBDeleteAll, &TfrmMain::actDBDeleteAllExecute},
      {FUi->actDBSelectAll, &TfrmMain::actDBSelectAllExecute},
      {FUi->actDBUnselectAll, &TfrmMain::actDBUnselectAllExecute},
      {FUi->actCathegoriesSelectAll, &TfrmMain::actCathegoriesSelectAllExecute},
      {FUi->actCathegoriesUnselectAll, &TfrmMain::actCathegoriesUnselectAllExecute},
      {FUi->actViewDB, &TfrmMain::actViewDBExecute},
      {FUi->actViewCathegory, &TfrmMain::actViewCathegoryExecute},
      {FUi->actViewFilterPanel, &TfrmMain::actViewFilterPanelExecute},
      {FUi->actViewFieldDetails, &TfrmMain::actViewFieldDetailsExecute},
      {FUi->actViewShowMainWindow, &TfrmMain::actViewShowMainWindowExecute},
      {FUi->actViewHideMainWindow, &TfrmMain::actViewHideMainWindowExecute}};
  for (const auto &[action, handler] : commands)
    connect(action, &QAction::triggered, this, handler);
  InstallEventHook(FUi->pnlDetail, QEvent::Resize, [this](QEvent *) { pnlDetailResize(); });
  InstallEventHook(FUi->pnlMenu, QEvent::Resize, [this](QEvent *) { pnlMenuResize(); });
  InstallEventHook(FUi->txtFilterText, QEvent::KeyRelease, [this](QEvent *event) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // A held key repeats its press, not its release.
    if (!key->isAutoRepeat())
      txtFilterTextKeyUp(key->key(), key->modifiers());
  });
}

bool TfrmMain::AddDatabase(const QString &FileName, bool ReadOnly, bool Load) {
  SetDialogsInitialDir(FolderOf(FileName));
  if (RefuseFileInProject(*FFiles, FileName, nullptr))
    return false;
  TQvFile *file = FFiles->Add();
  file->SetFileName(FileName);
  // A read-only database is never written. One created without a file would make the project
  // fail to open next time, so its empty file is made once, before the flag is set; where that
  // fails, the entry goes again.
  if (!Load && ReadOnly && !QFileInfo::exists(FileName)) {
    try {
      file->SaveToFile(FileName, false);
    } catch (const Exception &e) {
      FFiles->Delete(FFiles->Count() - 1);
      Platform::ShowError(ReadOnlyNotCreatedText.arg(FileName, e.Message()));
      return false;
    }
  }
  file->SetReadOnly(ReadOnly);
  if (!Load)
    return true;
  try {
    file->LoadFromFile(FileName);
  } catch (const Exception &e) {
    // Kept without its events, the entry would write an empty database over the file.
    FFiles->Delete(FFiles->Count() - 1);
    Platform::ShowError(e.Message());
    return false;
  }
  return true;
}

void TfrmMain::actDBCreateExecute() {
  {
    TLockGuard lock(this);
    FFilesSaveShowsReadOnly = true;
    const auto choice = Platform::ExecuteFileDialog(
        DatabaseDialog(Platform::TFileDialogKind::Save, QStringLiteral("Nový databázový soubor"),
                       FDialogsInitialDir, true));
    if (choice)
      AddDatabase(choice->FileName, choice->ReadOnly, false);
  }
  Post(true);
}

void TfrmMain::actDBAddExecute() {
  {
    TLockGuard lock(this);
    const auto choice = Platform::ExecuteFileDialog(
        DatabaseDialog(Platform::TFileDialogKind::Open, QStringLiteral("Otevřít databázový soubor"),
                       FDialogsInitialDir, true));
    if (choice)
      AddDatabase(choice->FileName, choice->ReadOnly, true);
  }
  Post(true);
}

void TfrmMain::actDBSaveExecute() {
  {
    TLockGuard lock(this);
    for (int i = std::min(FUi->lstFiles->count(), FFiles->Count()) - 1; i >= 0; --i)
      if (FUi->lstFiles->item(i)->isSelected())
        FFiles->GetItem(i)->SaveToFile(QString(), false);
  }
  Post(true);
}

void TfrmMain::actDBSaveAsExecute() {
  {
    TLockGuard lock(this);
    if (GetListBoxSelectedCount(FUi->lstFiles) != 1) {
      Platform::ShowError(QStringLiteral(
          "Pro uložení souboru pod jiným názvem je třeba mít vybrán právě jeden soubor."));
      return;
    }
    const int index = FUi->lstFiles->row(FUi->lstFiles->selectedItems().constFirst());
    if (index < 0 || index >= FFiles->Count())
      return;
    TQvFile *file = FFiles->GetItem(index);
    Platform::TFileDialogRequest request = DatabaseDialog(
        Platform::TFileDialogKind::Save, QStringLiteral("Uložit databázový soubor jako"),
        FDialogsInitialDir, FFilesSaveShowsReadOnly);
    request.FileName = file->FileName();
    const auto choice = Platform::ExecuteFileDialog(request);
    if (choice) {
      SetDialogsInitialDir(FolderOf(choice->FileName));
      if (RefuseFileInProject(*FFiles, choice->FileName, file))
        return;
      file->SaveToFile(choice->FileName, true);
    }
  }
  Post(true);
}

void TfrmMain::actDBDeleteExecute() {
  if (FOptions.optConfirmDBDelete &&
      !Platform::Confirm(QStringLiteral(
          "Vybraná databáze bude odebrána z projektu (na disku zůstane zachována).")))
    return;
  for (int i = std::min(FUi->lstFiles->count(), FFiles->Count()) - 1; i >= 0; --i)
    if (FUi->lstFiles->item(i)->isSelected())
      FFiles->Delete(i);
  Post(true);
}

void TfrmMain::actDBDeleteAllExecute() {
  if (FOptions.optConfirmDBDelete &&
      !Platform::Confirm(QStringLiteral(
          "Všechny databáze budou odebrány z projektu (na disku zůstanou zachovány).")))
    return;
  FFiles->Clear();
  Post(true);
}

namespace {
void CheckAll(QListWidget *list, bool checked) {
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}
} // namespace

void TfrmMain::actDBSelectAllExecute() {
  CheckAll(FUi->lstFiles, true);
  Post(true);
}

void TfrmMain::actDBUnselectAllExecute() {
  CheckAll(FUi->lstFiles, false);
  Post(true);
}

void TfrmMain::actCathegoriesSelectAllExecute() {
  CheckAll(FUi->lstCathegories, true);
  RequestRefresh();
}

void TfrmMain::actCathegoriesUnselectAllExecute() {
  CheckAll(FUi->lstCathegories, false);
  RequestRefresh();
}

// ---------------------------------------------------------------------------------------------
// View, tray and filter-box commands

// The action has already turned its check mark over; the options file keeps it at once, and
// the controls follow it.
void TfrmMain::ViewPanelExecute() {
  SaveOptions(false);
  UpdateControls();
}

void TfrmMain::actViewDBExecute() {
  ViewPanelExecute();
}

void TfrmMain::actViewCathegoryExecute() {
  ViewPanelExecute();
}

void TfrmMain::actViewFilterPanelExecute() {
  ViewPanelExecute();
}

void TfrmMain::actViewFieldDetailsExecute() {
  ViewPanelExecute();
}

void TfrmMain::actViewShowMainWindowExecute() {
  trayMain->ShowApplication();
}

void TfrmMain::actViewHideMainWindowExecute() {
  trayMain->HideApplication();
}

// Layout changes are stored as they happen; resizes come in bursts while an edge or a splitter
// is dragged, and the scheduler writes the file once the burst is over.
void TfrmMain::FormResize() {
  if (FOptionsSaver && isVisible())
    FOptionsSaver->RequestSave();
}

// A panel's size is taken while it is shown: hidden, it has none, and the stored one stays.
void TfrmMain::pnlDetailResize() {
  if (FUi->pnlDetail->isVisible())
    FOptions.Placement.FieldDetailsHeight = FUi->pnlDetail->height();
  FormResize();
}

void TfrmMain::pnlMenuResize() {
  if (FUi->pnlMenu->isVisible())
    FOptions.Placement.MenuPanelWidth = FUi->pnlMenu->width();
  FormResize();
}

// While a dialog of the main window is open or a save runs, the tray menu stays shut.
void TfrmMain::trayMainContextPopup(bool &Handled) {
  Handled = trayMain->Tag != 0;
}

// Hidden switches typed into the filter box; they last for the run only.
void TfrmMain::txtFilterTextKeyUp(int Key, Qt::KeyboardModifiers Shift) {
  Q_UNUSED(Shift);
  if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
    return;
  const QString text = FUi->txtFilterText->text();
  if (text == QLatin1String("debug on"))
    FOptions.optDebugActive = true;
  else if (text == QLatin1String("debug off"))
    FOptions.optDebugActive = false;
  else if (text == QLatin1String("log on"))
    FOptions.optLogActive = true;
  else if (text == QLatin1String("log off"))
    FOptions.optLogActive = false;
  UpdateControls();
}

// ---------------------------------------------------------------------------------------------
// Import and export

// The wizard writes files and may re-read the project itself; the display follows at the next
// refresh, so nothing is saved or refreshed here.
void TfrmMain::actFileImportExportExecute() {
  TLockGuard lock(this);
  TfrmImportExport wizard(this);
  wizard.SetFiles(FFiles.get());
  wizard.SetOnBeforeProjectReload([this] { return SaveOrDropChanges(); });
  wizard.exec();
}

// ---------------------------------------------------------------------------------------------
// Event commands

namespace {

const QString FieldDeleteConfirmText = QStringLiteral(
    "Vybraná událost bude smazána.\n\r\n\rPoznámka: Tímto událost smažete úplně, chcete-li ji "
    "pouze zpracovat jako hotovou, použijte tlačítko Hotovo.");

// Hands the event list's key releases and its view's double clicks to the main window. A key
// acts on its release only when the list also had its press: the Enter that confirms a dialog
// is pressed there, and its release must not open the editor once the focus is back here.
class TFieldListEvents : public QObject {
public:
  TFieldListEvents(QTreeWidget *AList, std::function<void()> ADblClick,
                   std::function<void(int, Qt::KeyboardModifiers)> AKeyUp)
      : QObject(AList), FList(AList), FDblClick(std::move(ADblClick)), FKeyUp(std::move(AKeyUp)) {
    AList->installEventFilter(this);
    AList->viewport()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override {
    if (Event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
      // A double click into the empty area below the rows selects nothing, so it adds an event
      // rather than editing the row selected before.
      if (!FList->itemAt(static_cast<QMouseEvent *>(Event)->position().toPoint()))
        FList->clearSelection();
      // After the view has handled the click, so the selection is the one the user sees.
      QTimer::singleShot(0, this, FDblClick);
    } else if (Event->type() == QEvent::KeyPress) {
      const auto *key = static_cast<QKeyEvent *>(Event);
      if (!key->isAutoRepeat())
        FPressed.insert(key->key());
    } else if (Event->type() == QEvent::KeyRelease) {
      const auto *key = static_cast<QKeyEvent *>(Event);
      // The keypad flag is no shift key: keypad Enter acts like Enter.
      if (!key->isAutoRepeat() && FPressed.remove(key->key()))
        FKeyUp(key->key(), key->modifiers() & ~Qt::KeypadModifier);
    } else if (Event->type() == QEvent::FocusOut) {
      // A press whose release went elsewhere is forgotten, so no later release acts on it.
      FPressed.clear();
    }
    return QObject::eventFilter(Watched, Event);
  }

private:
  QTreeWidget *FList;
  QSet<int> FPressed;
  std::function<void()> FDblClick;
  std::function<void(int, Qt::KeyboardModifiers)> FKeyUp;
};

} // namespace

void TfrmMain::ConnectFieldCommands() {
  connect(FUi->actFileRefresh, &QAction::triggered, this, &TfrmMain::actFileRefreshExecute);
  connect(FUi->actFieldAdd, &QAction::triggered, this, &TfrmMain::actFieldAddExecute);
  connect(FUi->actFieldEdit, &QAction::triggered, this, &TfrmMain::actFieldEditExecute);
  connect(FUi->actFieldDuplicate, &QAction::triggered, this, &TfrmMain::actFieldDuplicateExecute);
  connect(FUi->actFieldDelete, &QAction::triggered, this, &TfrmMain::actFieldDeleteExecute);
  connect(FUi->actFieldDone, &QAction::triggered, this, &TfrmMain::actFieldDoneExecute);
  new TFieldListEvents(
      FUi->lwFields, [this] { lwFieldsDblClick(); },
      [this](int Key, Qt::KeyboardModifiers Shift) { lwFieldsKeyUp(Key, Shift); });
}

void TfrmMain::ShowFieldEditor(TQvFiles *AFiles, int FieldID, bool AsNew) {
  TfrmEdit editor(this);
  editor.SetFiles(AFiles);
  editor.SetFieldID(FieldID);
  editor.Refresh(true);
  if (AsNew) {
    editor.SetFieldID(-1);
    editor.Refresh(false);
  }
  editor.exec();
}

void TfrmMain::actFileRefreshExecute() {
  RequestRefresh();
}

void TfrmMain::actFieldAddExecute() {
  {
    TLockGuard lock(this);
    // Started from the tray menu the window stays in the tray once the editor closes.
    const bool wasVisible = trayMain->ApplicationVisible();
    ShowFieldEditor(FFiles.get(), -1, false);
    if (trayMain->ApplicationVisible() != wasVisible)
      trayMain->SetApplicationVisible(wasVisible);
  }
  Post(true);
}

void TfrmMain::actFieldEditExecute() {
  const int id = GetSelectedFieldID();
  if (id < 0)
    return;
  {
    TLockGuard lock(this);
    ShowFieldEditor(FFiles.get(), id, false);
  }
  Post(true);
}

void TfrmMain::actFieldDuplicateExecute() {
  const int id = GetSelectedFieldID();
  if (id < 0)
    return;
  {
    TLockGuard lock(this);
    ShowFieldEditor(FFiles.get(), id, true);
  }
  Post(true);
}

// The question runs a nested event loop in which a refresh already requested may delete the
// event or change the selection: the event is the one selected when the command started, and it
// is looked up again after the answer.
void TfrmMain::actFieldDeleteExecute() {
  const int id = GetSelectedFieldID();
  if (id < 0)
    return;
  {
    TLockGuard lock(this);
    if (FOptions.optConfirmFieldDelete && !Platform::Confirm(FieldDeleteConfirmText))
      return;
    TQvFields *fields = GetFields();
    if (fields && fields->FindByID(id))
      fields->DeleteID(id);
  }
  Post(true);
}

// As for deleting, the question is asked here rather than inside Done, so the event is found
// again after the answer instead of being used after a refresh may have freed it.
void TfrmMain::actFieldDoneExecute() {
  const int id = GetSelectedFieldID();
  if (id < 0 || !GetFields() || !GetFields()->FindByID(id))
    return;
  {
    TLockGuard lock(this);
    if (FOptions.optConfirmFieldDone && !Platform::Confirm(TQvField::DoneConfirmText())) {
      LogAdd(QStringLiteral("QvField"), QStringLiteral("Done"), QStringLiteral("Aborted by user."));
    } else {
      TQvFields *fields = GetFields();
      TQvField *field = fields ? fields->FindByID(id) : nullptr;
      if (field && field->Done(false))
        fields->DeleteID(id);
    }
  }
  Post(true);
}

void TfrmMain::ExecuteListAction(QAction *Action) {
  UpdateControls();
  if (Action->isEnabled())
    Action->trigger();
}

void TfrmMain::lwFieldsDblClick() {
  ExecuteListAction(GetSelectedFieldID() < 0 ? FUi->actFieldAdd : FUi->actFieldEdit);
}

void TfrmMain::lwFieldsKeyUp(int Key, Qt::KeyboardModifiers Shift) {
  const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
  if (Shift == Qt::NoModifier && Key == Qt::Key_Insert)
    ExecuteListAction(FUi->actFieldAdd);
  else if (Shift == Qt::NoModifier && Key == Qt::Key_Delete)
    ExecuteListAction(FUi->actFieldDelete);
  else if (Shift == Qt::NoModifier && enter)
    ExecuteListAction(FUi->actFieldEdit);
  else if (Shift == Qt::ShiftModifier && enter)
    ExecuteListAction(FUi->actFieldDone);
}

// The window's creation and wiring, the start-up, closing, and the controls, info bar and status
// line. The rest of the window lives beside this file:
//   u_frmMain_Scheduler.cpp        refresh, timers, file-change check, tray icon
//   u_frmMain_Lists.cpp            the database, category and event lists and their filters
//   u_frmMain_FieldCommands.cpp    the event commands and the postpone boxes
//   u_frmMain_DBCommands.cpp       the database and category commands
//   u_frmMain_ProjectCommands.cpp  the project: new, open, save, import and export, options
//   u_frmMain_View.cpp             the view commands, the window's layout and its options
#include "u_frmMain.h"
#include "u_frmMain_p.h"

#include "ClockStepWatcher.h"
#include "HeldFiles.h"
#include "Help.h"
#include "MessageBox.h"
#include "SaveLock.h"
#include "TrayIcon.h"
#include "ostrix_config.h"
#include "u_Cathegories.h"
#include "u_DMShared.h"
#include "u_ExceptionDialog.h"
#include "u_Files.h"
#include "u_PeriodLists.h"
#include "u_WebRoutines.h"
#include "u_frmEdit.h"
#include "u_frmFieldDetails.h"
#include "u_frmFileError.h"
#include "u_frmLog.h"
#include "u_frmProgress.h"
#include "ui_frmMain.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionTabWidgetFrame>
#include <QTimer>
#include <vector>

using FrmMainParts::TLockGuard;

TfrmMain *frmMain = nullptr;

namespace {

// The long part of a "short|long" hint; a hint without a bar is all long part.
QString LongHint(const QString &hint) {
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.mid(bar + 1);
}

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
  // No event reaches the window it takes apart while a save waits.
  Platform::SetSaveLockWaitHook({});
  // A layout save still waiting runs now; SaveLayout lets no failure escape.
  if (FOptionsSaver)
    FOptionsSaver->SaveNow();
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

// The list goes out of the window, which would delete it, and a global keeps it reachable, so a
// leak checker sees memory in use. Nothing shows it again; the window's code that still looks at
// it finds it whole.
void TfrmMain::LeaveToExit() {
  if (FFiles)
    FFiles->Fields()->LeaveToExit();
  if (FRowsLeftToExit)
    return;
  static std::vector<QTreeWidget *> *left = new std::vector<QTreeWidget *>;
  left->push_back(FUi->lwFields);
  FUi->lwFields->setParent(nullptr);
  FRowsLeftToExit = true;
}

void TfrmMain::FormCreate() {
  // The plain application title; the refresh puts its counts in front of it.
  FTitle = QStringLiteral(OSTRIX_APP_TITLE);
  setWindowTitle(FTitle);
  Platform::SetApplicationTitle(FTitle);
  FFiles = std::make_unique<TQvFiles>();
  FHeldFiles = std::make_unique<Platform::THeldFiles>([this] { return FFiles->HeldFiles(); });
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
  FOptionsSaver = new TOptionsSaveScheduler([this] { SaveLayout(); }, this);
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
  // While a save waits for another copy's lock, the windows are painted, a closed box goes from
  // the screen and what was posted before is handled; the user's input, the timers and the
  // sockets wait with the save, so nothing starts that the save would have to wait for.
  Platform::SetSaveLockWaitHook([] {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
  });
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
  SetEventDateRange(*FUi->txtFieldRemindLaterAbsoluteDate);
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

void TfrmMain::ConnectCommands(const TCommands &Commands) {
  for (const auto &[action, handler] : Commands)
    connect(action, &QAction::triggered, this, handler);
}

void TfrmMain::ConnectHandlers() {
  ConnectScheduler();
  Platform::InstallHelpKey(this);
  ConnectProjectCommands();
  ConnectDBCommands();
  ConnectViewCommands();
  ConnectFieldCommands();
  ConnectLists();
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
  if (DMShared)
    connect(DMShared, &TDMShared::ImagesChanged, this, [this] {
      ApplyImages();
      FUi->imgInfoBar->setPixmap(DMShared->Image(TDMShared::imgInfo).pixmap(16, 16));
    });
  // Until the options hold a width of the user's, the left panel takes the one its tool bars,
  // now with their images, and the names need.
  FOptions.Placement.MenuPanelWidth = DefaultMenuPanelWidth();
  LoadOptions();
  FUi->cbFilterLeftActive->setChecked(FOptions.optCheckFilterLeftOnStartUp);
  FUi->cbFilterTimeActive->setChecked(FOptions.optCheckFilterTimeActiveOnStartUp);
  TStartUpRequest start;
  const int state = FOptions.optStartUpWindowState;
  if (state == wsMinimized || state == wsMaximized || state == wsNormal)
    start.WindowState = state;
  if (FOptions.optOpenProjectOnStartUp)
    start.ProjectFileName = FOptions.optOpenProjectOnStartUpFileName;
  start = ParseCommandLine(Arguments, start);

  RunUpdateCheckIfDue();
  LoadProject(start.ProjectFileName, true);
  if (FOptions.optCheckFileRegistrationOnStartUp && FOptions.optRegisterProjectFile)
    RenewFileRegistration();
  FStartingUp = false;
  ShowAfterStartUp(start.WindowState);
  UpdateControls();
  // A window hidden in the tray is never shown, and its first refresh is asked for here.
  RequestRefresh();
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
  // project given up after a failed open has no file to write them to. Whatever the last saves
  // do, the program ends: a failure that stopped the close half-way would leave the window
  // hidden and the program running, with nothing on screen to end it.
  if (FFiles && !FFiles->FileName().isEmpty() && FFiles->AnyChanged())
    RunReported([this] { Post(true); });
  FOptionsSaver->SaveNow();
  event->accept();
  QApplication::quit();
}

bool TfrmMain::RunReported(const std::function<void()> &Step) {
  try {
    Step();
    return true;
  } catch (const std::exception &e) {
    // A window on its way out has nobody left to answer a report.
    if (FDestroying)
      LogAdd(QStringLiteral("frmMain"), QStringLiteral("Destroy"), QString::fromUtf8(e.what()));
    else
      ShowUncaughtException(e);
    return false;
  }
}

void TfrmMain::Clear() {
  LockTimers(true);
  FRefreshing = true;
  struct Done {
    bool &flag;
    ~Done() { flag = false; }
  } done{FRefreshing};
  if (!FRowsLeftToExit)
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

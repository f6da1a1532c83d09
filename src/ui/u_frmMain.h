#pragma once
// The main window: the open project's databases, categories and events with their filters,
// the scheduler that keeps the display, the pop-ups, the title and the tray in step with the
// clock, and the project commands. Every change is saved the moment it is made. One class, in
// several files: u_frmMain.cpp lists which part lives where.
#include "u_Field.h"
#include "u_Options.h"

#include <QMainWindow>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class frmMain;
}
namespace Platform {
class THeldFiles;
}
class QAction;
class QComboBox;
class QListWidget;
class QTimer;
class QTreeWidgetItem;
class TQvCathegories;
class TQvFile;
class TQvFiles;
class TTrayIcon;
class TfrmFieldDetailsList;
class TClockStepWatcher;
class Exception;
class TOptionsSaveScheduler;

// What the command line asks for: a project to open and a window state (wsMinimized,
// wsMaximized or wsNormal).
struct TStartUpRequest {
  QString ProjectFileName;
  int WindowState = wsNormal;
};

// Reads "/Open <file>", "/WindowState Minimize|Maximize|Normal" and bare file names. Switches
// and words are compared exactly; a later file name replaces an earlier one; a switch given
// last, without its value, is taken as a file name.
TStartUpRequest ParseCommandLine(const QStringList &Arguments, TStartUpRequest Start);

class TfrmMain : public QMainWindow {
  Q_OBJECT
public:
  // The longest the refresh timer sleeps: a timer counts monotonic time, which stands still
  // while the machine sleeps and ignores clock steps. Jumps of the wall clock are reported at
  // once where the system can; this bound holds where it cannot.
  static constexpr int MaxRefreshInterval = 60000;

  explicit TfrmMain(QWidget *parent = nullptr);
  ~TfrmMain() override;

  // Options, command line (without the program name), window state, update check, project.
  void StartUp(const QStringList &Arguments);
  void Clear();
  // For the end of the process, once the loop has ended (the project and the options are saved
  // then): the events and the rows of the event list are left to the end of the process, instead
  // of it waiting for them to be freed one by one.
  void LeaveToExit();

  // The scheduler and the tray icon.
  void RequestRefresh();
  void ApplicationIdle();
  void Refresh();
  void ProcessExpiredFields(TDateTime Now);
  void LockTimers(bool LockIt);
  int LockCount() const { return FLockCount; }
  void tmrRefreshTimer();
  void tmrCheckFileChangeTimer();
  void trayMainContextPopup(bool &Handled);

  // The three lists and the filter boxes.
  TQvFields *GetFields() const;
  TQvCathegories *GetCathegories() const;
  void RefreshFiles();
  void RefreshCathegories();
  void RefreshFields(TDateTime Now);
  int GetSelectedFieldID() const;
  void txtFilterTextKeyUp(int Key, Qt::KeyboardModifiers Shift);

  // Controls, info bar and status line.
  void UpdateControls();
  void SetInfoBar(const QString &Text);
  void ApplicationHint(const QString &Hint);
  static int GetListBoxSelectedCount(const QListWidget *List);
  int GetListViewSelectedCount() const;

  // Saving and the project commands.
  void Post(bool ChangedOnly);
  void SetDialogsInitialDir(const QString &Dir);
  void actFileNewExecute();
  void actFileOpenExecute();
  void actFileSaveExecute();
  void actFileSaveAsExecute();
  void actFileExitExecute();
  void actToolsOptionsExecute();

  // The import/export wizard, run with the timers locked.
  void actFileImportExportExecute();

  // Event commands.
  void actFileRefreshExecute();
  void actFieldAddExecute();
  void actFieldEditExecute();
  void actFieldDuplicateExecute();
  void actFieldDeleteExecute();
  void actFieldDoneExecute();
  void lwFieldsDblClick();
  void lwFieldsKeyUp(int Key, Qt::KeyboardModifiers Shift);

  // Database and category commands.
  void actDBCreateExecute();
  void actDBAddExecute();
  void actDBSaveExecute();
  void actDBSaveAsExecute();
  void actDBDeleteExecute();
  void actDBDeleteAllExecute();
  void actDBSelectAllExecute();
  void actDBUnselectAllExecute();
  void actCathegoriesSelectAllExecute();
  void actCathegoriesUnselectAllExecute();

  // View commands, the layout and the options.
  bool LoadOptions();
  // Writes the options file; a failure is reported, never raised. False when it failed.
  bool SaveOptions(bool FromDialog);
  void actViewDBExecute();
  void actViewCathegoryExecute();
  void actViewFilterPanelExecute();
  void actViewFieldDetailsExecute();
  void actViewShowMainWindowExecute();
  void actViewHideMainWindowExecute();
  void FormResize();
  void pnlDetailResize();
  void pnlMenuResize();

  TQvFiles *Files() const { return FFiles.get(); }
  TMainOptions &Options() { return FOptions; }
  const TMainOptions &Options() const { return FOptions; }
  TfrmFieldDetailsList *FieldDetailsList() const { return FfrmFieldDetailsList.get(); }
  TTrayIcon *Tray() const { return trayMain; }
  QTimer *RefreshTimer() const { return tmrRefresh; }
  QTimer *CheckFileChangeTimer() const { return tmrCheckFileChange; }
  Ui::frmMain *ui() const { return FUi.get(); }
  QString BaseTitle() const { return FTitle; }
  QString DialogsInitialDir() const { return FDialogsInitialDir; }

signals:
  // At least one event fell due since the previous refresh: the reminder sound plays once.
  void FieldsFellDue();

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  using TCommands = QList<QPair<QAction *, void (TfrmMain::*)()>>;

  // The window (u_frmMain.cpp): creation, wiring, start-up.
  void FormCreate();
  void SetUpWidgets();
  int DefaultMenuPanelWidth() const;
  void ConnectHandlers();
  void ConnectCommands(const TCommands &Commands);
  void InstallSharedActions();
  void ApplyImages();
  void ApplyWindowState(int State);
  void RunUpdateCheckIfDue();
  void ShowAfterStartUp(int WindowState);
  // Runs a step whose failure must not stop what follows it: the error goes to the error
  // report, or only to the log once the window is being destroyed. False when it failed.
  bool RunReported(const std::function<void()> &Step);

  // The scheduler (u_frmMain_Scheduler.cpp).
  void SetUpTray();
  void ConnectScheduler();
  void ArmRefreshTimer(TDateTime T0, const TQvFields::TDueState &State);
  bool SleepOnUntilDue();
  void RefreshUnlessLocked();
  void RefreshStep(const QString &Location, const std::function<void()> &Step);
  void ReportRefreshFailure(const QString &Location, int FieldID, const std::exception &E);
  void UpdateTitleAndTray(const TQvFields::TDueState &State);
  void ExceptionDialogLock();
  void ExceptionDialogUnlock();

  // The lists (u_frmMain_Lists.cpp).
  void ConnectLists();
  void RefreshCheckList(QListWidget *List, QComboBox *Twin, bool HasSource,
                        const QList<QPair<QString, QString>> &Items, bool CheckAdded);
  // The filter boxes as a refresh reads them once: the left filter's keys with their ticks, the
  // due-only switch and the upper-case text (empty when the text filter is off).
  struct TFieldFilter {
    bool Left = false;
    QList<QPair<QString, bool>> Cathegories;
    QList<QPair<QString, bool>> Files;
    bool DueOnly = false;
    QString Text;
    bool operator==(const TFieldFilter &) const = default;
  };
  TFieldFilter CurrentFieldFilter() const;
  std::vector<char> PassingFields(const TQvFields &Fields, const TFieldFilter &Filter,
                                  TDateTime Now, bool &FellDue);
  static bool FieldPassesFilters(const TQvField &Field, const TFieldFilter &Filter, bool Due);
  QList<int> SelectedFieldIDs() const;
  void SelectRows(const QList<QTreeWidgetItem *> &Rows);
  void lwFieldsChange(QTreeWidgetItem *Item);

  // The event commands (u_frmMain_FieldCommands.cpp).
  void ConnectFieldCommands();
  void ShowFieldEditor(TQvFiles *AFiles, int FieldID, bool AsNew);
  void EditSelectedField(bool AsNew);
  void ExecuteListAction(QAction *Action);
  void PresetRemindLaterAbsolute();
  void cmdFieldRemindLaterAbsoluteClick();
  void cmdFieldRemindLaterRelativeClick();

  // The database and category commands (u_frmMain_DBCommands.cpp).
  void ConnectDBCommands();
  bool AddDatabase(const QString &TypedName, bool ReadOnly, bool Load);
  bool CreateDatabaseFile(TQvFile *File);

  // The project commands (u_frmMain_ProjectCommands.cpp).
  void ConnectProjectCommands();
  void LoadProject(QString FileName, bool StartUp);
  // Shows the file error dialog; FileName becomes the file the user picks next, or empty.
  void HandleLoadError(Exception &E, QString &FileName, bool StartUp);
  bool HandlePostError(const Exception &E, const QString &FileName);
  // Before a command replaces the project in memory: saves what a failed save left unsaved and,
  // when that fails again, asks whether it may be dropped. False leaves the project as it is.
  bool SaveOrDropChanges();
  void RenewFileRegistration();

  // The view commands and the layout (u_frmMain_View.cpp).
  void ConnectViewCommands();
  void ViewPanelExecute();
  void ApplyOptions();
  void ApplyPlacement();
  void StorePlacement();
  void WriteOptions();
  void SaveLayout();

  std::unique_ptr<Ui::frmMain> FUi;
  std::unique_ptr<TQvFiles> FFiles;
  // The open project's files, which no write but its own saves may reach.
  std::unique_ptr<Platform::THeldFiles> FHeldFiles;
  std::unique_ptr<TfrmFieldDetailsList> FfrmFieldDetailsList;
  TMainOptions FOptions;
  bool FRefreshing = false;
  bool FRefreshRequired = false;
  // A save runs; one asked for meanwhile follows it, with all files when any asker wanted them.
  bool FPosting = false;
  std::optional<bool> FPostFollowing;
  // The refresh timer ticked while the lock count was up; unlocking makes the tick up.
  bool FRefreshTickDropped = false;
  // The moment the refresh timer was last armed for; 0 while it is off.
  TDateTime FRefreshDue = 0;
  bool FDestroying = false;
  // The rows of the event list were left to the end of the process, with the list itself.
  bool FRowsLeftToExit = false;
  // An event was selected at the previous update: the postpone presets are set only when a
  // selection begins, so the user's values stay while one event follows another.
  bool FFieldSelected = false;
  // The event selected at the previous update: the moment to postpone to starts from now
  // whenever another one becomes selected.
  int FSelectedFieldID = -1;
  // StartUp runs: the window and the tray icon are not offered yet, and refreshes wait.
  bool FStartingUp = false;
  QString FTitle;
  int FLockCount = 0;
  QString FDialogsInitialDir;
  // What the last refresh of the event list found: at which change count of the events and at
  // which moment, the earliest remind time after that moment, the filter and the events it let
  // through. While the events stay as they were and no remind time passes, the due marks stand,
  // and a filter that asks for more than the last one looks only at the events that passed it.
  struct TFieldListMemo {
    std::uint64_t Changes = 0;
    TDateTime At = 0;
    TDateTime NextRemind = 0;
    TFieldFilter Filter;
    std::vector<char> Passes;
  };
  std::optional<TFieldListMemo> FFieldListMemo;
  // The events and steps whose refresh failure the user has been told of.
  QSet<QString> FRefreshFailuresReported;
  TTrayIcon *trayMain = nullptr;
  QTimer *tmrRefresh = nullptr;
  QTimer *tmrCheckFileChange = nullptr;
  QTimer *FIdleTimer = nullptr;
  TClockStepWatcher *FClockWatcher = nullptr;
  TOptionsSaveScheduler *FOptionsSaver = nullptr;
  // The last options save failed, and the user has been told.
  bool FOptionsSaveFailed = false;
  // The database save dialog offers the read-only box once the create command has shown it.
  bool FFilesSaveShowsReadOnly = false;
};

// The main window of the run, or none.
extern TfrmMain *frmMain;

#pragma once
// The program's report window for errors that no code caught. It shows the message, lets the
// user continue or end the program, shows on request a detailed report (application, error,
// stack list, system, display, loaded modules, the focused control's chain), copies it to the
// clipboard, hands it to the mail client addressed to support, and appends every report to an
// error log in the user's documents folder. Its texts are English, like the report it writes.
//
// While a report is on screen the main window keeps its timers still through the two hooks it
// installs.
#include "u_DateTime.h"

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

namespace Ui {
class ExceptionDialog;
}

using TExceptionDialogHook = std::function<void()>;

// Called when the report window is shown and when it is hidden; empty until the main window
// sets them, so a report shown before that locks nothing.
extern TExceptionDialogHook ExceptionDialogShowHook;
extern TExceptionDialogHook ExceptionDialogHideHook;

// What the report tells of one error.
struct TExceptionInfo {
  QString Message;
  QString ClassName;
  // The stack list, one line per frame, innermost first; empty when none was taken.
  QStringList StackList;
  TDateTime StackTime = 0;
  quintptr Address = 0;
};

// The message, the class name and the stack list of an error. The program's own errors carry
// the stack of their raise. C++ gives none for an error of a library, so for such one the
// stack is taken here, at the handler that caught it: call this inside the catch block, where
// the frames still lead back to the failing event.
TExceptionInfo ExceptionInfoOf(const std::exception &E);

// The error log: entries appended as UTF-16 little-endian lines ending in CR LF. The file is
// opened for one entry and closed after it; a file that cannot be opened skips the entry.
class TSimpleExceptionLog {
public:
  // An empty name means DefaultLogFileName().
  explicit TSimpleExceptionLog(const QString &ALogFileName = QString());
  ~TSimpleExceptionLog();
  TSimpleExceptionLog(const TSimpleExceptionLog &) = delete;
  TSimpleExceptionLog &operator=(const TSimpleExceptionLog &) = delete;

  // "<documents folder>/<program file name>.Error.log"; empty when the desktop names no
  // documents folder.
  static QString DefaultLogFileName();

  void OpenLog();
  void CloseLog();
  // Each line of the text, trailing blanks and control characters removed, after AIndent
  // blanks; nothing while the file is closed.
  void Write(const QString &AText, int AIndent = 0);
  void Write(const QStringList &AStrings, int AIndent = 0);
  // Opens the file and writes the block that starts an entry; 0 means 100 characters wide,
  // anything else below 21 means 20.
  void WriteStamp(int ASeparatorLen = 0);

  const QString &LogFileName() const { return FLogFileName; }
  bool LogOpen() const { return FLogFile.isOpen(); }

private:
  void WriteLine(const QString &ALine);

  QFile FLogFile;
  QString FLogFileName;
  bool FLogWasEmpty = false;
};

class TExceptionDialog : public QDialog {
  Q_OBJECT
public:
  // The sections of the detailed report, as bits of CreateReport's argument.
  enum TReportSection : int {
    rsStackList = 1,
    rsSystem = 2,
    rsModules = 4,
    rsActiveControls = 8,
    rsAll = 15,
  };

  explicit TExceptionDialog(QWidget *AParent = nullptr);
  ~TExceptionDialog() override;

  // Shows the report of an error. A second error while a report is shown goes to a plain error
  // box, so there is never more than one report window.
  static void ExceptionHandler(const TExceptionInfo &E);
  // Builds one report window, shows it modally and frees it. When the user ended the program
  // with "Terminate", the process ends here, once the report is in the log and the window is
  // gone.
  static void ShowException(const TExceptionInfo &E);

  bool DetailsVisible() const { return FDetailsVisible; }
  void SetDetailsVisible(bool V);
  // The request for the user's description, then the report: the clipboard copy, the mail body
  // and the log entry are this text.
  QString ReportAsText() const;
  const QStringList &ReportLines() const { return FReportLines; }
  TSimpleExceptionLog *SimpleLog() const { return FSimpleLog.get(); }

  void CopyReportToClipboard();
  void CreateReport(int ASections);
  void SaveToLogFile();

  int ReportLineWidth() const { return 100; }
  QChar ReportBlockSeparatorChar() const { return QLatin1Char('-'); }

protected:
  void showEvent(QShowEvent *AEvent) override;
  void hideEvent(QHideEvent *AEvent) override;
  void changeEvent(QEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;
  void moveEvent(QMoveEvent *AEvent) override;
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  void FormCreate();
  void ConnectHandlers();
  void SetMessage(const QString &AMessage);
  void AddHeader(const TExceptionInfo &E);
  void AddLines(const QString &AText);
  void AddBlockSeparator();
  void AddStackList();
  void AddSystem();
  void AddModules();
  void AddActiveControls();
  void BuildDetails();
  void DoShowHook();
  void DoHideHook();
  void FitToScreenBottom(int AHeight);
  void FitToScreenBottom();
  void FitCollapsedHeight();
  int ReportRoom() const;

  void DetailsBtnClick();
  void cmdCopyToClipboardClick();
  void cmdSendEmailClick();
  void cmdTerminateClick();
  void lblHelpLinkClick(int LinkNumber, const QString &LinkText, const QString &LinkParam);

  std::unique_ptr<Ui::ExceptionDialog> ui;
  bool FDetailsVisible = false;
  QPointer<QWidget> FLastActiveControl;
  int FNonDetailsHeight = 0;
  int FFullHeight = 0;
  // The height asked for while the expanded window is fitted to the screen; 0 once it fits.
  int FFitHeight = 0;
  std::unique_ptr<TSimpleExceptionLog> FSimpleLog;
  QString FMessage;
  QStringList FStackList;
  TDateTime FStackTime = 0;
  QStringList FReportLines;
  bool FShowHookCalled = false;
  bool FDetailsBuilt = false;
  bool FTerminate = false;
};

// The window of the report being shown, or none.
extern TExceptionDialog *ExceptionDialog;

// Makes the report window the place where uncaught errors go. Until then (tests, a run without
// windows) they go to the plain error box, between the same two hooks, so nothing waits for a
// window that nobody answers. The program installs it with its real message boxes.
void InstallExceptionDialog(bool AInstall = true);

// The entry point of the handlers that caught an error nothing else handled: call it inside
// the catch block (the stack list is taken there).
void ShowUncaughtException(const std::exception &E);

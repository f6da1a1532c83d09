#include "ProgramBlock.h"

#include "MessageBox.h"
#include "QtMessageBox.h"
#include "XdgFolders.h"
#include "ostrix_config.h"
#include "u_Application.h"
#include "u_DMShared.h"
#include "u_ExceptionDialog.h"
#include "u_Files.h"
#include "u_Parallel.h"
#include "u_QvFileLib.h"
#include "u_frmLog.h"
#include "u_frmMain.h"

#include <QStringList>
#include <exception>

int RunProgram(int argc, char *argv[], const std::function<void(TfrmMain &)> &Started) {
  Platform::IgnoreRelativeXdgFolders();
  Parallel::GrowHeapsInLargeSteps();
  Parallel::StartHelpers();
  TOstrixApplication application(argc, argv);
  InitAppInfo();
  QApplication::setApplicationName(App.FileName);
  // The title goes to the message boxes, not to Qt: Qt would append it to every window's
  // caption, and a pop-up's caption is its event's text alone.
  Platform::SetApplicationTitle(QStringLiteral(OSTRIX_APP_TITLE));
  QApplication::setApplicationVersion(App.Version);
  QApplication::setQuitOnLastWindowClosed(false);
  Platform::InstallQtMessageBoxes();
  InstallExceptionDialog();

  // The main window first, then the shared module, then the log window: the window's creation
  // needs neither of the other two.
  TfrmMain mainWindow;
  TDMShared dmShared;
  dmShared.OnLockTimers = [&mainWindow](bool LockIt) { mainWindow.LockTimers(LockIt); };
  TfrmLog log;
  log.setWindowTitle(QStringLiteral("Log"));
  try {
    mainWindow.StartUp(QApplication::arguments().mid(1));
  } catch (const std::exception &e) {
    ShowUncaughtException(e);
    return 1;
  }
  if (Started)
    Started(mainWindow);
  const int result = QApplication::exec();
  // The loop ends only once the main window has closed, which saves the project and the options;
  // freeing each event and its row now would change nothing on disk and only keep the user
  // waiting.
  mainWindow.LeaveToExit();
  return result;
}

// The program block: sets the program's units up in their order, then runs the message loop.
#include "QtMessageBox.h"
#include "u_DMShared.h"
#include "u_QvFileLib.h"
#include "u_frmLog.h"

#include <QApplication>
#include <QIcon>

namespace {
const char *const AppTitle = "Quorvan Kolibrant";
}

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  InitAppInfo();
  QApplication::setApplicationName(App.FileName);
  QApplication::setApplicationDisplayName(QString::fromUtf8(AppTitle));
  QApplication::setApplicationVersion(App.Version);
  Platform::InstallQtMessageBoxes();

  // The shared module comes before the log window; the main window will be made before both.
  TDMShared dmShared;
  TfrmLog log;
  log.setWindowTitle(QStringLiteral("Log"));
  log.show();
  return QApplication::exec();
}

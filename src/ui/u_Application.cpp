#include "u_Application.h"

#include "AppIcon.h"
#include "ToolkitTranslation.h"
#include "u_ExceptionDialog.h"

#include <stdexcept>

TOstrixApplication::TOstrixApplication(int &argc, char **argv) : QApplication(argc, argv) {
  setWindowIcon(Platform::ApplicationIcon());
  // Without the translation installed the program runs with Qt's English texts.
  Platform::InstallToolkitTranslation();
}

bool TOstrixApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception &e) {
    ShowUncaughtException(e);
  } catch (...) {
    ShowUncaughtException(std::runtime_error("Unknown error"));
  }
  return false;
}

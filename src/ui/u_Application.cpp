#include "u_Application.h"

#include "AppIcon.h"
#include "DesktopKeys.h"
#include "HeldFiles.h"
#include "MessageBox.h"
#include "ToolkitTranslation.h"
#include "WindowPlacement.h"
#include "u_ExceptionDialog.h"

#include <QPointer>
#include <QWidget>
#include <stdexcept>

namespace {

// Every window the program opens lands wholly on the screen; menus and tips place themselves.
void KeepShownWindowOnScreen(QObject *receiver, const QEvent *event) {
  if (event->spontaneous() || !receiver->isWidgetType())
    return;
  auto *window = static_cast<QWidget *>(receiver);
  const Qt::WindowType type = window->windowType();
  if (!window->isWindow() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop ||
      (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
    return;
  Platform::KeepOnScreen(window);
}

} // namespace

TOstrixApplication::TOstrixApplication(int &argc, char **argv) : QApplication(argc, argv) {
  setWindowIcon(Platform::ApplicationIcon());
  // Without the translation installed the program runs with Qt's English texts.
  Platform::InstallToolkitTranslation();
  Platform::InstallDesktopKeys();
}

bool TOstrixApplication::notify(QObject *receiver, QEvent *event) {
  try {
    if (event->type() != QEvent::Show)
      return QApplication::notify(receiver, event);
    const QPointer<QObject> shown(receiver);
    const bool handled = QApplication::notify(receiver, event);
    if (shown)
      KeepShownWindowOnScreen(shown, event);
    return handled;
  } catch (const EHeldFileError &e) {
    // A command that did not ask first: the write refused the user's file, which is no fault of
    // the program but the user's choice of name, told as the commands tell it.
    Platform::ShowError(e.Message());
  } catch (const std::exception &e) {
    ShowUncaughtException(e);
  } catch (...) {
    ShowUncaughtException(std::runtime_error("Unknown error"));
  }
  return false;
}

#include "TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QWidget>

namespace {
std::function<bool()> &TrayProbe() {
  static std::function<bool()> probe;
  return probe;
}
} // namespace

TTrayIcon::TTrayIcon(QWidget *mainWindow) : QObject(mainWindow), FMainWindow(mainWindow) {
  connect(&FTray, &QSystemTrayIcon::activated, this, &TTrayIcon::ActivatedHandler);
}

bool TTrayIcon::TrayAvailable() {
  return TrayProbe() ? TrayProbe()() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetTrayProbe(std::function<bool()> probe) {
  TrayProbe() = std::move(probe);
}

void TTrayIcon::SetIcons(const QList<QIcon> &icons) {
  FIcons = icons;
  UpdateIcon();
}

void TTrayIcon::SetIconIndex(int index) {
  if (FIconIndex == index)
    return;
  FIconIndex = index;
  UpdateIcon();
}

void TTrayIcon::UpdateIcon() {
  if (FIconIndex >= 0 && FIconIndex < FIcons.size())
    FTray.setIcon(FIcons.at(FIconIndex));
}

void TTrayIcon::SetHint(const QString &hint) {
  if (FHint == hint)
    return;
  FHint = hint;
  FTray.setToolTip(hint);
}

// The icon is asked for even while no tray exists: Qt docks it into a notification area that
// appears later, as a panel started after the program at login does.
void TTrayIcon::SetActive(bool active) {
  FActive = active;
  FTray.setVisible(active);
}

bool TTrayIcon::CanHide() const {
  return FActive && FTray.isVisible() && TrayAvailable();
}

void TTrayIcon::SetApplicationVisible(bool visible) {
  if (visible)
    ShowApplication();
  else
    HideApplication();
}

void TTrayIcon::HideApplication() {
  if (!CanHide()) {
    FMainWindow->showMinimized();
    return;
  }
  FApplicationVisible = false;
  FHiddenState = FMainWindow->windowState() & ~Qt::WindowMinimized;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isWindow() && w->isVisible() && w->windowType() != Qt::Popup &&
        (w == FMainWindow || w->parentWidget() == FMainWindow))
      w->hide();
}

// The window comes back as it left, maximised or not: a window manager may forget the state of
// a window while it is hidden, and leaving the minimised state keeps the others.
void TTrayIcon::ShowApplication() {
  const Qt::WindowStates state = FApplicationVisible ? FMainWindow->windowState() : FHiddenState;
  FApplicationVisible = true;
  FMainWindow->setWindowState(state & ~Qt::WindowMinimized);
  FMainWindow->show();
  FMainWindow->raise();
  // The windows it owns (the reminders) stay in front of it, also those that opened while it
  // was hidden.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->parentWidget() == FMainWindow && w->windowType() != Qt::Popup)
      w->raise();
  FMainWindow->activateWindow();
  emit Restored();
}

// An icon that is not offered takes no clicks, whatever a desktop still reports for it.
void TTrayIcon::ActivatedHandler(QSystemTrayIcon::ActivationReason reason) {
  if (!FActive)
    return;
  switch (reason) {
  case QSystemTrayIcon::Context: {
    const bool handled = OnContextPopup ? OnContextPopup() : Tag != 0;
    if (!handled && FPopupMenu)
      FPopupMenu->popup(QCursor::pos());
    break;
  }
  case QSystemTrayIcon::Trigger:
    FClickRestored = !FApplicationVisible || FMainWindow->isMinimized();
    FClickTime.start();
    if (FClickRestored)
      ShowApplication();
    break;
  case QSystemTrayIcon::DoubleClick:
    DoubleClick();
    break;
  default:
    break;
  }
}

// The double click's own first click may already have shown the program: the double click
// then acts on the program as it was before that click, so a hidden program ends up shown
// rather than hidden again.
void TTrayIcon::DoubleClick() {
  const bool restoredByClick = FClickRestored && FClickTime.isValid() &&
                               FClickTime.elapsed() <= QApplication::doubleClickInterval();
  FClickRestored = false;
  if (restoredByClick || !FApplicationVisible || FMainWindow->isMinimized())
    ShowApplication();
  else if (FAutoHide)
    HideApplication();
}

void TTrayIcon::SetPopupMenu(QMenu *menu) {
  FPopupMenu = menu;
}

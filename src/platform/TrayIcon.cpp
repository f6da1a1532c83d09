#include "TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QWidget>

TTrayIcon::TTrayIcon(QWidget *mainWindow) : QObject(mainWindow), FMainWindow(mainWindow) {
  connect(&FTray, &QSystemTrayIcon::activated, this, &TTrayIcon::ActivatedHandler);
}

bool TTrayIcon::TrayAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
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

void TTrayIcon::SetActive(bool active) {
  FActive = active;
  FTray.setVisible(active && TrayAvailable());
}

void TTrayIcon::SetApplicationVisible(bool visible) {
  if (visible)
    ShowApplication();
  else
    HideApplication();
}

void TTrayIcon::HideApplication() {
  if (!FActive || !TrayAvailable()) {
    FMainWindow->showMinimized();
    return;
  }
  FApplicationVisible = false;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isWindow() && w->isVisible() && w->windowType() != Qt::Popup &&
        (w == FMainWindow || w->parentWidget() == FMainWindow))
      w->hide();
}

void TTrayIcon::ShowApplication() {
  FApplicationVisible = true;
  if (FMainWindow->isMinimized())
    FMainWindow->showNormal();
  else
    FMainWindow->show();
  FMainWindow->raise();
  FMainWindow->activateWindow();
  emit Restored();
}

void TTrayIcon::ActivatedHandler(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
  case QSystemTrayIcon::Context: {
    const bool handled = OnContextPopup ? OnContextPopup() : Tag != 0;
    if (!handled && FPopupMenu)
      FPopupMenu->popup(QCursor::pos());
    break;
  }
  case QSystemTrayIcon::Trigger:
    if (!FApplicationVisible || FMainWindow->isMinimized())
      ShowApplication();
    break;
  case QSystemTrayIcon::DoubleClick:
    if (!FApplicationVisible || FMainWindow->isMinimized())
      ShowApplication();
    else if (FAutoHide)
      HideApplication();
    break;
  default:
    break;
  }
}

void TTrayIcon::SetPopupMenu(QMenu *menu) {
  FPopupMenu = menu;
}

#pragma once
// The notification-area icon of the program: two images (nothing due, something due), a hint,
// a context menu guarded by the main window's lock count, and the power to hide the whole
// program into the tray and bring it back.
//
// When the desktop offers no tray, or the icon is not shown in it, hiding the program into it
// would lose the program: then the main window is minimised instead, so it can always be found.
// A tray that appears later (a panel started after the program) receives the icon as soon as
// it is there.
#include <QElapsedTimer>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>

class QWidget;

class TTrayIcon : public QObject {
  Q_OBJECT
public:
  explicit TTrayIcon(QWidget *mainWindow);

  // The icons by index; IconIndex picks the one shown.
  void SetIcons(const QList<QIcon> &icons);
  int IconIndex() const { return FIconIndex; }
  void SetIconIndex(int index);
  QString Hint() const { return FHint; }
  void SetHint(const QString &hint);
  // Whether the icon is offered to the tray at all.
  bool Active() const { return FActive; }
  void SetActive(bool active);
  void SetPopupMenu(QMenu *menu);

  // Hide the program when its window is minimised; a double click hides a shown program.
  bool AutoHide() const { return FAutoHide; }
  void SetAutoHide(bool value) { FAutoHide = value; }

  // The lock count of the main window: the menu does not open while it is above 0.
  int Tag = 0;
  // Asked before the menu opens; true keeps it closed. By default the lock count decides.
  std::function<bool()> OnContextPopup;

  bool ApplicationVisible() const { return FApplicationVisible; }
  void SetApplicationVisible(bool visible);
  // Hides the main window and the windows that belong to it. Without an icon in a tray the
  // main window is minimised instead.
  void HideApplication();
  void ShowApplication();
  // Whether the program can hide into the tray now: the icon is offered and a tray shows it.
  bool CanHide() const;

  // The icon's clicks as the desktop reports them.
  void ActivatedHandler(QSystemTrayIcon::ActivationReason reason);

  // Whether the desktop has a notification area to hide into.
  static bool TrayAvailable();
  // Replaces the question put to the desktop (none: ask the desktop); for tests.
  static void SetTrayProbe(std::function<bool()> probe);

signals:
  void Restored();

private:
  void UpdateIcon();
  void DoubleClick();

  QWidget *FMainWindow;
  QSystemTrayIcon FTray;
  QList<QIcon> FIcons;
  int FIconIndex = 0;
  QString FHint;
  bool FActive = false;
  bool FAutoHide = false;
  bool FApplicationVisible = true;
  // The main window's state when it was hidden into the tray, given back when it returns.
  Qt::WindowStates FHiddenState = Qt::WindowNoState;
  QPointer<QMenu> FPopupMenu;
  // A double click reaches us as a click followed by the double click: whether that click
  // brought the program back, and when.
  bool FClickRestored = false;
  QElapsedTimer FClickTime;
};

#pragma once
// What the main window's implementation files share and nobody else needs: the lock guard that
// every command holds while it shows a dialog, and the small helpers more than one part uses.
#include "u_frmMain.h"

#include <QEvent>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <functional>

namespace FrmMainParts {

// A file's folder with its closing slash, as the file dialogs start in it.
inline QString FolderOf(const QString &fileName) {
  return QFileInfo(fileName).absolutePath() + QLatin1Char('/');
}

// Raises the main window's lock count for the lifetime of the guard.
class TLockGuard {
public:
  explicit TLockGuard(TfrmMain *window) : FWindow(window) { FWindow->LockTimers(true); }
  ~TLockGuard() { FWindow->LockTimers(false); }
  TLockGuard(const TLockGuard &) = delete;
  TLockGuard &operator=(const TLockGuard &) = delete;

private:
  TfrmMain *FWindow;
};

// Passes one kind of event of one object to a handler and leaves the event to the object.
class TEventHook : public QObject {
public:
  TEventHook(QObject *target, QEvent::Type type, std::function<void(QEvent *)> handler)
      : QObject(target), FType(type), FHandler(std::move(handler)) {
    target->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    Q_UNUSED(watched);
    if (event->type() == FType)
      FHandler(event);
    return false;
  }

private:
  QEvent::Type FType;
  std::function<void(QEvent *)> FHandler;
};

inline void InstallEventHook(QObject *target, QEvent::Type type,
                             std::function<void(QEvent *)> handler) {
  new TEventHook(target, type, std::move(handler));
}

} // namespace FrmMainParts

#include "WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace Platform {

namespace {

QScreen *ScreenOf(const QWidget *AWindow, const QRect &AFrame) {
  if (QScreen *screen = QGuiApplication::screenAt(AFrame.center()))
    return screen;
  return AWindow->screen() ? AWindow->screen() : QGuiApplication::primaryScreen();
}

// Only a window that the window manager frames can stand in for another: the tray icon, which
// the panel embeds, reports the panel around it as its frame.
bool FramedByWindowManager(const QWidget *AWindow) {
  const Qt::WindowType type = AWindow->windowType();
  return (type == Qt::Window || type == Qt::Dialog) &&
         !(AWindow->windowFlags() & (Qt::FramelessWindowHint | Qt::BypassWindowManagerHint));
}

} // namespace

QMargins FrameMargins(const QWidget *AWindow) {
  if (AWindow->windowHandle() && !AWindow->windowHandle()->frameMargins().isNull())
    return AWindow->windowHandle()->frameMargins();
  for (const QWidget *other : QApplication::topLevelWidgets())
    if (other != AWindow && other->isVisible() && FramedByWindowManager(other) &&
        other->windowHandle() && !other->windowHandle()->frameMargins().isNull())
      return other->windowHandle()->frameMargins();
  return {};
}

void KeepOnScreen(QWidget *AWindow) {
  const QMargins frame = FrameMargins(AWindow);
  QRect outer(AWindow->pos(), AWindow->size().grownBy(frame));
  const QScreen *screen = ScreenOf(AWindow, outer);
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  const QSize client =
      AWindow->size().boundedTo(area.size().shrunkBy(frame)).expandedTo(AWindow->minimumSize());
  if (client != AWindow->size())
    AWindow->resize(client);
  if (!AWindow->testAttribute(Qt::WA_Moved))
    return;
  outer.setSize(client.grownBy(frame));
  // The far edges first, so that a window larger than the area keeps its title bar in reach.
  if (outer.right() > area.right())
    outer.moveRight(area.right());
  if (outer.bottom() > area.bottom())
    outer.moveBottom(area.bottom());
  if (outer.left() < area.left())
    outer.moveLeft(area.left());
  if (outer.top() < area.top())
    outer.moveTop(area.top());
  if (outer.topLeft() != AWindow->pos())
    AWindow->move(outer.topLeft());
}

void CentreOver(QWidget *AWindow, const QWidget *AOwner) {
  const QMargins frame = FrameMargins(AWindow);
  QRect outer(QPoint(), AWindow->size().grownBy(frame));
  outer.moveCenter(AOwner->frameGeometry().center());
  AWindow->move(outer.topLeft());
  KeepOnScreen(AWindow);
}

} // namespace Platform

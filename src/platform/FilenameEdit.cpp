#include "FilenameEdit.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>

TFilenameEdit::TFilenameEdit(QWidget *parent) : QLineEdit(parent) {
  FButton = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
  connect(FButton, &QAction::triggered, this, &TFilenameEdit::ButtonClick);
  const QList<QToolButton *> buttons = findChildren<QToolButton *>();
  for (QToolButton *button : buttons)
    if (button->defaultAction() == FButton)
      FButtonWidget = button;
  if (FButtonWidget) {
    // Tab reaches it, a click leaves the focus in the box.
    FButtonWidget->setFocusPolicy(Qt::TabFocus);
    FButtonWidget->installEventFilter(this);
  }
}

void TFilenameEdit::ButtonClick() {
  Platform::TFileDialogRequest request = FRequest;
  const QString current = text();
  if (!current.isEmpty()) {
    const QFileInfo info(current);
    request.InitialDir = info.absolutePath();
    request.FileName = info.fileName();
  }
  const std::optional<Platform::TFileDialogResult> choice = Platform::ExecuteFileDialog(request);
  if (!choice)
    return;
  setText(choice->FileName);
  setFocus();
}

void TFilenameEdit::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Down && e->modifiers() == Qt::AltModifier && FButton->isVisible() &&
      FButton->isEnabled()) {
    ButtonClick();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

// The window's tab order is laid down after the box is made, and puts the controls that follow
// the box right after it; the button goes back between them once the window is complete.
void TFilenameEdit::showEvent(QShowEvent *e) {
  QLineEdit::showEvent(e);
  if (FButtonWidget && !e->spontaneous())
    setTabOrder(this, FButtonWidget);
}

// The button draws only its icon; focused, it gets the style's focus frame as well, so the user
// sees where Enter and Space go.
bool TFilenameEdit::eventFilter(QObject *watched, QEvent *event) {
  if (watched != FButtonWidget || event->type() != QEvent::Paint || FPaintingButton ||
      !FButtonWidget->hasFocus())
    return QLineEdit::eventFilter(watched, event);
  FPaintingButton = true;
  QCoreApplication::sendEvent(FButtonWidget, event);
  FPaintingButton = false;
  QPainter painter(FButtonWidget);
  QStyleOptionFocusRect option;
  option.initFrom(FButtonWidget);
  option.backgroundColor = palette().color(QPalette::Base);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, FButtonWidget);
  return true;
}

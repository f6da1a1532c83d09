#include "DesktopKeys.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

namespace {

bool IsEnter(const QKeyEvent *AKey) {
  return (AKey->key() == Qt::Key_Return || AKey->key() == Qt::Key_Enter) &&
         (AKey->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool OpensCalendar(const QKeyEvent *AKey) {
  return (AKey->key() == Qt::Key_Down && AKey->modifiers() == Qt::AltModifier) ||
         (AKey->key() == Qt::Key_F4 && AKey->modifiers() == Qt::NoModifier);
}

// Enter presses the focused button, as Space does. A push button of a dialog does so itself; any
// other button, a tool button included, would leave the key to its window, which then presses
// its default button instead, or nothing.
bool PressFocusedButton(QObject *AReceiver, const QKeyEvent *AKey) {
  auto *push = qobject_cast<QPushButton *>(AReceiver);
  auto *button =
      push ? static_cast<QAbstractButton *>(push) : qobject_cast<QToolButton *>(AReceiver);
  if (!button || (push && push->autoDefault()) || !IsEnter(AKey))
    return false;
  button->click();
  return true;
}

// Qt's date box opens its calendar only from a click on its arrow; the click is made for it, so
// that the calendar opens in its place, on the box's own date, exactly as from the mouse.
bool OpenCalendar(QObject *AReceiver, const QKeyEvent *AKey) {
  auto *box = qobject_cast<QDateTimeEdit *>(AReceiver);
  if (!box || !OpensCalendar(AKey) || !box->calendarPopup() || box->isReadOnly() ||
      !(box->displayedSections() & QDateTimeEdit::DateSections_Mask))
    return false;
  QStyleOptionComboBox option;
  option.initFrom(box);
  option.editable = true;
  option.subControls = QStyle::SC_All;
  const QPoint arrow =
      box->style()
          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box)
          .center();
  QMouseEvent press(QEvent::MouseButtonPress, arrow, box->mapToGlobal(arrow), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(box, &press);
  return true;
}

// The button a window presses on Enter when no button has the focus, if the user can see it.
QPushButton *ShownDefaultButton(const QWidget *AWindow) {
  const QList<QPushButton *> buttons = AWindow->findChildren<QPushButton *>();
  for (QPushButton *button : buttons)
    if (button->isDefault() && button->isVisibleTo(AWindow) && button->isEnabled())
      return button;
  return nullptr;
}

// A focused button that is hidden (a wizard's "Next" replaced by its "Finish") would pass the
// focus on in tab order, to whatever button comes next, and Enter would then press a button the
// user never picked. The focus goes to the window's default button instead: the one drawn as
// what Enter does. Hiding the whole window hides its buttons too, but leaves them shown within
// it: that moves no focus.
void HandFocusToDefault(QObject *AHidden) {
  auto *button = qobject_cast<QPushButton *>(AHidden);
  if (!button || !button->isHidden())
    return;
  QWidget *window = button->window();
  if (window->focusWidget() != button)
    return;
  if (QPushButton *target = ShownDefaultButton(window); target && target != button)
    target->setFocus(Qt::OtherFocusReason);
}

class TDesktopKeys : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override {
    if (AEvent->type() == QEvent::Hide && !AEvent->spontaneous())
      HandFocusToDefault(AWatched);
    if (AEvent->type() != QEvent::KeyPress)
      return false;
    const auto *key = static_cast<const QKeyEvent *>(AEvent);
    return PressFocusedButton(AWatched, key) || OpenCalendar(AWatched, key);
  }
};

const QString FilterName = QStringLiteral("desktopKeys");

} // namespace

namespace Platform {

void InstallDesktopKeys() {
  QCoreApplication *application = QCoreApplication::instance();
  if (!application || application->findChild<QObject *>(FilterName, Qt::FindDirectChildrenOnly))
    return;
  auto *filter = new TDesktopKeys(application);
  filter->setObjectName(FilterName);
  application->installEventFilter(filter);
}

} // namespace Platform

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

class TDesktopKeys : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override {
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

#pragma once
// What the form tests read off a window built from its form: the object a data row is named
// after, the class it was made as and the caption it shows; and the drop-down lists and
// calendars of its controls, opened and closed as the user does it.
#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QTest>

// The window's child that the current data row is named after.
template <typename T> T *RowObject(const QObject *window) {
  return window->findChild<T *>(QString::fromLatin1(QTest::currentDataTag()));
}

inline QString ClassName(const QObject *object) {
  return QString::fromLatin1(object->metaObject()->className());
}

// The caption of a label or a button; other controls show none.
inline QString Caption(const QWidget *control) {
  if (const auto *label = qobject_cast<const QLabel *>(control))
    return label->text();
  if (const auto *button = qobject_cast<const QAbstractButton *>(control))
    return button->text();
  return QString();
}

// Opens a control's drop-down list or calendar as the user does: a date box from the arrow at
// its right end, a list with Alt+Down. The open list or calendar; none when nothing opened.
inline QWidget *OpenPopup(QWidget *control) {
  if (qobject_cast<QDateEdit *>(control))
    QTest::mouseClick(control, Qt::LeftButton, {},
                      QPoint(control->width() - 5, control->height() / 2));
  else
    QTest::keyClick(control, Qt::Key_Down, Qt::AltModifier);
  return QApplication::activePopupWidget();
}

// Esc in an open list or calendar: it holds the keyboard, so the key goes to its own window.
inline void EscapeInPopup(QWidget *popup) {
  QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
}

#pragma once
// What the form tests read off a window built from its form: the object a data row is named
// after, the class it was made as and the caption it shows.
#include <QAbstractButton>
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

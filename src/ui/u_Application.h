#pragma once
// The application object. Qt lets no exception cross its event loop, so every event is
// delivered inside a guard that hands an escaped error to the error report instead. It also
// gives every window the program's icon, Qt's own texts in Czech and the desktop's keys, before
// any window exists.
#include <QApplication>

class TOstrixApplication : public QApplication {
  Q_OBJECT
public:
  TOstrixApplication(int &argc, char **argv);
  bool notify(QObject *receiver, QEvent *event) override;
};

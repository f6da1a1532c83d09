#pragma once
// Answers the error report window for the window tests of every area.
#include "u_ExceptionDialog.h"

#include <QPushButton>
#include <QTimer>
#include <functional>

// Runs an action on the next report window once its details are built, then closes it with
// "Continue" unless the action closed it.
class ReportAnswerer {
public:
  using Action = std::function<void(TExceptionDialog *)>;
  explicit ReportAnswerer(Action AAction) : FAction(std::move(AAction)) {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  ReportAnswerer(const ReportAnswerer &) = delete;
  ReportAnswerer &operator=(const ReportAnswerer &) = delete;

  int Shown = 0;

private:
  void Poll() {
    TExceptionDialog *dialog = ExceptionDialog;
    if (!dialog || !dialog->isVisible() ||
        !dialog->findChild<QPushButton *>(QStringLiteral("cmdSendEmail"))->isEnabled())
      return;
    ++Shown;
    FTimer.stop();
    if (FAction)
      FAction(dialog);
    FAction = nullptr;
    if (dialog->isVisible())
      dialog->findChild<QPushButton *>(QStringLiteral("OkBtn"))->click();
  }
  QTimer FTimer;
  Action FAction;
};

#include "u_ExceptionDialog.h"

#include "Errors.h"
#include "MessageBox.h"

TExceptionDialogHook ExceptionDialogShowHook;
TExceptionDialogHook ExceptionDialogHideHook;

namespace {

QString MessageOf(const std::exception &E) {
  if (const auto *e = dynamic_cast<const Exception *>(&E))
    return e->Message();
  return QString::fromLocal8Bit(E.what());
}

bool Showing = false;

} // namespace

void ShowUncaughtException(const std::exception &E) {
  const QString text = MessageOf(E);
  if (Showing) {
    Platform::ShowError(text);
    return;
  }
  Showing = true;
  struct Reset {
    ~Reset() { Showing = false; }
  } reset;
  if (ExceptionDialogShowHook)
    ExceptionDialogShowHook();
  Platform::ShowError(text);
  if (ExceptionDialogHideHook)
    ExceptionDialogHideHook();
}

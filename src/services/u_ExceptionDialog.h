#pragma once
// What happens to an error that nothing caught: it is shown to the user, and while it is shown
// the main window keeps its timers still through the two hooks it installs.
#include <exception>
#include <functional>

using TExceptionDialogHook = std::function<void()>;

// Called before an error is shown and after it was closed; empty until the main window sets them.
extern TExceptionDialogHook ExceptionDialogShowHook;
extern TExceptionDialogHook ExceptionDialogHideHook;

// Shows an error that reached the event loop. A second error while one is shown goes to a
// plain error box, so there is never more than one report at a time.
void ShowUncaughtException(const std::exception &E);

#pragma once
// Stand-ins for what surrounds a window in a run: the desktop's folders and tray, file dialogs
// that return chosen names, and modal dialogs driven from a timer.
// Message boxes answered from a script and the log kept are every test area's (common/).
#include "FileDialogs.h"
#include "FileTypeRegistration.h"
#include "HttpClient.h"
#include "LogCapture.h"
#include "MessageBox.h"
#include "ScriptedBoxes.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The main window registers the project file type at start-up and the options dialog writes
// the autostart entry: both go to folders of the test's own, never the user's, and the desktop
// database tools are not run. No test reaches the internet: the update check finds no server.
class PrivateDesktopFolders {
public:
  PrivateDesktopFolders() {
    qputenv("XDG_DATA_HOME", FDir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toUtf8());
    Platform::SetUpdateToolRunner([](const QString &, const QStringList &) {});
    Platform::SetHttpTransport(
        [](const Platform::THttpRequest &) { return Platform::THttpResponse(); });
  }
  QString DataHome() const { return FDir.filePath(QStringLiteral("data")); }
  QString ConfigHome() const { return FDir.filePath(QStringLiteral("config")); }

private:
  QTemporaryDir FDir;
};
inline PrivateDesktopFolders TestDesktopFolders;

// The offscreen platform complains about every window hint it cannot honour. Called from a
// test's initTestCase, after Qt Test has put its own message handler in place.
inline void QuietOffscreenWarnings() {
  static const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (!message.startsWith(QStringLiteral("This plugin does not support")))
          previous(type, context, message);
      });
}

// File dialogs that return the scripted choices in order (an empty name cancels), with the
// read-only box as given, keeping what they were asked. WhileOpen, when set, runs as each one
// shows, to note what the window that asked was doing meanwhile.
class ScriptedFileDialogs {
public:
  ScriptedFileDialogs() {
    FPrevious = Platform::SetFileDialogHandler([this](const Platform::TFileDialogRequest &request)
                                                   -> std::optional<Platform::TFileDialogResult> {
      Requests.push_back(request);
      if (WhileOpen)
        WhileOpen();
      if (FChoices.empty())
        return std::nullopt;
      const Platform::TFileDialogResult choice = FChoices.front();
      FChoices.pop_front();
      if (choice.FileName.isEmpty())
        return std::nullopt;
      return choice;
    });
  }
  ~ScriptedFileDialogs() { Platform::SetFileDialogHandler(FPrevious); }
  ScriptedFileDialogs(const ScriptedFileDialogs &) = delete;
  ScriptedFileDialogs &operator=(const ScriptedFileDialogs &) = delete;

  void Choose(const QString &fileName, bool readOnly = false) {
    FChoices.push_back({fileName, readOnly});
  }

  std::vector<Platform::TFileDialogRequest> Requests;
  std::function<void()> WhileOpen;

private:
  std::deque<Platform::TFileDialogResult> FChoices;
  Platform::FileDialogHandler FPrevious;
};

// Acts on every modal dialog of type T that opens while it lives, with the scripted actions in
// order; a dialog beyond the script is rejected so a test can never hang on it. Each action must
// close its dialog (accept or reject).
template <typename T> class ModalAnswerer {
public:
  using Action = std::function<void(T *)>;

  ModalAnswerer() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  ModalAnswerer(const ModalAnswerer &) = delete;
  ModalAnswerer &operator=(const ModalAnswerer &) = delete;

  void Then(Action action) { FActions.push_back(std::move(action)); }

  // How many dialogs were shown, and the unscripted ones among them.
  int Shown = 0;
  int Unexpected = 0;

private:
  void Poll() {
    T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
      return;
    ++Shown;
    if (FActions.empty()) {
      ++Unexpected;
      dialog->reject();
      return;
    }
    Action action = std::move(FActions.front());
    FActions.pop_front();
    action(dialog);
  }

  QTimer FTimer;
  std::deque<Action> FActions;
};

// A desktop whose notification area is there as the probe says (by default always), for as
// long as it lives.
class TrayPresent {
public:
  explicit TrayPresent(std::function<bool()> probe = [] { return true; }) {
    TTrayIcon::SetTrayProbe(std::move(probe));
  }
  ~TrayPresent() { TTrayIcon::SetTrayProbe(nullptr); }
  TrayPresent(const TrayPresent &) = delete;
  TrayPresent &operator=(const TrayPresent &) = delete;
};

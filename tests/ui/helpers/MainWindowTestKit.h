#pragma once
// Stand-ins for what surrounds the main window in a run: message boxes answered from a script,
// file dialogs that return chosen names, the modal file error dialog driven from a timer, and
// a log that keeps its entries.
#include "FileDialogs.h"
#include "FileTypeRegistration.h"
#include "HttpClient.h"
#include "MessageBox.h"
#include "ScriptedBoxes.h"
#include "u_Log.h"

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

// Keeps every log entry as "Module|Location|Text".
class LogCapture {
public:
  LogCapture() {
    SetLogSink([this](const QString &module, const QString &location, const QString &text) {
      Entries << module + QLatin1Char('|') + location + QLatin1Char('|') + text;
    });
  }
  ~LogCapture() { SetLogSink({}); }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  int CountStartingWith(const QString &prefix) const {
    int count = 0;
    for (const QString &entry : Entries)
      count += entry.startsWith(prefix) ? 1 : 0;
    return count;
  }

  QStringList Entries;
};

// File dialogs that return the scripted names in order (an empty name cancels), keeping what
// they were asked.
class ScriptedFileDialogs {
public:
  ScriptedFileDialogs() {
    FPrevious = Platform::SetFileDialogHandler([this](const Platform::TFileDialogRequest &request)
                                                   -> std::optional<Platform::TFileDialogResult> {
      Requests.push_back(request);
      if (FNames.isEmpty() || FNames.first().isEmpty()) {
        if (!FNames.isEmpty())
          FNames.removeFirst();
        return std::nullopt;
      }
      return Platform::TFileDialogResult{FNames.takeFirst(), false};
    });
  }
  ~ScriptedFileDialogs() { Platform::SetFileDialogHandler(FPrevious); }
  ScriptedFileDialogs(const ScriptedFileDialogs &) = delete;
  ScriptedFileDialogs &operator=(const ScriptedFileDialogs &) = delete;

  void Choose(const QString &fileName) { FNames << fileName; }

  std::vector<Platform::TFileDialogRequest> Requests;

private:
  QStringList FNames;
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

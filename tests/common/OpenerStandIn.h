#pragma once
// The desktop's opener played by a script: an "xdg-open" at the head of PATH that keeps each
// argument on a line of its own and ends with a chosen status, or no opener at all.
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <sys/wait.h>

class OpenerStandIn {
public:
  // Without an exit status, PATH holds no opener at all. A negative status ends the opener by
  // that signal; CannotRun, no exit status at all, gives it an interpreter that does not exist.
  static constexpr int CannotRun = 1000;
  explicit OpenerStandIn(std::optional<int> AExitStatus) : FPath(qgetenv("PATH")) {
    if (AExitStatus)
      WriteScript(*AExitStatus);
    qputenv("PATH",
            AExitStatus ? FDir.path().toLocal8Bit() + ':' + FPath : FDir.path().toLocal8Bit());
  }
  ~OpenerStandIn() { qputenv("PATH", FPath); }
  OpenerStandIn(const OpenerStandIn &) = delete;
  OpenerStandIn &operator=(const OpenerStandIn &) = delete;

  // The arguments of every start so far.
  QStringList Arguments() const {
    QFile file(ArgumentsFile());
    if (!file.open(QIODevice::ReadOnly))
      return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  // Whether a started opener has not been reaped yet: the program reaps it right before it
  // looks at how it ended.
  static bool Running() {
    siginfo_t info{};
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
  }

private:
  QString ArgumentsFile() const { return FDir.filePath(QStringLiteral("arguments")); }

  void WriteScript(int AExitStatus) {
    const QString shell =
        AExitStatus == CannotRun ? QStringLiteral("/nonexistent/sh") : QStringLiteral("/bin/sh");
    const QString end = AExitStatus < 0 ? QStringLiteral("kill -%1 $$").arg(-AExitStatus)
                                        : QStringLiteral("exit %1").arg(AExitStatus);
    QFile script(FDir.filePath(QStringLiteral("xdg-open")));
    if (!script.open(QIODevice::WriteOnly))
      qFatal("cannot write the opener's stand-in");
    script.write(QStringLiteral("#!%1\nprintf '%s\\n' \"$@\" >> '%2'\n%3\n")
                     .arg(shell, ArgumentsFile(), end)
                     .toUtf8());
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  QTemporaryDir FDir;
  QByteArray FPath;
};

#include "UrlOpener.h"

#include "MessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <utility>

namespace Platform {

namespace {

UrlOpenHandler &HandlerSlot() {
  static UrlOpenHandler handler;
  return handler;
}

bool IsWebUrl(const QUrl &AUrl) {
  const QString scheme = AUrl.scheme().toLower();
  return AUrl.isValid() && !AUrl.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool IsMailUrl(const QUrl &AUrl) {
  return AUrl.isValid() && AUrl.scheme().toLower() == QLatin1String("mailto");
}

// The only local files handed to the desktop are the help's own pages: any other file could be
// a program or a launcher that the desktop would start.
bool IsHelpPage(const QUrl &AUrl) {
  if (!AUrl.isLocalFile())
    return false;
  const QString folder = QFileInfo(HelpFolder()).canonicalFilePath();
  const QFileInfo page(AUrl.toLocalFile());
  return !folder.isEmpty() && page.isFile() && page.canonicalFilePath().startsWith(folder + u'/');
}

QString DefaultFailureText(const QUrl &AUrl) {
  if (IsMailUrl(AUrl))
    return QStringLiteral("Okno pro novou e-mailovou zprávu se nepodařilo otevřít. Napište prosím "
                          "zprávu na adresu %1 ve Vašem e-mailovém klientovi.")
        .arg(AUrl.path());
  return PageFailureText(AUrl.toDisplayString(QUrl::PreferLocalFile));
}

// xdg-open ends with a status other than 0 when no program took the address (3: no program for
// it, 4: the program failed). It may also run the browser itself and end only when the browser
// does, so nothing waits for it and the program never ends it: a browser started from here
// outlives the program, and so does an opener still running when the program ends.
void TellWhenFailed(QProcess *AOpener, const QString &AFailureText) {
  QObject::connect(AOpener, &QProcess::finished, AOpener,
                   [AOpener, AFailureText](int AExitCode, QProcess::ExitStatus AStatus) {
                     if (AStatus != QProcess::NormalExit || AExitCode != 0)
                       ShowError(AFailureText);
                     AOpener->deleteLater();
                   });
  QObject::connect(AOpener, &QProcess::errorOccurred, AOpener,
                   [AOpener, AFailureText](QProcess::ProcessError AError) {
                     if (AError != QProcess::FailedToStart)
                       return;
                     ShowError(AFailureText);
                     AOpener->deleteLater();
                   });
}

bool StartOpener(const QUrl &AUrl, const QString &AFailureText) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (program.isEmpty()) {
    ShowError(AFailureText);
    return false;
  }
  auto *opener = new QProcess;
  opener->setProcessChannelMode(QProcess::ForwardedChannels);
  opener->setStandardInputFile(QProcess::nullDevice());
  TellWhenFailed(opener, AFailureText);
  opener->start(program, {QString::fromUtf8(AUrl.toEncoded())});
  // Only the start is waited for, which takes no longer than the exec.
  return opener->waitForStarted();
}

} // namespace

QString PageFailureText(const QString &AAddress) {
  return QStringLiteral(
             "Stránku se nepodařilo otevřít. Otevřete prosím adresu %1 ve webovém prohlížeči.")
      .arg(AAddress);
}

QString HelpFolder() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/help");
  if (QFileInfo(beside + QStringLiteral("/index.html")).isFile())
    return beside;
  const QString source = QStringLiteral(OSTRIX_HELP_SOURCE_DIR);
  return QFileInfo(source + QStringLiteral("/index.html")).isFile() ? source : QString();
}

bool OpenUrl(const QString &AUrl, const QString &AFailureText) {
  return OpenUrl(QUrl(AUrl, QUrl::TolerantMode), AFailureText);
}

bool OpenUrl(const QUrl &AUrl, const QString &AFailureText) {
  if (!IsWebUrl(AUrl) && !IsMailUrl(AUrl) && !IsHelpPage(AUrl))
    return false;
  const QString failureText = AFailureText.isEmpty() ? DefaultFailureText(AUrl) : AFailureText;
  if (const UrlOpenHandler &handler = HandlerSlot()) {
    if (handler(AUrl))
      return true;
    ShowError(failureText);
    return false;
  }
  return StartOpener(AUrl, failureText);
}

bool IsWebAddress(const QString &AAddress) {
  return IsWebUrl(QUrl(AAddress, QUrl::TolerantMode));
}

UrlOpenHandler SetUrlOpenHandler(UrlOpenHandler AHandler) {
  return std::exchange(HandlerSlot(), std::move(AHandler));
}

} // namespace Platform

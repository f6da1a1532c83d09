#include "u_ShellOpen.h"

#include <QDesktopServices>

namespace {
TShellOpenHandler &Handler() {
  static TShellOpenHandler handler;
  return handler;
}
} // namespace

bool ShellOpenUrl(const QUrl &AUrl) {
  if (Handler())
    return Handler()(AUrl);
  return QDesktopServices::openUrl(AUrl);
}

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler AHandler) {
  TShellOpenHandler previous = std::move(Handler());
  Handler() = std::move(AHandler);
  return previous;
}

QUrl MailToUrl(const QString &AAddress, const QString &ASubject, const QString &ABody) {
  // The subject and the body carry error texts: encoded whole, they can never add a recipient,
  // a header or an attachment of their own.
  const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(AAddress, "@") +
                             "?subject=" + QUrl::toPercentEncoding(ASubject) +
                             "&body=" + QUrl::toPercentEncoding(ABody);
  return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

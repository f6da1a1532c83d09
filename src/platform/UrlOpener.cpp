#include "UrlOpener.h"

#include <QDesktopServices>
#include <utility>

namespace Platform {

namespace {
UrlOpenHandler &HandlerSlot() {
  static UrlOpenHandler handler;
  return handler;
}
} // namespace

bool OpenUrl(const QString &AUrl) {
  return OpenUrl(QUrl(AUrl, QUrl::TolerantMode));
}

bool OpenUrl(const QUrl &AUrl) {
  if (const UrlOpenHandler &handler = HandlerSlot())
    return handler(AUrl);
  return AUrl.isValid() && QDesktopServices::openUrl(AUrl);
}

bool IsWebAddress(const QString &AAddress) {
  const QUrl url(AAddress, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

UrlOpenHandler SetUrlOpenHandler(UrlOpenHandler AHandler) {
  return std::exchange(HandlerSlot(), std::move(AHandler));
}

} // namespace Platform

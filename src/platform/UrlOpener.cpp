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

bool OpenUrl(const QString &AUrl) { return OpenUrl(QUrl(AUrl, QUrl::TolerantMode)); }

bool OpenUrl(const QUrl &AUrl) {
  if (const UrlOpenHandler &handler = HandlerSlot())
    return handler(AUrl);
  return AUrl.isValid() && QDesktopServices::openUrl(AUrl);
}

UrlOpenHandler SetUrlOpenHandler(UrlOpenHandler AHandler) {
  return std::exchange(HandlerSlot(), std::move(AHandler));
}

} // namespace Platform

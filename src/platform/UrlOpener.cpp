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
  const QUrl url(AUrl, QUrl::TolerantMode);
  if (const UrlOpenHandler &handler = HandlerSlot())
    return handler(url);
  return url.isValid() && QDesktopServices::openUrl(url);
}

UrlOpenHandler SetUrlOpenHandler(UrlOpenHandler AHandler) {
  return std::exchange(HandlerSlot(), std::move(AHandler));
}

} // namespace Platform

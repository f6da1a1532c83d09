#include "AppIcon.h"

#include <QFile>

// The picture lives in this library's resources, which a static library must register itself.
static void InitAppIconResource() {
  Q_INIT_RESOURCE(AppIcon);
}

namespace Platform {

namespace {

QString ResourceName() {
  static const bool registered = (InitAppIconResource(), true);
  Q_UNUSED(registered);
  return QStringLiteral(":/platform/ostrix.svg");
}

} // namespace

QIcon ApplicationIcon() {
  return QIcon(ResourceName());
}

QString ApplicationIconName() {
  return QStringLiteral("ostrix");
}

QByteArray ApplicationIconSvg() {
  QFile file(ResourceName());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace Platform

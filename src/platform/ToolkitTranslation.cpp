#include "ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace Platform {

bool InstallToolkitTranslation(const QString &AFolder) {
  // The program's own dates and numbers have fixed formats of their own; only the toolkit's
  // names of months and days follow the locale.
  QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
  QCoreApplication *application = QCoreApplication::instance();
  if (!application)
    return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_cs"), AFolder))
    return false;
  // The application owns the translator: it must live as long as any window may ask it.
  translator->setParent(application);
  return QCoreApplication::installTranslator(translator.release());
}

} // namespace Platform

#include "Help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace Platform {

namespace {

UrlOpener &OpenerSlot() {
  static UrlOpener opener;
  return opener;
}

QString PageName(int AContext) {
  switch (AContext) {
  case hcEditor:
    return QStringLiteral("udalost.html");
  case hcOptions:
    return QStringLiteral("nastaveni.html");
  case hcReminder:
    return QStringLiteral("pripominka.html");
  case hcMainWindow:
    return QStringLiteral("hlavni-okno.html");
  default:
    return QStringLiteral("index.html");
  }
}

} // namespace

QString HelpFolder() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/help");
  if (QFileInfo(beside + QStringLiteral("/index.html")).isFile())
    return beside;
  const QString source = QStringLiteral(OSTRIX_HELP_SOURCE_DIR);
  return QFileInfo(source + QStringLiteral("/index.html")).isFile() ? source : QString();
}

QString HelpPageFileName(int AContext) {
  const QString folder = HelpFolder();
  return folder.isEmpty() ? QString() : QDir(folder).filePath(PageName(AContext));
}

bool ShowHelpContents() {
  return ShowHelpContext(hcContents);
}

bool ShowHelpContext(int AContext) {
  const QString page = HelpPageFileName(AContext);
  if (page.isEmpty() || !QFileInfo(page).isFile())
    return false;
  const QUrl url = QUrl::fromLocalFile(page);
  const UrlOpener &opener = OpenerSlot();
  return opener ? opener(url) : QDesktopServices::openUrl(url);
}

UrlOpener SetHelpUrlOpener(UrlOpener AOpener) {
  UrlOpener previous = std::move(OpenerSlot());
  OpenerSlot() = std::move(AOpener);
  return previous;
}

} // namespace Platform

#include "Help.h"

#include "UrlOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace Platform {

namespace {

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
  // Without a program for web pages the user can still open the page by hand.
  return OpenUrl(QUrl::fromLocalFile(page),
                 QStringLiteral("Nápovědu se nepodařilo otevřít. Otevřete prosím soubor %1 ve "
                                "webovém prohlížeči.")
                     .arg(QDir::toNativeSeparators(page)));
}

// Bound to the focus inside the window: a window-wide key of the main window would also answer
// in the pop-ups it owns, and the two keys would cancel each other there.
void InstallHelpKey(QWidget *AWindow) {
  auto *key = new QShortcut(QKeySequence::HelpContents, AWindow, nullptr, nullptr,
                            Qt::WidgetWithChildrenShortcut);
  QObject::connect(key, &QShortcut::activated, AWindow,
                   [AWindow] { ShowHelpContext(AWindow->property("helpContext").toInt()); });
}

} // namespace Platform

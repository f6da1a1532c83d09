/*
 * Builds the path of an autostart entry and tests, writes or deletes the file there. No state is
 * kept between calls: callers pass the path from AutostartFileName to the other three functions,
 * where an empty one yields false or does nothing.
 */
#include "Autostart.h"

#include "DesktopEntry.h"
#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Platform {

namespace {
const QByteArray EntryGroup = QByteArrayLiteral("[Desktop Entry]");
}

QString AutostartFileName(const QString &ATitle) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (config.isEmpty())
    return QString();
  QString name = ATitle;
  // The title "A/B" gives "A_B.desktop", the same file as the title "A_B".
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  return config + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

bool AutostartEntryExists(const QString &AFileName) {
  if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
    return false;
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  // Comments and blank lines may stand before the group header.
  while (!file.atEnd()) {
    // Trimming also drops the line ending, without which the comparison below would fail.
    const QByteArray line = file.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    // The first line with content decides; a header after other text does not count.
    return line == EntryGroup;
  }
  return false;
}

bool CreateAutostartEntry(const QString &AFileName, const QString &ATitle,
                          const QString &AProgram) {
  if (AFileName.isEmpty())
    return false;
  const QString folder = QFileInfo(AProgram).absolutePath() + QLatin1Char('/');
  // One arg call fills all three places in a single pass, so a "%2" within the title stays text.
  const QString entry =
      QStringLiteral("[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=%1\n"
                     "Exec=%2\n"
                     "Path=%3\n"
                     "Terminal=false\n")
          .arg(EscapeDesktopValue(ATitle), DesktopExecLine(AProgram), EscapeDesktopValue(folder));
  try {
    WriteFileAtomic(AFileName, entry.toUtf8());
  } catch (const EStreamError &) {
    return false;
  }
  return true;
}

void RemoveAutostartEntry(const QString &AFileName) {
  if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
    return;
  QFile file(AFileName);
  if (!file.remove())
    throw EInOutError(QStringLiteral("Cannot delete file \"%1\". %2")
                          .arg(QDir::toNativeSeparators(AFileName), file.errorString()));
}

} // namespace Platform

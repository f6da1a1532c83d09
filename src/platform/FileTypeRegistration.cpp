#include "FileTypeRegistration.h"

#include "DesktopEntry.h"
#include "Errors.h"
#include "FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>

namespace Platform {

namespace {

const QString DefaultGroup = QStringLiteral("[Default Applications]");
const QString AddedGroup = QStringLiteral("[Added Associations]");
// A tool that hangs must not hold the program for long; the files are written already.
constexpr int ToolTimeoutMs = 10000;
// A list of defaults or a desktop entry holds a few kilobytes. Read whole at every start, a file
// far larger (a sparse one of a terabyte) would take all the memory before any window shows.
constexpr qint64 MaxListBytes = 4 << 20;

QString Folder(QStandardPaths::StandardLocation ALocation) {
  const QString folder = QStandardPaths::writableLocation(ALocation);
  if (folder.isEmpty())
    throw Exception(QStringLiteral("Cannot find the user's folder for file associations."));
  return folder;
}

QString XmlEscaped(const QString &AText) {
  return AText.toHtmlEscaped();
}

// Registered, the type shows the program's icon; unregistered, only its definition stays and file
// managers fall back to their own icon for it.
QByteArray MimePackage(const TFileTypeAssociation &AType, bool AWithIcon) {
  const QString icon = AWithIcon ? QStringLiteral("    <icon name=\"%1\"/>\n"
                                                  "    <generic-icon name=\"%1\"/>\n")
                                       .arg(XmlEscaped(AType.IconName))
                                 : QString();
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<mime-info "
                        "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                        "  <mime-type type=\"%1\">\n"
                        "    <comment>%2</comment>\n"
                        "    <glob pattern=\"%3\"/>\n"
                        "%4"
                        "  </mime-type>\n"
                        "</mime-info>\n")
      .arg(XmlEscaped(AType.MimeType), XmlEscaped(AType.Comment), XmlEscaped(AType.Pattern), icon)
      .toUtf8();
}

// NoDisplay: the entry serves opening files; the program's menu entry is the installer's.
QByteArray DesktopEntry(const TFileTypeAssociation &AType) {
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=%1\n"
                        "Exec=%2\n"
                        "Icon=%3\n"
                        "MimeType=%4;\n"
                        "NoDisplay=true\n"
                        "Terminal=false\n")
      .arg(EscapeDesktopValue(AType.AppName),
           DesktopExecLine(AType.Program, {QStringLiteral("%f")}),
           EscapeDesktopValue(AType.IconName), EscapeDesktopValue(AType.MimeType))
      .toUtf8();
}

QString DesktopId(const TFileTypeAssociation &AType) {
  return AType.BaseName + QStringLiteral(".desktop");
}

UpdateToolRunner &InstalledRunner() {
  static UpdateToolRunner runner;
  return runner;
}

void RunTool(const QString &ATool, const QStringList &AArguments) {
  if (InstalledRunner()) {
    InstalledRunner()(ATool, AArguments);
    return;
  }
  const QString path = QStandardPaths::findExecutable(ATool);
  if (path.isEmpty())
    return;
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(path, AArguments);
  if (process.waitForStarted() && !process.waitForFinished(ToolTimeoutMs))
    process.kill();
}

// Each tool rebuilds the desktop's cache of one folder from all that folder holds, which takes
// a while: it runs only when the folder's file of ours changed.
void RunUpdateTools(bool APackageChanged, bool AEntryChanged) {
  const QString data = Folder(QStandardPaths::GenericDataLocation);
  if (APackageChanged)
    RunTool(QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")});
  if (AEntryChanged)
    RunTool(QStringLiteral("update-desktop-database"), {data + QStringLiteral("/applications")});
}

void UpdateMimeApps(const TFileTypeAssociation &AType, bool ARegister) {
  const QString fileName = MimeAppsFileName();
  if (fileName.isEmpty())
    throw Exception(QStringLiteral("Cannot find the user's folder for file associations."));
  QByteArray content;
  QFile file(fileName);
  if (OpenRegularFile(file)) {
    const std::optional<QByteArray> read = ReadBounded(file, MaxListBytes);
    if (!read) // far beyond any list of defaults: no file of ours to edit
      return;
    content = *read;
  } else if (file.exists()) { // its other programs' lines would be lost
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  }
  file.close();
  const QString text = QString::fromUtf8(content);
  const QString edited = EditMimeApps(text, AType.MimeType, DesktopId(AType), ARegister);
  if (edited != text)
    WriteFileAtomic(fileName, edited.toUtf8());
}

// The group a line opens, or empty when it opens none.
QString GroupOf(const QString &ALine) {
  const QString t = ALine.trimmed();
  return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')) ? t : QString();
}

bool IsKeyLine(const QString &ALine, const QString &AKey) {
  const qsizetype eq = ALine.indexOf(QLatin1Char('='));
  return eq > 0 && ALine.left(eq).trimmed() == AKey;
}

// The line's value without ADesktopId; empty when nothing else is left.
QString WithoutId(const QString &ALine, const QString &ADesktopId) {
  const qsizetype eq = ALine.indexOf(QLatin1Char('='));
  QStringList ids = ALine.mid(eq + 1).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
  ids.removeAll(ADesktopId);
  return ids.isEmpty() ? QString() : ids.join(QLatin1Char(';')) + QLatin1Char(';');
}

bool PackageNamesIcon(const QString &AFileName, const QString &AIconName) {
  QFile file(AFileName);
  if (!OpenRegularFile(file))
    return false;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement &&
        (xml.name() == u"icon" || xml.name() == u"generic-icon") &&
        xml.attributes().value(QLatin1String("name")) == AIconName)
      return true;
  return false;
}

bool EntryNamesIcon(const QString &AFileName, const QString &AIconName) {
  QFile file(AFileName);
  if (!OpenRegularFile(file))
    return false;
  const std::optional<QByteArray> content = ReadBounded(file, MaxListBytes);
  // An entry too large to look through may name it: the icon stays.
  if (!content)
    return true;
  for (const QByteArray &raw : content->split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (IsKeyLine(line, QStringLiteral("Icon")) &&
        line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed() == AIconName)
      return true;
  }
  return false;
}

// The icon is shared: the types registered for other extensions and a menu entry the program's
// installer put in the user's folder may show it too.
bool IconStillNamed(const QString &AIconName) {
  const QString data = Folder(QStandardPaths::GenericDataLocation);
  const auto anyNames = [&AIconName](const QString &AFolder, const QString &APattern,
                                     bool (*ANames)(const QString &, const QString &)) {
    const QFileInfoList files = QDir(AFolder).entryInfoList({APattern}, QDir::Files);
    return std::any_of(files.begin(), files.end(),
                       [&](const QFileInfo &AFile) { return ANames(AFile.filePath(), AIconName); });
  };
  return anyNames(data + QStringLiteral("/mime/packages"), QStringLiteral("*.xml"),
                  PackageNamesIcon) ||
         anyNames(data + QStringLiteral("/applications"), QStringLiteral("*.desktop"),
                  EntryNamesIcon);
}

// True when there was a file to delete.
bool RemoveFile(const QString &AFileName) {
  if (!QFileInfo(AFileName).isFile())
    return false;
  QFile file(AFileName);
  if (!file.remove())
    throw EInOutError(QStringLiteral("Cannot delete file \"%1\". %2")
                          .arg(QDir::toNativeSeparators(AFileName), file.errorString()));
  return true;
}

} // namespace

QString MimePackageFileName(const TFileTypeAssociation &AType) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return data.isEmpty()
             ? QString()
             : data + QStringLiteral("/mime/packages/") + AType.BaseName + QStringLiteral(".xml");
}

QString DesktopEntryFileName(const TFileTypeAssociation &AType) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return data.isEmpty() ? QString() : data + QStringLiteral("/applications/") + DesktopId(AType);
}

QString IconFileName(const TFileTypeAssociation &AType) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return data.isEmpty() ? QString()
                        : data + QStringLiteral("/icons/hicolor/scalable/apps/") + AType.IconName +
                              QStringLiteral(".svg");
}

QString MimeAppsFileName() {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return config.isEmpty() ? QString() : config + QStringLiteral("/mimeapps.list");
}

QString EditMimeApps(const QString &AText, const QString &AMimeType, const QString &ADesktopId,
                     bool ARegister) {
  QStringList lines = AText.isEmpty() ? QStringList() : AText.split(QLatin1Char('\n'));
  // A file ending in a line break splits into a last empty element, which stays last.
  const bool endsWithBreak = !AText.isEmpty() && AText.endsWith(QLatin1Char('\n'));
  if (endsWithBreak)
    lines.removeLast();
  QString group;
  qsizetype defaultGroupEnd = -1;
  bool defaultSet = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (const QString g = GroupOf(lines.at(i)); !g.isEmpty()) {
      group = g;
      if (group == DefaultGroup)
        defaultGroupEnd = i + 1;
      continue;
    }
    if (group == DefaultGroup && !lines.at(i).trimmed().isEmpty())
      defaultGroupEnd = i + 1;
    const bool ours =
        (group == DefaultGroup || group == AddedGroup) && IsKeyLine(lines.at(i), AMimeType);
    if (!ours)
      continue;
    if (ARegister && group == DefaultGroup) {
      lines[i] = AMimeType + QLatin1Char('=') + ADesktopId + QLatin1Char(';');
      defaultSet = true;
    } else if (!ARegister) {
      const QString rest = WithoutId(lines.at(i), ADesktopId);
      if (rest.isEmpty())
        lines.removeAt(i--);
      else
        lines[i] = AMimeType + QLatin1Char('=') + rest;
    }
  }
  if (ARegister && !defaultSet) {
    const QString line = AMimeType + QLatin1Char('=') + ADesktopId + QLatin1Char(';');
    if (defaultGroupEnd >= 0) {
      lines.insert(defaultGroupEnd, line);
    } else {
      if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
        lines << QString();
      lines << DefaultGroup << line;
    }
  }
  QString result = lines.join(QLatin1Char('\n'));
  if (endsWithBreak || (AText.isEmpty() && !result.isEmpty()))
    result += QLatin1Char('\n');
  return result;
}

// Leaves a file that already holds the content alone, so a check at every start writes nothing;
// true when it wrote. Only a file of the content's size is read to tell.
static bool WriteIfChanged(const QString &AFileName, const QByteArray &AContent) {
  QFile file(AFileName);
  if (OpenRegularFile(file) && file.size() == AContent.size() && file.readAll() == AContent)
    return false;
  file.close();
  WriteFileAtomic(AFileName, AContent);
  return true;
}

void RegisterFileAssociation(const TFileTypeAssociation &AType) {
  Folder(QStandardPaths::GenericDataLocation);
  if (!AType.IconSvg.isEmpty())
    WriteIfChanged(IconFileName(AType), AType.IconSvg);
  const bool package = WriteIfChanged(MimePackageFileName(AType), MimePackage(AType, true));
  const bool entry = WriteIfChanged(DesktopEntryFileName(AType), DesktopEntry(AType));
  UpdateMimeApps(AType, true);
  RunUpdateTools(package, entry);
}

void UnregisterFileAssociation(const TFileTypeAssociation &AType) {
  Folder(QStandardPaths::GenericDataLocation);
  const bool package = WriteIfChanged(MimePackageFileName(AType), MimePackage(AType, false));
  const bool entry = RemoveFile(DesktopEntryFileName(AType));
  if (!IconStillNamed(AType.IconName))
    RemoveFile(IconFileName(AType));
  UpdateMimeApps(AType, false);
  RunUpdateTools(package, entry);
}

UpdateToolRunner SetUpdateToolRunner(UpdateToolRunner ARunner) {
  return std::exchange(InstalledRunner(), std::move(ARunner));
}

} // namespace Platform

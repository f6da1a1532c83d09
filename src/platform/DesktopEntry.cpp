#include "DesktopEntry.h"

#include "Errors.h"
#include "FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace Platform {

QString EscapeDesktopValue(const QString &AValue) {
  QString result;
  result.reserve(AValue.size());
  for (const QChar c : AValue) {
    switch (c.unicode()) {
    case '\\':
      result += QLatin1String("\\\\");
      break;
    case '\n':
      result += QLatin1String("\\n");
      break;
    case '\r':
      result += QLatin1String("\\r");
      break;
    case '\t':
      result += QLatin1String("\\t");
      break;
    default:
      result += c;
    }
  }
  if (result.startsWith(QLatin1Char(' ')))
    result.replace(0, 1, QLatin1String("\\s"));
  return result;
}

namespace {
// One quoted argument of the Exec key: inside the quotes a double quote, backquote, dollar sign
// and backslash are escaped; a percent sign is doubled, since a single one starts a field code.
QString QuoteExecArgument(const QString &AArgument) {
  QString quoted = QStringLiteral("\"");
  for (const QChar c : AArgument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    if (c == QLatin1Char('%'))
      quoted += QLatin1Char('%');
    quoted += c;
  }
  return quoted + QLatin1Char('"');
}
} // namespace

QString DesktopExecLine(const QString &AProgram, const QStringList &AFieldCodes) {
  QStringList parts{QuoteExecArgument(AProgram)};
  parts += AFieldCodes;
  // The Exec value is a string value too, so its backslashes are escaped once more.
  return EscapeDesktopValue(parts.join(QLatin1Char(' ')));
}

// A folder that cannot be made is reported with its own reason (a read-only file system, a
// folder of another user): creating the file in it would only say that it is missing.
void WriteFileAtomic(const QString &AFileName, const QByteArray &AContent) {
  std::error_code error;
  std::filesystem::create_directories(
      QFile::encodeName(QFileInfo(AFileName).absolutePath()).toStdString(), error);
  if (error)
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(AFileName, qt_error_string(error.value())));
  WriteFile(AFileName, AContent);
}

} // namespace Platform

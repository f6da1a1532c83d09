/*
 * Turns a file extension into a MIME type and a desktop association, then registers or removes
 * that association through the platform layer. Both public functions reach the extension check
 * through FileTypeMimeType, so a bad extension raises before the platform is called. The project
 * extension gets fixed names; others are named after their lower-cased extension.
 */
#include "u_FileRoutines.h"

#include "AppIcon.h"
#include "Errors.h"
#include "FileTypeRegistration.h"
#include "ostrix_config.h"
#include "u_QvFileLib.h"

#include <QRegularExpression>

namespace {

const QString ProjectExt = QStringLiteral("klp");

// The extension becomes part of file names and of the MIME type, so it is held to what both
// accept.
void CheckExt(const QString &Ext) {
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9]+$"));
  if (!valid.match(Ext).hasMatch())
    throw EConvertError(QStringLiteral("Invalid file extension: \"%1\"").arg(Ext));
}

Platform::TFileTypeAssociation AssociationOf(const QString &Ext) {
  const bool project = Ext.compare(ProjectExt, Qt::CaseInsensitive) == 0;
  Platform::TFileTypeAssociation type;
  // Comes first because it also validates Ext for the fields built from it below. The pattern
  // keeps the caller's case: "TXT" gives "*.TXT", but "ostrix-txt" as base name.
  type.MimeType = FileTypeMimeType(Ext);
  type.Pattern = QStringLiteral("*.") + Ext;
  type.Comment = QStringLiteral(OSTRIX_APP_TITLE " - ") +
                 (project ? QStringLiteral("Projekt") : Ext.toLower());
  type.AppName = QStringLiteral(OSTRIX_APP_TITLE);
  type.Program = AppExeName();
  type.BaseName = QStringLiteral("ostrix-") + (project ? QStringLiteral("project") : Ext.toLower());
  type.IconName = Platform::ApplicationIconName();
  type.IconSvg = Platform::ApplicationIconSvg();
  return type;
}

} // namespace

QString FileTypeMimeType(const QString &Ext) {
  CheckExt(Ext);
  if (Ext.compare(ProjectExt, Qt::CaseInsensitive) == 0)
    return QStringLiteral("application/x-ostrix-project");
  return QStringLiteral("application/x-ostrix-") + Ext.toLower();
}

void RegisterFileType(const QString &Ext, bool Register) {
  const Platform::TFileTypeAssociation type = AssociationOf(Ext);
  if (Register)
    Platform::RegisterFileAssociation(type);
  else
    Platform::UnregisterFileAssociation(type);
}

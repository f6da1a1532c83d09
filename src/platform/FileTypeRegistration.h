#pragma once
// Associating a file type with the program on the Linux desktop, for the current user only:
// a shared-mime-info package that defines the type by its file-name pattern, a desktop entry
// that opens such a file with the program, and the type's default application in mimeapps.list.
// Only this type's own package, entry and lines are ever written or removed.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace Platform {

struct TFileTypeAssociation {
  QString MimeType; // our own type, e.g. "application/x-ostrix-project"
  QString Pattern;  // e.g. "*.klp"
  QString Comment;  // the type's name as file managers show it
  QString AppName;  // the desktop entry's name
  QString Program;  // full path of the program file
  QString BaseName; // names the package ("<BaseName>.xml") and the entry ("<BaseName>.desktop")
  // The program's icon: its name in the icon theme, named by the entry and the type, and its SVG
  // picture, installed as "<data folder>/icons/hicolor/scalable/apps/<IconName>.svg".
  QString IconName;
  QByteArray IconSvg;
};

// "<data folder>/mime/packages/<BaseName>.xml", "<data folder>/applications/<BaseName>.desktop"
// and "<config folder>/mimeapps.list"; empty when the desktop names no such folder.
QString MimePackageFileName(const TFileTypeAssociation &AType);
QString DesktopEntryFileName(const TFileTypeAssociation &AType);
QString IconFileName(const TFileTypeAssociation &AType);
QString MimeAppsFileName();

// Defines the type, installs the icon, writes the entry that opens it with the program and makes
// that entry the type's default; running it again gives the same files. A mimeapps.list far
// larger than such a list can be is left as it is. Raises EFOpenError when
// an existing file cannot be read or written over, EFCreateError when a missing one cannot be
// made, and Exception when the desktop names no data or configuration folder.
void RegisterFileAssociation(const TFileTypeAssociation &AType);
// Keeps (or writes) the type's definition without the icon, deletes the program's entry, and the
// installed icon unless some other type definition or entry in the user's folders still names
// it, and removes the entry from the type's lines in mimeapps.list. Raises like
// RegisterFileAssociation, and EInOutError when the entry or the icon cannot be deleted.
void UnregisterFileAssociation(const TFileTypeAssociation &AType);

// Both end by running update-mime-database on the user's folder when they changed the type's
// definition, and update-desktop-database when they changed the entry, when the tools are
// installed. The runner gets the tool's name and its arguments; tests
// replace it. Returns the runner in place before (none: the real tools).
using UpdateToolRunner = std::function<void(const QString &ATool, const QStringList &AArguments)>;
UpdateToolRunner SetUpdateToolRunner(UpdateToolRunner ARunner);

// The text of mimeapps.list with the type's default set to ADesktopId (Register) or with
// ADesktopId taken out of the type's default and added associations (not Register). Every other
// line stays as it was.
QString EditMimeApps(const QString &AText, const QString &AMimeType, const QString &ADesktopId,
                     bool ARegister);

} // namespace Platform

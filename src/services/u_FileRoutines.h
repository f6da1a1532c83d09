#pragma once
// Desktop integration of the program's own files.
#include <QString>

// The MIME type the program gives its files of an extension: its project files ("klp") are
// "application/x-ostrix-project", any other extension "application/x-ostrix-<ext>".
QString FileTypeMimeType(const QString &Ext);

// Associates the extension (without its dot) with the running program for the current user, so
// that opening such a file starts the program with the file's name as its argument (Register
// true), or takes the program's opening command away again (Register false); the type itself
// stays defined. Raises EConvertError for an extension that is not letters and digits, and the
// errors of the file writes when the desktop's files cannot be written.
void RegisterFileType(const QString &Ext, bool Register);

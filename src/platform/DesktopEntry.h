#pragma once
// The small pieces of the freedesktop.org desktop-entry format the program writes itself: the
// escaping of values and of the command line, and writing a file so that a crash or a full disk
// leaves the old one whole.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Platform {

// A string value as a desktop entry stores it: backslash, line breaks, tabs and a leading blank
// escaped.
QString EscapeDesktopValue(const QString &AValue);
// The Exec value that runs AProgram with AFieldCodes. The program is always quoted, so a path
// with blanks or shell characters stays one argument, and a percent sign in it is doubled, so it
// is never read as a field code; field codes ("%f") are passed as given and must be whole
// arguments.
QString DesktopExecLine(const QString &AProgram, const QStringList &AFieldCodes = {});

// Writes AContent to AFileName atomically, creating missing folders. Raises EFOpenError when an
// existing file cannot be written over and EFCreateError when a missing one cannot be made.
void WriteFileAtomic(const QString &AFileName, const QByteArray &AContent);

} // namespace Platform

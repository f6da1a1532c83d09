#pragma once
// Starting the program when the user logs in: an XDG autostart desktop entry in the user's
// configuration folder ("autostart" below it), named after the application title.
#include <QString>

namespace Platform {

// "<config folder>/autostart/<title>.desktop"; empty when the desktop names no configuration
// folder. A slash in the title would lead elsewhere, so it is replaced.
QString AutostartFileName(const QString &ATitle);

// A file (not a folder) at the path that reads as a desktop entry.
bool AutostartEntryExists(const QString &AFileName);

// Writes (or replaces) the entry that starts AProgram with its own folder as the working folder
// and no arguments. False when it cannot be written, including an empty path.
bool CreateAutostartEntry(const QString &AFileName, const QString &ATitle, const QString &AProgram);

// Deletes the entry when a file is there; nothing for a missing file or a folder. Raises
// EInOutError when the file stays.
void RemoveAutostartEntry(const QString &AFileName);

} // namespace Platform

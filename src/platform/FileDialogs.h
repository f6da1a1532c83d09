#pragma once
// File open and save dialogs. Callers describe the dialog with the program's filter strings
// ("description|pattern|description|pattern", patterns separated by ';'); the real dialog is a
// QFileDialog, and tests install a scripted chooser instead.
#include <QString>
#include <functional>
#include <optional>

namespace Platform {

enum class TFileDialogKind { Open, Save };

struct TFileDialogOptions {
  bool FileMustExist = false;
  bool PathMustExist = false;
  bool OverwritePrompt = false;
  bool CreatePrompt = false;     // ask before a save names a file that does not exist yet
  bool ShowReadOnlyBox = false;  // offer the "open read-only" box; its state comes back
  bool NoReadOnlyReturn = false; // refuse an existing file that cannot be written
};

struct TFileDialogRequest {
  TFileDialogKind Kind = TFileDialogKind::Open;
  QString Title;
  QString Filter;     // the program's filter string, see above
  QString DefaultExt; // without the dot; added when the typed name has no extension
  QString InitialDir;
  QString FileName; // preselected file
  TFileDialogOptions Options;
};

struct TFileDialogResult {
  QString FileName;
  bool ReadOnly = false;
};

// Returns the choice, or nothing when the dialog was cancelled.
using FileDialogHandler =
    std::function<std::optional<TFileDialogResult>(const TFileDialogRequest &)>;

std::optional<TFileDialogResult> ExecuteFileDialog(const TFileDialogRequest &request);
// Replaces the dialog shown (none: the real dialog); returns the handler in place before.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// The program's filter string in Qt's syntax ("description (patterns);;..."). The all-files
// pattern "*.*" becomes "*", since here a file name need not contain a dot.
QString ToQtFilter(const QString &filter);

} // namespace Platform

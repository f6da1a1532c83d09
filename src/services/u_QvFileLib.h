#pragma once
// What the program knows of its own program file, and the path routines that find it out.
#include <QString>

struct TAppInfo {
  QString FilePath;   // folder of the program file, without a trailing separator
  QString FileName;   // file name without its extension ("ostrix")
  QString FilePrefix; // extension without the dot; empty for a file name without a dot
  QString Version;    // four dot-separated numbers, or empty without version information
};

// Filled once, before any window is created.
extern TAppInfo App;

// Fills App from the running program file.
void InitAppInfo();

// Splits at the last '/': the text before it and the text after it. Without one, the first
// part is empty and the second the whole text.
void SplitPath(const QString &APath, QString &ADir, QString &AName);
// Splits at the last '.'; same rules as SplitPath.
void SplitExt(const QString &AFileName, QString &AName, QString &AExt);

// The full path of the running program file.
QString AppExeName();
// The file's version as four dot-separated numbers: the program's own version for the running
// program file, the empty string for any other file.
QString GetFileVersionString(const QString &AFileName);
// The user's folder known to the program under a shell-folder name: "AppData" (the
// configuration folder) and "Personal" (the documents folder). Empty for an unknown name;
// raises Exception "Cannot find path in the registry." when the desktop gives no such folder.
QString GetShellFolder(const QString &AName);

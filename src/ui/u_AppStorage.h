#pragma once
// The options file as a tree of XML elements addressed by backslash paths:
// "CheckUpdate\AutoCheckEnabled" is the element AutoCheckEnabled inside CheckUpdate inside the
// root. A value is the whole text of its element, and writing one replaces the element's content.
// Writes change the tree in memory only; Flush puts the tree on disk.
#include "HeldFiles.h"
#include "u_DateTime.h"

#include <QString>
#include <memory>

class TAppXMLFileStorage {
public:
  explicit TAppXMLFileStorage(const QString &ARootNodeName = QStringLiteral("Configuration"));
  ~TAppXMLFileStorage();
  TAppXMLFileStorage(const TAppXMLFileStorage &) = delete;
  TAppXMLFileStorage &operator=(const TAppXMLFileStorage &) = delete;

  const QString &RootNodeName() const { return FRootNodeName; }
  // Empty: the storage has no file; Reload gives an empty tree and Flush writes nothing.
  const QString &FileName() const { return FFileName; }
  void SetFileName(const QString &AFileName) {
    FFileName = AFileName;
    FUnusable = false;
  }

  // Replaces the tree by the file's content. A missing file gives an empty tree; so does a
  // file that is not well-formed XML, has another root, is no regular file or is larger than
  // 4 MiB (noted in the log), as nothing of it could be used.
  void Reload();
  // Writes the tree atomically, creating the missing folders of the path first. A file that the
  // last Reload could not use is first moved to the file name with ".bak" added. Raises
  // EFOpenError when an existing file cannot be written over and EFCreateError when a missing
  // one cannot be made; the old file then stays as it was.
  void Flush();

  bool ValueStored(const QString &APath) const;
  QString ReadString(const QString &APath, const QString &ADefault) const;
  void WriteString(const QString &APath, const QString &AValue);
  // TRUE, YES and Y read as true, FALSE, NO and N as false, in any case; any other text gives
  // the default. Written as "TRUE" or "FALSE".
  bool ReadBoolean(const QString &APath, bool ADefault) const;
  void WriteBoolean(const QString &APath, bool AValue);
  // Decimal; a text that is not a whole number in range gives the default.
  int ReadInteger(const QString &APath, int ADefault) const;
  void WriteInteger(const QString &APath, int AValue);
  // In the program's date and time format; a text not in that format gives the default.
  TDateTime ReadDateTime(const QString &APath, TDateTime ADefault) const;
  void WriteDateTime(const QString &APath, TDateTime AValue);

  // Removes the element and everything inside it; the root's path empties the root.
  void DeleteSubTree(const QString &APath);

  // The whole document as it would be written, for diagnostics and tests.
  QString AsText() const;

private:
  void KeepUnusableFile();

  struct TTree;
  QString FRootNodeName;
  QString FFileName;
  std::unique_ptr<TTree> FTree;
  // The file is there but the last Reload could not use it.
  bool FUnusable = false;
  // No other write of the program may reach the options file while the storage names it.
  Platform::THeldFiles FHeld;
};

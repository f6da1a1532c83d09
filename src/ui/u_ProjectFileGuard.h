#pragma once
// A name the user chose for a write must not reach a file of the open project that the write
// is not meant for: the project file, or a database whose events this copy holds and would
// write back over whatever landed there. Names are compared as files, not as text, so a link
// or another spelling of the path is caught too.
#include <QString>

class TQvFile;
class TQvFiles;

// Two names reach one file: the same device and inode where both exist (a symbolic or hard link
// is the file it leads to), else the same full path once the folders' links are resolved.
bool SameFile(const QString &a, const QString &b);
// The database of the project whose file the name reaches; nullptr for none.
TQvFile *ProjectDatabaseOf(const TQvFiles &files, const QString &fileName);
// Why a write to the name is refused, naming the file: it reaches the project file or one of its
// databases other than Writes (the database the write is meant for, if any). Empty when allowed.
QString ProjectFileRefusal(const TQvFiles &files, const QString &fileName, const TQvFile *Writes);

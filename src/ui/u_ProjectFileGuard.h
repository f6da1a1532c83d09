#pragma once
// The commands ask before they write whether a name the user chose reaches a file of the open
// project that the write is not meant for, to refuse it with its reason at once; the write
// itself refuses such a file too (see HeldFiles.h), whatever the command asked.
#include <QString>

class TQvFile;
class TQvFiles;

// The database of the project whose file the name reaches; nullptr for none.
TQvFile *ProjectDatabaseOf(const TQvFiles &files, const QString &fileName);
// Why a write to the name is refused, naming the file: it reaches the project file or one of its
// databases other than Writes (the database the write is meant for, if any), or another file the
// program holds (the options file). Empty when allowed.
QString ProjectFileRefusal(const TQvFiles &files, const QString &fileName, const TQvFile *Writes);

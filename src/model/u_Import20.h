#pragma once
// Import of the databases of the older program generation 2.x: a text file in Windows-1250
// with the header line "Ostrix|2.00", a header block ended by an empty line, and then records
// of nine lines each. There is no writer for this format.
#include "u_Field.h"

#include <QByteArray>
#include <QString>

namespace Import20 {

// The lines of a text file held in memory. A line ends at CR LF, LF or a lone CR; reading at
// the end of the file gives an empty line, as the old program's text files did.
class TTextFile {
public:
  explicit TTextFile(QByteArray bytes) : FBytes(std::move(bytes)) {}
  bool Eof() const { return FPos >= FBytes.size(); }
  // Nothing but line ends up to the end of the file (true at its end).
  bool OnlyEmptyLinesLeft() const;
  QString ReadLine();

private:
  QByteArray FBytes;
  qsizetype FPos = 0;
};

// A number line: blanks, the number, then the end of the line or a blank after which anything
// may follow. Real numbers use a decimal point whatever the locale. Raise EInOutError when the
// line holds no such number.
double ReadReal(const QString &line);
int ReadInteger(const QString &line);

// Reads one record of nine lines into the event; the event takes its place in task-time
// order only once all nine lines were read.
void LoadFromVersion20(TQvField &field, TTextFile &file, int AFileID,
                       const TQvFieldOnChange &AOnChange);
// Replaces the events of database AFileID with those of the file. A record that cannot be read
// is removed again and the error passes on; the records before it stay. A file that cannot be
// opened raises EInOutError, a path that names no regular file EFOpenError.
void LoadFromFileVersion20(TQvFields &fields, const QString &AFileName, int AFileID,
                           const TQvFieldOnChange &AOnChange);

} // namespace Import20

#pragma once
// Text files shared with the Windows world (the older text databases, CSV) are in the system's
// ANSI code page of a Czech Windows, Windows-1250.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace AnsiText {

QString Decode(QByteArrayView bytes);
// Characters the code page lacks become "?", one per character (a surrogate pair is one).
QByteArray Encode(QStringView text);
void AppendEncoded(QByteArray &out, QStringView text);
// Writes the bytes at out, which must have room for one byte per UTF-16 unit of the text;
// returns where they end.
char *EncodeInto(char *out, QStringView text);

} // namespace AnsiText

#pragma once
// What every fuzz target shares: the set-up the program makes before it reads anything, a
// scratch folder for the files a reader must find on disk, the input cut into the pieces a
// target needs, the round trip every database that was read must survive, and a check that ends
// the run when a property does not hold, so that libFuzzer keeps the input that broke it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

class TQvFields;

namespace FuzzKit {

// For LLVMFuzzerInitialize: the program's own information, a clock that stands still (a value
// read twice must read the same), and message boxes answered with their first button. The
// readers need no application object.
void Init();

// A path in this process's scratch folder.
QString ScratchPath(const QString &AName);
void WriteFile(const QString &APath, const QByteArray &AData);
QByteArray ReadFile(const QString &APath);
// The input written to the scratch file of that name, for a reader that takes a file; its path.
QString WriteInput(const QString &AName, const std::uint8_t *AData, std::size_t ASize);

QByteArray Bytes(const std::uint8_t *AData, std::size_t ASize);
// The input cut at every separator line into exactly ACount pieces: the last one keeps the
// rest, missing ones are empty. The separator is the line "--8<--".
QList<QByteArray> Pieces(const std::uint8_t *AData, std::size_t ASize, int ACount);

// The events, saved as a database in the scratch file of that name, must read back as as many
// events, and saving those must give the same bytes again.
void CheckSavedDatabaseReadsBack(const TQvFields &AFields, const QString &AName, int AFileID);

// Ends the run with the message when the property does not hold.
void Check(bool ACondition, const char *AWhat);
[[noreturn]] void Fail(const QString &AWhat);

} // namespace FuzzKit

/*
 * Backs the fuzz targets with fixed surroundings and file helpers. Init pins the clock and the
 * message box answers and makes sure the scratch folder exists, so it has to run before an input
 * is tried. Raw input then becomes a scratch file or a list of pieces, and events that were read
 * go through a save, load and save again. Failed checks and failed file access end in Fail, which
 * aborts the process.
 */
#include "FuzzKit.h"

#include "Clock.h"
#include "Errors.h"
#include "MessageBox.h"
#include "u_Field.h"
#include "u_FieldXml.h"
#include "u_QvFileLib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace FuzzKit {

namespace {

const QByteArray Separator = QByteArrayLiteral("\n--8<--\n");

// In memory where the system offers a folder there: every save syncs its file to the disk,
// which would make the file's own reading the smaller part of a run.
QTemporaryDir &Scratch() {
  static const QString shared = QStringLiteral("/dev/shm");
  // Created on the first call and kept until the process exits normally, so later inputs overwrite
  // files of the same name in one folder.
  static QTemporaryDir dir(QFileInfo(shared).isWritable()
                               ? shared + QStringLiteral("/ostrix-fuzz-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/ostrix-fuzz-XXXXXX"));
  return dir;
}

} // namespace

void Init() {
  InitAppInfo();
  const QDateTime now(QDate(2024, 3, 15), QTime(10, 20, 30));
  Platform::SetClock([now] { return now; });
  Platform::SetMessageBoxHandler([](const Platform::TMessageRequest &request) {
    return request.Buttons == Platform::TMsgButtons::YesNo ? Platform::TMsgResult::Yes
                                                           : Platform::TMsgResult::OK;
  });
  if (!Scratch().isValid())
    Fail(QStringLiteral("no scratch folder: ") + Scratch().errorString());
}

QString ScratchPath(const QString &AName) {
  return Scratch().filePath(AName);
}

void WriteFile(const QString &APath, const QByteArray &AData) {
  QFile file(APath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(AData) != AData.size())
    Fail(QStringLiteral("cannot write the scratch file ") + APath);
}

QByteArray ReadFile(const QString &APath) {
  QFile file(APath);
  if (!file.open(QIODevice::ReadOnly))
    Fail(QStringLiteral("cannot read the scratch file ") + APath);
  return file.readAll();
}

QString WriteInput(const QString &AName, const std::uint8_t *AData, std::size_t ASize) {
  const QString path = ScratchPath(AName);
  WriteFile(path, Bytes(AData, ASize));
  return path;
}

// Both saves use the same path and file ID, so a difference in the bytes can come only from the
// events read back.
void CheckSavedDatabaseReadsBack(const TQvFields &AFields, const QString &AName, int AFileID) {
  const QString path = ScratchPath(AName);
  const QByteArray saved = FieldXml::SaveToBytes(AFields, path, AFileID);
  WriteFile(path, saved);
  TQvFields readBack;
  try {
    FieldXml::LoadFromFile(readBack, path, AFileID, {});
  } catch (const Exception &e) {
    // A refusal here is a failure, unlike one of the fuzz input, because the writer made these
    // bytes itself.
    Fail(QStringLiteral("the reader refuses what the writer wrote: ") + e.Message());
  }
  Check(readBack.Count() == AFields.Count(), "the saved database lost or gained events");
  Check(FieldXml::SaveToBytes(readBack, path, AFileID) == saved,
        "saving the database read back gives other bytes");
}

QByteArray Bytes(const std::uint8_t *AData, std::size_t ASize) {
  return QByteArray(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
}

QList<QByteArray> Pieces(const std::uint8_t *AData, std::size_t ASize, int ACount) {
  const QByteArray input = Bytes(AData, ASize);
  QList<QByteArray> pieces;
  qsizetype from = 0;
  // Stops one piece short, leaving later separators inside the last piece. With ACount 3,
  // "a\n--8<--\nb" gives "a", then "b" from offset 9, then one empty piece.
  while (pieces.size() < ACount - 1) {
    const qsizetype at = input.indexOf(Separator, from);
    if (at < 0)
      break;
    pieces << input.mid(from, at - from);
    from = at + Separator.size();
  }
  pieces << input.mid(from);
  while (pieces.size() < ACount)
    pieces << QByteArray();
  return pieces;
}

void Check(bool ACondition, const char *AWhat) {
  if (!ACondition)
    Fail(QString::fromUtf8(AWhat));
}

void Fail(const QString &AWhat) {
  std::fprintf(stderr, "\nfuzz check failed: %s\n", qPrintable(AWhat));
  std::fflush(stderr);
  // Abort skips static destructors, so the scratch folder stays on disk after a failure.
  std::abort();
}

} // namespace FuzzKit
